// RealToText on any double (8 bytes, then one byte picks the separator):
//  - the text reads back with ParseRealText, and the value read, rounded to a double, lies
//    within one unit of the 15th significant digit (compared in extended precision where the
//    rounding to double overflows: the largest doubles show as 1.79769313486232E308);
//  - its digits are the C library's 15 correctly rounded digits ("%.14e"), or one unit more
//    exactly when the C library's 18 digits ("%.17e") end in 500: the first rounding to 18
//    digits is what lifts those.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/number_text.h"

namespace {

[[noreturn]] void Finding(const char* what, double value, const std::string& shown) {
  std::fprintf(stderr, "%s: %a (%.17g) shown as '%s'\n", what, value, value, shown.c_str());
  std::abort();
}

// Significant digits (no trailing zeros) and exponent E with |value| = 0.digits × 10^E.
struct Digits {
  std::string digits;
  int exponent;
  bool operator==(const Digits&) const = default;
};

Digits FromScientific(const char* printed) {  // "d.ddde±x" from printf
  const std::string s(printed);
  const std::size_t e = s.find('e');
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, std::stoi(s.substr(e + 1)) + 1};
}

Digits FromShown(std::string s, std::string_view separator) {
  if (s[0] == '-') s.erase(0, 1);
  const std::size_t e = s.find('E');
  std::string mantissa = s.substr(0, e);
  const std::size_t point = std::min(mantissa.find(separator), mantissa.size());
  int exponent = static_cast<int>(point);
  if (e != std::string::npos) exponent += std::stoi(s.substr(e + 1));
  if (point < mantissa.size()) mantissa.erase(point, separator.size());
  for (; mantissa.size() > 1 && mantissa[0] == '0'; --exponent) mantissa.erase(0, 1);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  return {mantissa, exponent};
}

std::string Incremented(std::string digits) {  // as a 15-digit number plus one unit
  digits.resize(15, '0');
  std::size_t k = 15;
  while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
  if (k == 0) return "1";
  ++digits[k - 1];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  double value;
  std::memcpy(&value, data, 8);
  static const char32_t kSeparators[] = {U'.', U',', U'\u066B'};
  static const char* const kSeparatorBytes[] = {".", ",", "\xD9\xAB"};
  const unsigned pick = size > 8 ? data[8] % 3 : 0;
  const std::string shown = text::RealToText(value, kSeparators[pick]);

  if (std::isnan(value)) {
    if (shown != "NAN") Finding("not NAN", value, shown);
    return 0;
  }
  if (std::isinf(value)) {
    if (shown != (value < 0 ? "-INF" : "INF")) Finding("not INF", value, shown);
    return 0;
  }
  if (value == 0) {
    if (shown != "0") Finding("zero not 0", value, shown);
    return 0;
  }

  long double read = 0;
  try {
    read = text::ParseRealText(shown, kSeparators[pick]);
  } catch (const text::ConvertError&) {
    Finding("does not read back", value, shown);
  }
  const double stored = static_cast<double>(read);  // rounded to double
  const long double back = std::isfinite(stored) ? stored : read;
  const long double unit =
      std::pow(10.0L, std::floor(std::log10(std::fabs(static_cast<long double>(value)))) - 14);
  if (std::fabs(back - value) > unit) Finding("reads back too far off", value, shown);

  char printed15[40], printed18[40];
  std::snprintf(printed15, sizeof printed15, "%.14e", std::fabs(value));
  std::snprintf(printed18, sizeof printed18, "%.17e", std::fabs(value));
  const Digits ours = FromShown(shown, kSeparatorBytes[pick]);
  Digits library = FromScientific(printed15);
  if (ours == library) return 0;
  const std::string eighteen = std::string(printed18, 1) + std::string(printed18 + 2, 17);
  if (eighteen.substr(15, 3) != "500") Finding("differs from the C library", value, shown);
  library.digits = Incremented(library.digits);
  if (library.digits == "1") ++library.exponent;
  if (ours != library) Finding("differs from the C library by more than the lift", value, shown);
  return 0;
}
