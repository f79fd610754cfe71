#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "tests/numeric/x87_print.h"
#include "tests/text/exact_decimal.h"

namespace {

using numeric::Show;
using numeric::X87Bits;
using text::ConvertError;
using text::ParseIntText;
using text::ParseRealText;
using text::RealToText;

constexpr char32_t kArabicSeparator = U'\u066B';  // "٫", UTF-8 D9 AB

// ---------------------------------------------------------------------------------------------
// ParseIntText

TEST(ParseIntText, Table) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> expected;  // nullopt: fails
  };
  const Case cases[] = {
      {"10000", 10000},
      {" 10000", 10000},
      {"10000 ", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"+5", 5},
      {"-0", 0},
      {"0", 0},
      {"000000000000000000000000042", 42},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"\t5", std::nullopt},  // only code 32 is skipped
      {"5\t", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
      {"- 1", std::nullopt},
      {"$FF", 255},
      {"$ff", 255},
      {"xFf", 255},
      {"XFF", 255},
      {"0xFF", 255},
      {"0X1f", 31},
      {"  $10", 16},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", std::numeric_limits<std::int32_t>::min()},
      {"$FFFFFFFF", -1},
      {"$0000000000FFFFFFFF", -1},   // leading zeros are not significant
      {"$100000000", std::nullopt},  // nine significant digits
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$0", 0},
      {"-$FF", std::nullopt},  // no sign with hexadecimal
      {"+0x10", std::nullopt},
      {"$-1", std::nullopt},
      {"$FG", std::nullopt},
      {"$FF ", std::nullopt},
      {"00x10", std::nullopt},
      {"0x 1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    if (c.expected) {
      EXPECT_EQ(ParseIntText(c.text), *c.expected);
    } else {
      EXPECT_THROW(ParseIntText(c.text), ConvertError);
    }
  }
}

TEST(ParseIntText, MessageQuotesTheWholeText) {
  try {
    ParseIntText("  12 ");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "'  12 ' is not a valid integer value");
  }
}

// A NUL in the text ends what(), but not message(), which the window shows.
TEST(ConvertError, MessageKeepsNulCharacters) {
  using namespace std::string_literals;
  try {
    ParseIntText("1\0"s "2");
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_EQ(e.message(), "'1\0"s "2' is not a valid integer value");
  }
  try {
    ParseRealText("\0"s "1.5", '.');
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_EQ(e.message(), "'\0"s "1.5' is not a valid floating point value");
  }
}

TEST(ParseIntText, MillionsOfCharacters) {
  EXPECT_EQ(ParseIntText(std::string(1'000'000, '0') + "7"), 7);
  EXPECT_EQ(ParseIntText(std::string(1'000'000, ' ') + "7"), 7);
  EXPECT_EQ(ParseIntText("$" + std::string(1'000'000, '0') + "A"), 10);
  EXPECT_THROW(ParseIntText(std::string(1'000'000, ' ')), ConvertError);
  EXPECT_THROW(ParseIntText(std::string(1'000'000, '9')), ConvertError);
}

// ---------------------------------------------------------------------------------------------
// ParseRealText

// Expected values are x87 bit patterns, so that they mean the same on every build.
// significand · 2^exponent, for a normal value:
constexpr X87Bits Scaled(std::uint64_t significand, int exponent) {
  return {significand, static_cast<std::uint16_t>(16383 + 63 + exponent)};
}
constexpr X87Bits Negated(X87Bits bits) {
  return {bits.significand, static_cast<std::uint16_t>(bits.signExponent ^ 0x8000)};
}
// A value that a double holds exactly.
X87Bits Exactly(double value) {
  return numeric::ToX87Bits(numeric::Extended(value));
}

X87Bits ReadBits(std::string_view text, char32_t separator) {
  return numeric::ToX87Bits(ParseRealText(text, separator));
}

struct RealCase {
  std::string text;
  char32_t separator;
  std::optional<X87Bits> expected;  // nullopt: fails
};

