#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "text/number_text.h"

namespace {

using text::FormatPattern;

struct PatternCase {
  const char* pattern;
  double value;
  const char* expected;
  char32_t decimalSeparator = '.';
  char32_t thousandsSeparator = ',';
};

void CheckPatterns(std::initializer_list<PatternCase> cases) {
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern '" << c.pattern << "' value " << c.value);
    EXPECT_EQ(FormatPattern(c.value, c.pattern, c.decimalSeparator, c.thousandsSeparator),
              c.expected);
  }
}

// The chart patterns: four digits at least, grouped, whole numbers.
TEST(FormatPattern, ChartAxisAndValuePatterns) {
  for (const char* pattern : {"#,##0,###", "##,###0,###"}) {
    CheckPatterns({
        {pattern, 5, "0,005"},
        {pattern, 38.39, "0,038"},
        {pattern, 1234, "1,234"},
        {pattern, 1234567, "1,234,567"},
        {pattern, 557, "0,557"},
        {pattern, 0, "0,000"},
        {pattern, 0.5, "0,001"},  // halves away from zero
        {pattern, 1.5, "0,002"},
        {pattern, 2.5, "0,003"},
        {pattern, -2.5, "-0,003"},
        {pattern, -0.4, "0,000"},  // no "-" on a value that shows as zero
        {pattern, 9999.5, "10,000"},
        {pattern, 5, "0.005", '.', '.'},
        {pattern, 1234567, "1\u00A0234\u00A0567", ',', U'\u00A0'},  // no-break space
    });
  }
  CheckPatterns({
      {"#,##0.###", 1234.5678, "1,234.568"},
      {"#,##0.###", 2, "2"},
      {"#,##0.###", 0.5, "0.5"},
      {"#,##0.###", 38.39, "38.39"},
      {"#,##0.###", -1234567.25, "-1,234,567.25"},
      {"#,##0.###", 0.0005, "0.001"},  // the double lies just above 0.0005
      {"#,##0.###", 999.9995, "1,000"},
      {"#,##0.###", -0.0004, "0"},
      {"#,##0.###", 1234.5, "1.234,5", ',', '.'},
      {"#,##0.###", 0.75, "0\u066B75", U'\u066B', U'\u066C'},
      {"#,##0.###", 12345.5, "12\u066C345\u066B5", U'\u066B', U'\u066C'},
      // a separator that is no character (a surrogate, or above U+10FFFF) stands for "."
      {"#,##0.###", 1234.5, "1.234.5", 0xD800, 0x110000},
      {"#,##0.###", 1234.5, "1.234.5", 0xDFFF, 0xFFFFFFFF},
      {"#,##0.###", 1234.5, "1\U0010FFFF234\uE0005", 0xE000, 0x10FFFF},
      {"#,##0.###", 1234.5, "1\uD7FF234\uD7FF5", 0xD7FF, 0xD7FF},
      // each side of a change in the length of a separator's UTF-8 form, bytes spelled out
      {"#,##0.###", 1234.5, "1\xC2\x80" "234\x7F" "5", 0x7F, 0x80},
      {"#,##0.###", 1234.5, "1\xE0\xA0\x80" "234\xDF\xBF" "5", 0x7FF, 0x800},
      {"#,##0.###", 1234.5, "1\xF0\x90\x80\x80" "234\xEF\xBF\xBF" "5", 0xFFFF, 0x10000},
  });
}

// Halves round away from zero on the exact value of the double, not on a scaled copy.
TEST(FormatPattern, RoundsTheExactValue) {
  CheckPatterns({
      {"0.000", 0.0625, "0.063"},  // exactly half
      {"0.000", -0.0625, "-0.063"},
      {"0.0", 0.25, "0.3"},
      {"0.00", 2.675, "2.67"},    // 2.67499999999999982…
      {"0.00", 1.555, "1.55"},    // 1.55499999999999993…
      {"0.##", 12.345, "12.35"},  // 12.34500000000000063…
      {"0.0", 0.95, "0.9"},       // 0.94999999999999995…
      {"0.0", 0.45, "0.5"},       // 0.45000000000000001…
      {"0.###", 1.0005, "1"},     // 1.00049999999999994…
      {"0", 0.5, "1"},
      {"0", -0.5, "-1"},
      {"0", 0.49999999999999994, "0"},
      {"0.000", 5e-324, "0.000"},
      {"0.#####", 4503599627370495.5, "4503599627370495.5"},
  });
}

TEST(FormatPattern, PlaceholdersAndLiterals) {
  CheckPatterns({
      {"0.00", 1, "1.00"},
      {"0.0#", 1.5, "1.5"},
      {"0.0#", 1, "1.0"},
      {"0.0#", 1.236, "1.24"},
      {"0.#0", 1.5, "1.50"},  // every fraction digit up to the last "0" is shown
      {"0.#0#", 1.5, "1.50"},
      {"0.0#0", 1.5, "1.500"},
      {"#.##", 0.5, ".5"},
      {"#.##", 0, ""},
      {"#", 0, ""},
      {"#", 12345, "12345"},
      {"0", -0.0, "0"},
      {"000", 7, "007"},
      {"0##", 7, "007"},
      {"##0", 7, "7"},
      {"00", 12345, "12345"},  // digits beyond the placeholders go to the first
      {"#,#", 12345, "12,345"},
      {"0.00,", 1234.5, "1,234.50"},  // "," asks for grouping wherever it stands
      {".##", 12.345, "12.35"},       // integer digits before the point
      {",.#", 12345.5, "12,345.5"},   // grouped there too
      {",", 1234567, "1,234,567"},
      {"$ #,##0.00 USD", 1234.5, "$ 1,234.50 USD"},
      {"$ #,##0.00 USD", -1234.5, "-$ 1,234.50 USD"},
      {"0.0.0", 1.25, "1.25"},  // a second "." is not a second decimal point
      {"abc", 5, "abc5"},       // no placeholder: the digits go last
  });
}

TEST(FormatPattern, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  CheckPatterns({
      {"#,##0.###", inf, "INF"},
      {"#,##0.###", -inf, "-INF"},
      {"#,##0.###", std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {"", 1.0 / 3, "0.333333333333333"},  // no pattern: the general format
      {"", 0.5, "0,5", ',', '.'},
      {"#,##0", 1e20, "100,000,000,000,000,000,000"},
  });
  // Every digit of a huge value, exactly: 10^300 as a double is 1000000000000000052504760…
  const std::string huge = FormatPattern(1e300, "#,##0", '.', ',');
  EXPECT_EQ(huge.size(), 301u + 100u);
  EXPECT_EQ(huge.substr(0, 36), "1,000,000,000,000,000,052,504,760,25");
  EXPECT_EQ(FormatPattern(-std::numeric_limits<double>::max(), "0", '.', ',').size(), 310u);
  const std::string tiny = FormatPattern(5e-324, "0." + std::string(1100, '#'), '.', ',');
  EXPECT_EQ(tiny.size(), 2u + 1074u);
  EXPECT_EQ(tiny.substr(tiny.size() - 5), "65625");  // 2^−1074 ends in …65625
}

}  // namespace
