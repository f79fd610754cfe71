// Conversions between numbers and the texts the user sees: the iteration count and the real
// parameters typed into the fields, the 15-digit general format of the log and the result
// fields, and the digit patterns of the chart labels. Texts are UTF-8. Separators are single
// Unicode characters passed as char32_t and appear UTF-8 encoded in the texts; a separator that
// is not a Unicode scalar value (a surrogate, or above U+10FFFF) stands for a full stop.
// No Qt and no locale: the caller passes the user's separators.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "numeric/extended.h"

namespace text {

// A text that does not convert. message() is "'<text>' is not a valid integer value" or
// "'<text>' is not a valid floating point value", with the whole text as typed; what() is the
// same C string, which ends early when the text holds a NUL character.
class ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(const std::string& message)
      : std::runtime_error(message), message_(std::make_shared<const std::string>(message)) {}

  const std::string& message() const noexcept { return *message_; }

 private:
  std::shared_ptr<const std::string> message_;  // shared, so that copying never throws
};

// Reads a 32-bit integer. After leading spaces (code 32 only) either
//  - an optional "+" or "-" directly followed by decimal digits, in −2147483648 … 2147483647, or
//  - with no sign, a prefix "$", "x", "X", "0x" or "0X" and hexadecimal digits of either case,
//    at most eight of them after leading zeros; the 32-bit pattern is read as signed.
// Nothing may follow the last digit, not even a space. Throws ConvertError otherwise.
std::int32_t ParseIntText(std::string_view text);

// Reads a real number in x87 extended precision (numeric::Extended). The form is: leading spaces (code 32 only), an
// optional sign, digits with an optional separator among or after them (at least one digit or
// the separator; a lone separator is 0), an optional exponent "E"/"e" with an optional sign and
// digits, trailing spaces. Exponent digits are read only while the exponent so far is below
// 500, so 4999 is the largest that reads. The value is built as described in number_text.cpp
// (digit by digit, then scaled by tabulated powers of ten, every step rounded to extended); it
// is not always the extended value nearest to the decimal. Throws ConvertError when the form
// does not match or the value overflows extended precision. A value beyond the double range
// still reads: storing it as a double is the caller's overflow.
numeric::Extended ParseRealText(std::string_view text, char32_t separator);

// The general format with 15 significant digits: "INF", "-INF", "NAN", "0" for either zero;
// otherwise fixed notation for magnitudes in [0.0001, 10^15) ("0.0001", "-2.25",
// "100000000000000") and scientific notation beyond ("1E-5", "1E15", "4.94065645841247E-324").
// Digits: the exact value is first rounded to 18 significant digits, then to 15, where a 16th
// digit of 5 or more rounds up (so halves round away from zero); trailing zeros are dropped.
std::string RealToText(double value, char32_t separator);

// Formats a value with a chart digit pattern such as "#,##0.###":
//  - "0" and "#" are digit placeholders; "." (its first occurrence) marks where fraction digits
//    begin; "," anywhere asks for the integer digits to be grouped by threes and shows nothing;
//    any other character is copied as it stands (later "." included: they are ignored).
//  - The placeholders from the first "0" up to the decimal point (or the end) fix the minimum
//    count of integer digits, padded with leading zeros; digits beyond the placeholders all go
//    to the first one. Fraction placeholders: every "0" up to the last one is always shown,
//    the "#" after it only while not a trailing zero. Integer digits with no integer
//    placeholder stand just before the decimal point, or at the end.
//  - The exact value is rounded to the count of fraction placeholders, halves away from zero.
//  - A negative value gains a leading "-" unless it shows as zero ("-0.0001" with "0.##" gives
//    "0", as does -0.0).
//  - Infinities and NaN give "INF", "-INF", "NAN"; an empty pattern gives RealToText.
// All integer digits of huge values are shown exactly (1e300 gives 301 digits).
std::string FormatPattern(double value, std::string_view pattern, char32_t decimalSeparator,
                          char32_t thousandsSeparator);

}  // namespace text