void CheckReal(const RealCase& c) {
  SCOPED_TRACE("text '" + c.text.substr(0, 60) + "', separator U+" +
               std::to_string(static_cast<std::uint32_t>(c.separator)));
  if (!c.expected) {
    EXPECT_THROW(ParseRealText(c.text, c.separator), ConvertError);
    return;
  }
  const X87Bits value = ReadBits(c.text, c.separator);
  EXPECT_EQ(value, *c.expected) << Show(value) << " expected " << Show(*c.expected);
}

TEST(ParseRealText, FormsAndSeparators) {
  const RealCase cases[] = {
      {"0.85", '.', Scaled(0xD99999999999999A, -64)},
      {"0,85", '.', std::nullopt},
      {"0.85", ',', std::nullopt},
      {"0,85", ',', Scaled(0xD99999999999999A, -64)},
      {"0\u066B85", kArabicSeparator, Scaled(0xD99999999999999A, -64)},
      {"0.85", kArabicSeparator, std::nullopt},
      {"\u066B5", kArabicSeparator, Exactly(0.5)},
      {"0\xD9", kArabicSeparator, std::nullopt},  // half a separator
      // a separator that is no character (a surrogate, or above U+10FFFF) stands for "."
      {"1.5", 0xD800, Exactly(1.5)},
      {"1.5", 0xDFFF, Exactly(1.5)},
      {"1.5", 0x110000, Exactly(1.5)},
      {"1.5", 0xFFFFFFFF, Exactly(1.5)},
      {"1\xED\xA0\x80" "5", 0xD800, std::nullopt},  // not its would-be UTF-8 bytes
      {"1\uD7FF5", 0xD7FF, Exactly(1.5)},
      {"1.5", 0xD7FF, std::nullopt},
      {"1\uE0005", 0xE000, Exactly(1.5)},
      {"1\U0010FFFF5", 0x10FFFF, Exactly(1.5)},
      // each side of a change in the length of a separator's UTF-8 form, bytes spelled out
      {"1\x7F" "5", 0x7F, Exactly(1.5)},
      {"1\xC2\x80" "5", 0x80, Exactly(1.5)},
      {"1\xDF\xBF" "5", 0x7FF, Exactly(1.5)},
      {"1\xE0\xA0\x80" "5", 0x800, Exactly(1.5)},
      {"1\xE0\x80" "5", 0x800, std::nullopt},  // U+0800 in two bytes is no separator
      {"1\xEF\xBF\xBF" "5", 0xFFFF, Exactly(1.5)},
      {"1\xF0\x90\x80\x80" "5", 0x10000, Exactly(1.5)},
      {" -1 ", '.', Exactly(-1.0)},
      {"1e3", '.', Exactly(1000.0)},
      {"1E", '.', Exactly(1.0)},
      {"1E+", '.', Exactly(1.0)},
      {"1e-2", '.', Scaled(0xA3D70A3D70A3D70A, -70)},
      {"-1.5E+2  ", '.', Exactly(-150.0)},
      {"E5", '.', std::nullopt},
      {"-", '.', std::nullopt},
      {"+", '.', std::nullopt},
      {"", '.', std::nullopt},
      {"   ", '.', std::nullopt},
      {".", '.', Exactly(0.0)},  // a lone separator reads as 0
      {"-.", '.', Exactly(-0.0)},
      {".5", '.', Exactly(0.5)},
      {"5.", '.', Exactly(5.0)},
      {".E7", '.', Exactly(0.0)},
      {"0000.2500", '.', Exactly(0.25)},
      {"\t1", '.', std::nullopt},  // only code 32 is skipped
      {"1\t", '.', std::nullopt},
      {"1 2", '.', std::nullopt},
      {"1 E2", '.', std::nullopt},
      {"1.2.3", '.', std::nullopt},
      {"--1", '.', std::nullopt},
      {"+-1", '.', std::nullopt},
      {"1E2.5", '.', std::nullopt},
      {"1EE2", '.', std::nullopt},
      {"0x10", '.', std::nullopt},
      {"INF", '.', std::nullopt},
      {"NAN", '.', std::nullopt},
      {"1,000", '.', std::nullopt},  // no thousands separators
      {std::string("1\0", 2), '.', std::nullopt},
  };
  for (const RealCase& c : cases) CheckReal(c);
}

