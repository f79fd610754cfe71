// The five field texts in the window's order (iterations, cooling factor, lower bound, upper
// bound, start temperature) read by ReadParameters, for tests that hold them as a list.
#pragma once

#include "ui/parameters.h"

#include <QStringList>

#include <string>

inline engine::TAnnealParams ReadParameterTexts(const QStringList& texts, char32_t separator) {
  const std::string iterations = texts[0].toStdString(), cooling = texts[1].toStdString(),
                    lower = texts[2].toStdString(), upper = texts[3].toStdString(),
                    temperature = texts[4].toStdString();
  return ReadParameters({.iterations = iterations,
                         .coolingFactor = cooling,
                         .lowerBound = lower,
                         .upperBound = upper,
                         .startTemperature = temperature},
                        separator);
}
