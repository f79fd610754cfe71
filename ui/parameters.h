// The five parameter texts of the window read into the parameters of a run.
#pragma once

#include "engine/anneal.h"

#include <string_view>

// The field texts, UTF-8, named so that a call site cannot swap two of them unseen.
struct TParameterTexts {
  std::string_view iterations;
  std::string_view coolingFactor;
  std::string_view lowerBound;
  std::string_view upperBound;
  std::string_view startTemperature;
};

// Converts the texts in this order: iterations (an integer), then the cooling factor, the lower
// bound, the upper bound and the start temperature (reals written with decimalSeparator). Each
// real is stored as a double as soon as it is read. Stops at the first text that fails:
// text::ConvertError for a text that does not convert, engine::ArithmeticFault (overflow) for a
// real beyond the double range. Later texts are not read.
engine::TAnnealParams ReadParameters(const TParameterTexts& texts, char32_t decimalSeparator);