// value ← value · 10 + digit, rounded to extended at each step, is not the extended value nearest
// to a long decimal. The expected values were computed with exact rational arithmetic.
TEST(ParseRealText, LongMantissasAreTakenInDigitByDigit) {
  struct Case {
    const char* text;
    X87Bits stepwise;
    X87Bits nearest;  // what a correctly rounding reader gives
  };
  const Case cases[] = {
      {"558073021573681930364262", Scaled(0xEC5A65F307587873, 15), Scaled(0xEC5A65F307587872, 15)},
      {"2299.7220033224538323640562", Scaled(0x8FBB8D535B18AE4B, -52), Scaled(0x8FBB8D535B18AE4C, -52)},
      {"71265.206427928775744762168", Scaled(0x8B309A6C3AF98952, -47), Scaled(0x8B309A6C3AF98953, -47)},
      {".12345678901234567890123456789", Scaled(0xFCD6E9BA37B2F8E1, -67), Scaled(0xFCD6E9BA37B2F8E2, -67)},
      {"1.18973149535723176502E4932", Scaled(0xFFFFFFFFFFFFFFFC, 16320), Scaled(0xFFFFFFFFFFFFFFFF, 16320)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_NE(c.stepwise, c.nearest);
    EXPECT_EQ(ReadBits(c.text, '.'), c.stepwise);
  }
}

TEST(ParseRealText, ScalingByPowersOfTen) {
  const RealCase cases[] = {
      // 10^16 · 10^384, each factor rounded and the product rounded again
      {"1E400", '.', Scaled(0xDA763FC8CB9FF9E5, 1265)},
      {"1E-400", '.', Scaled(0x95FE7E07C91EFAFA, -1392)},
      {"123456789012345678901234567890E-350", '.', Scaled(0xF9E11B4CEA6DCCE7, -1130)},
      {"1E4931", '.', Scaled(0xAC23C22116CBF8A3, 16317)},
      {"0.1E4932", '.', Scaled(0xAC23C22116CBF8A3, 16317)},
      {"1E-4931", '.', Scaled(0xBE5B66ECBCE0B7B1, -16444)},
      {"3E-4951", '.', X87Bits{1, 0}},
      {"1E-4951", '.', Exactly(0.0)},  // below the extended range: 0, not a failure
      {"-1E-4951", '.', Exactly(-0.0)},
      {"1.2E4932", '.', std::nullopt},  // overflows extended precision
      {"-1.2E4932", '.', std::nullopt},
      {std::string(1'000'000, '1'), '.', std::nullopt},
  };
  for (const RealCase& c : cases) CheckReal(c);
}

// Exponent digits are read while the exponent so far is below 500: 4999 reads, 5000 does not.
TEST(ParseRealText, ExponentReadingLimit) {
  const RealCase cases[] = {
      {"1E499", '.', X87Bits{0xC7C265EA160544AC, 0x4678}},
      {"1E500", '.', X87Bits{0xF9B2FF649B8695D7, 0x467B}},
      {"1E-4999", '.', Exactly(0.0)},
      {"1E-04999", '.', Exactly(0.0)},
      {"1E-0000000000000000000004999", '.', Exactly(0.0)},
      {"1E-5000", '.', std::nullopt},  // the last digit stays unread
      {"1E-5001", '.', std::nullopt},
      {"1E4999", '.', std::nullopt},  // reads, but overflows
      {"1E50000", '.', std::nullopt},
      {"0." + std::string(4950, '0') + "1E4999", '.', X87Bits{0xAF298D050E4395D7, 0x409E}},
  };
  for (const RealCase& c : cases) CheckReal(c);
}

// For p = exponent − fraction digits below −5119 the value is 0 without dividing.
TEST(ParseRealText, ScaleBelowMinus5119GivesZero) {
  const std::string mantissa = "1" + std::string(4811, '0') + ".";  // 10^4811 …
  // … with 120 more zeros: 10^4931, scaled by 10^−5119
  CheckReal({mantissa + std::string(120, '0') + "E-4999", '.', Scaled(0xB23867FB2A35B28F, -688)});
  // … with 121: scaled by 10^−5120
  CheckReal({"1" + std::string(4810, '0') + "." + std::string(121, '0') + "E-4999", '.', Exactly(0.0)});
  CheckReal({"0." + std::string(1'000'000, '0') + "1", '.', Exactly(0.0)});
}

// 300,000 random texts (up to 30 digits, exponents across and beyond the extended range) give
// the same extended bits and the same stored doubles on every build: the digest of all of
// them was recorded with the x87 unit.
TEST(ParseRealText, RandomTextsReadTheSameOnEveryBuild) {
  std::mt19937_64 random(20261214);  // the standard fixes its sequence
  std::uint64_t digest = 0;
  const auto fold = [&digest](std::uint64_t value) {
    digest = (digest ^ value) * 0x100000001B3 + 0x9E3779B97F4A7C15;
    digest ^= digest >> 29;
  };
  for (int i = 0; i < 300'000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    const auto digits = static_cast<int>(1 + random() % 30);
    const auto point = static_cast<int>(random() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    const auto range = random() % 4;  // near 1, across the double range, across the extended
    const std::int64_t span = range == 0 ? 20 : range == 1 ? 700 : 10'000;
    text += "E" + std::to_string(static_cast<std::int64_t>(random() % (2 * span + 1)) - span);
    try {
      const numeric::Extended value = ParseRealText(text, '.');
      const X87Bits bits = numeric::ToX87Bits(value);
      fold(bits.significand);
      fold(bits.signExponent);
      fold(std::bit_cast<std::uint64_t>(static_cast<double>(value)));  // rounded to double
    } catch (const ConvertError&) {
      fold(1);
    }
  }
  EXPECT_EQ(digest, UINT64_C(0x2012f065a6e74468)) << std::hex << digest;
}

TEST(ParseRealText, MessageQuotesTheWholeText) {
  try {
    ParseRealText(" 1,5 ", '.');
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "' 1,5 ' is not a valid floating point value");
  }
}

TEST(ParseRealText, MillionsOfCharacters) {
  EXPECT_EQ(ReadBits(std::string(1'000'000, ' ') + "5" + std::string(1'000'000, ' '), '.'),
            Exactly(5.0));
  EXPECT_THROW(ParseRealText(std::string(1'000'000, ' '), '.'), ConvertError);
  EXPECT_THROW(ParseRealText("1E" + std::string(1'000'000, '1'), '.'), ConvertError);
  EXPECT_EQ(ReadBits(std::string(1'000'000, '0') + ".5", '.'), Exactly(0.5));
}

// The caller's floating-point mode neither changes the value nor is changed by reading: here
// rounding upward, and on x86-64 the x87 unit at a 53-bit significand as well.
TEST(ParseRealText, IndependentOfTheCallersFloatingPointMode) {
  std::fenv_t saved;
  std::fegetenv(&saved);
  std::fesetround(FE_UPWARD);
#if defined(__x86_64__)
  const std::uint16_t doublePrecisionUpward = 0x0A7F;
  asm volatile("fldcw %0" : : "m"(doublePrecisionUpward));
#endif
  std::feclearexcept(FE_ALL_EXCEPT);

  const X87Bits value = ReadBits("0.7", '.');  // 7 / 10 rounds down to nearest
  const bool flagsRaised = std::fetestexcept(FE_ALL_EXCEPT) != 0;
  const int rounding = std::fegetround();
#if defined(__x86_64__)
  std::uint16_t after = 0;
  asm volatile("fnstcw %0" : "=m"(after));
  EXPECT_EQ(after, doublePrecisionUpward);
#endif
  std::fesetenv(&saved);

  EXPECT_EQ(value, Scaled(0xB333333333333333, -64));
  EXPECT_FALSE(flagsRaised);
  EXPECT_EQ(rounding, FE_UPWARD);
}

// ---------------------------------------------------------------------------------------------
// RealToText

TEST(RealToText, Table) {
  struct Case {
    double value;
    char32_t separator;
    const char* expected;
  };
  const Case cases[] = {
      {0.5, '.', "0.5"},
      {1, '.', "1"},
      {-2.25, '.', "-2.25"},
      {100, '.', "100"},
      {0.0001, '.', "0.0001"},
      {0.0001234, '.', "0.0001234"},
      {0.00001, '.', "1E-5"},
      {-0.00001234, '.', "-1.234E-5"},
      {1e14, '.', "100000000000000"},
      {999999999999999, '.', "999999999999999"},
      {1e15, '.', "1E15"},
      {1e16, '.', "1E16"},
      {1234567.125, '.', "1234567.125"},
      {1.5e300, '.', "1.5E300"},
      {2.5e-300, '.', "2.5E-300"},
      {1.0 / 3, '.', "0.333333333333333"},
      {2.0 / 3, '.', "0.666666666666667"},
      {562949953421312.5, '.', "562949953421313"},  // 2^49 + 0.5: a half rounds away from zero
      {-562949953421312.5, '.', "-562949953421313"},
      {999999999999999.5, '.', "1E15"},  // the carry leaves the first digit
      {123456789012345678.0, '.', "1.23456789012346E17"},
      {std::numeric_limits<double>::denorm_min(), '.', "4.94065645841247E-324"},
      {std::numeric_limits<double>::min(), '.', "2.2250738585072E-308"},
      {std::numeric_limits<double>::max(), '.', "1.79769313486232E308"},
      {-std::numeric_limits<double>::max(), '.', "-1.79769313486232E308"},
      {0.0, '.', "0"},
      {-0.0, '.', "0"},
      {std::numeric_limits<double>::infinity(), '.', "INF"},
      {-std::numeric_limits<double>::infinity(), '.', "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), '.', "NAN"},
      {-std::numeric_limits<double>::quiet_NaN(), '.', "NAN"},
      {0.5, ',', "0,5"},
      {-1.5e-7, ',', "-1,5E-7"},
      {1e20, ',', "1E20"},
      {0.85, kArabicSeparator, "0\u066B85"},
      {1.25e-10, kArabicSeparator, "1\u066B25E-10"},
      // a separator that is no character (a surrogate, or above U+10FFFF) stands for "."
      {1.5, 0xD800, "1.5"},
      {0.25, 0xDFFF, "0.25"},
      {1.25e-10, 0x110000, "1.25E-10"},
      {1.5, 0xFFFFFFFF, "1.5"},
      {1.5, 0xD7FF, "1\uD7FF5"},
      {1.5, 0xE000, "1\uE0005"},
      {1.5, 0x10FFFF, "1\U0010FFFF5"},
      // each side of a change in the length of a separator's UTF-8 form, bytes spelled out
      {1.5, 0x7F, "1\x7F" "5"},
      {1.5, 0x80, "1\xC2\x80" "5"},
      {1.5, 0x7FF, "1\xDF\xBF" "5"},
      {1.5, 0x800, "1\xE0\xA0\x80" "5"},
      {1.5, 0xFFFF, "1\xEF\xBF\xBF" "5"},
      {1.5, 0x10000, "1\xF0\x90\x80\x80" "5"},
      // what the window shows for the default run: the first move and the result
      {0.92464980010376296, '.', "0.924649800103763"},
      {0.23541978209784239, '.', "0.235419782097842"},
      {38.390823606866235, '.', "38.3908236068662"},
      {0.93444624164555778, '.', "0.934446241645558"},
      {0.86916714987639954, '.', "0.8691671498764"},
      {0.005915449359255559, '.', "0.00591544935925556"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.value);
    EXPECT_EQ(RealToText(c.value, c.separator), c.expected);
  }
}

// The first rounding to 18 digits lifts remainders from 0.4995 units of the 15th digit on; a
// single rounding to 15 digits (printf's "%.15g") keeps them down.
TEST(RealToText, TwoStepRounding) {
  struct Case {
    double value;
    double remainder;  // below the 15th digit, exactly, in its units
    const char* expected;
    const char* singleRounding;
  };
  const Case cases[] = {
      {0x1.8629633e5b90ap-1, 0.49964, "0.762034512865087", "0.762034512865086"},
      {0x1.581a17f0948a2p-31, 0.49959, "6.25917760393073E-10", "6.25917760393072e-10"},
      {0x1.ed0b87194e5e3p-31, 0.49981, "8.96843685395445E-10", "8.96843685395444e-10"},
      {0x1.4c653d4ed753ap+9, 0.49972, "664.79093347086", "664.790933470859"},
      {0x1.e382fe906e616p-1, 0.49903, "0.94435878289295", "0.94435878289295"},
      {0x1.c381361a499d0p-3, 0.49942, "0.220461294820053", "0.220461294820053"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.value << " remainder " << c.remainder);
    EXPECT_EQ(RealToText(c.value, '.'), c.expected);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", c.value);
    EXPECT_STREQ(buffer, c.singleRounding);
  }
}

// Doubles from every range: random bit patterns, subnormals, powers of two, near-integers.
std::vector<double> SampleDoubles() {
  std::vector<double> values;
  std::mt19937_64 random(20240601);
  for (int i = 0; i < 6000; ++i) {
    const double value = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFF);
    if (std::isfinite(value) && value != 0) values.push_back(value);
  }
  for (int i = 0; i < 500; ++i) values.push_back(std::bit_cast<double>(random() >> 13));
  for (int e = -1074; e <= 1023; e += 7) values.push_back(std::ldexp(1.0, e));
  for (int i = 0; i < 1000; ++i)
    values.push_back(static_cast<double>(random() >> 11) + 0.5 * static_cast<double>(i % 2));
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 2000; ++i) values.push_back(unit(random) * (i % 2 ? 1 : 557));
  return values;
}

