#include "ui/parameters.h"

#include "text/number_text.h"

engine::TAnnealParams ReadParameters(const TParameterTexts& texts, char32_t decimalSeparator) {
  const auto real = [decimalSeparator](std::string_view text) {
    return engine::StoreDouble(text::ParseRealText(text, decimalSeparator));  // rounded to double
  };
  // Designated initializers are evaluated in order: the conversion order is the field order.
  return engine::TAnnealParams{
      .Iterations = text::ParseIntText(texts.iterations),
      .CoolingFactor = real(texts.coolingFactor),
      .LowerBound = real(texts.lowerBound),
      .UpperBound = real(texts.upperBound),
      .StartTemperature = real(texts.startTemperature),
  };
}