// Digit string d1 d2 … rounded to `count` digits, to nearest with ties to even.
std::pair<std::string, int> RoundDigits(std::string digits, int exponent, std::size_t count) {
  if (digits.size() <= count) return {digits + std::string(count - digits.size(), '0'), exponent};
  const std::string rest = digits.substr(count);
  digits.resize(count);
  const bool above =
      rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
  const bool tie = rest[0] == '5' && !above;
  if (above || (tie && (digits.back() - '0') % 2 == 1)) {
    std::size_t k = count;
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0) return {"1" + std::string(count - 1, '0'), exponent + 1};
    ++digits[k - 1];
  }
  return {digits, exponent};
}

// RealToText leans on to_chars giving 18 correctly rounded digits, however many digits the
// exact value has. Checked against big-integer expansions.
TEST(RealToText, ToCharsGivesExactEighteenDigits) {
  for (const double value : SampleDoubles()) {
    const exact::Decimal decimal = exact::ExactDecimal(value);
    const auto [digits, exponent] = RoundDigits(decimal.digits, decimal.exponent, 18);
    char buffer[40];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 17);
    const std::string got(buffer, result.ptr);
    const std::string expected =
        digits.substr(0, 1) + "." + digits.substr(1) + "e" + (exponent - 1 < 0 ? "-" : "+") +
        (std::abs(exponent - 1) < 10 ? "0" : "") + std::to_string(std::abs(exponent - 1));
    ASSERT_EQ(got, expected) << std::hexfloat << value;
  }
}

// The digits RealToText shows equal the exact value rounded to 15 digits, rounding up exactly
// when what lies below the 15th digit is 0.4995 of its unit or more.
TEST(RealToText, DigitsAgreeWithExactExpansion) {
  for (const double value : SampleDoubles()) {
    const exact::Decimal decimal = exact::ExactDecimal(value);
    std::string digits = decimal.digits.substr(0, 15);
    int exponent = decimal.exponent;
    std::string below = decimal.digits.size() > 15 ? decimal.digits.substr(15) : "";
    below.resize(std::max<std::size_t>(below.size(), 4), '0');
    if (below >= "4995") {
      digits.resize(15, '0');
      std::size_t k = 15;
      while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
      if (k == 0) {
        digits = "1";
        ++exponent;
      } else {
        ++digits[k - 1];
      }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    // Read the shown text back into digits and exponent: 0.digits × 10^exponent.
    const std::string shown = RealToText(value, '.');
    const std::size_t e = shown.find('E');
    std::string mantissa = shown.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    int shownExponent = static_cast<int>(point);
    if (e != std::string::npos) shownExponent += std::stoi(shown.substr(e + 1));
    if (point < mantissa.size()) mantissa.erase(point, 1);
    for (; mantissa.front() == '0'; --shownExponent) mantissa.erase(0, 1);
    while (mantissa.back() == '0') mantissa.pop_back();

    ASSERT_EQ(mantissa, digits) << std::hexfloat << value << " shown " << shown;
    ASSERT_EQ(shownExponent, exponent) << std::hexfloat << value << " shown " << shown;
  }
}

}  // namespace
