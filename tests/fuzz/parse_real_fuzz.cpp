// ParseRealText on any bytes (the first byte picks the separator):
//  - it throws nothing but ConvertError, with the text quoted, and gives the same bits twice;
//  - on texts up to 256 bytes it accepts exactly the forms an independent regular expression
//    (plus the exponent reading limit) describes, failing on one of them only when the value
//    is beyond the extended range;
//  - its value is within (digits + 10) units of 2^-63 of the correctly rounded strtold value,
//    and equal to it when at most 19 significant digits are scaled by at most 10^27 (then only
//    one rounding happens).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "text/number_text.h"

namespace {

[[noreturn]] void Finding(const char* what, std::string_view text, long double got,
                          long double expected) {
  std::fprintf(stderr, "%s: text '%.*s' gave %La, reference %La\n", what,
               static_cast<int>(std::min<std::size_t>(text.size(), 300)), text.data(), got,
               expected);
  std::abort();
}

// The text with the separator written as "." and any other "." made unreadable.
std::string Canonical(std::string_view text, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with(separator)) {
      out += '.';
      i += separator.size();
    } else {
      out += text[i] == '.' ? '?' : text[i];
      ++i;
    }
  }
  return out;
}

struct Form {
  bool valid;
  std::size_t significantDigits;  // mantissa digits after leading zeros
  long long scale;                // exponent − fraction digits
};

Form ReadForm(const std::string& canonical) {
  static const std::regex form(" *[+-]?([0-9]*)(\\.([0-9]*))?([eE]([+-]?)([0-9]*))? *");
  std::smatch m;
  if (!std::regex_match(canonical, m, form)) return {false, 0, 0};
  const std::string integer = m[1], fraction = m[3], exponentDigits = m[6];
  if (integer.empty() && !m[2].matched) return {false, 0, 0};
  const std::string digits =
      exponentDigits.substr(std::min(exponentDigits.find_first_not_of('0'), exponentDigits.size()));
  if (digits.size() > 4 || (digits.size() == 4 && std::stoi(digits.substr(0, 3)) >= 500))
    return {false, 0, 0};  // the exponent reading stops at 500
  long long exponent = digits.empty() ? 0 : std::stoll(digits);
  if (m[5] == "-") exponent = -exponent;
  const std::string mantissa = integer + fraction;
  const std::size_t lead = std::min(mantissa.find_first_not_of('0'), mantissa.size());
  return {true, mantissa.size() - lead, exponent - static_cast<long long>(fraction.size())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char32_t kSeparators[] = {U'.', U',', U'\u066B', U'\U0001F600'};
  static const char* const kSeparatorBytes[] = {".", ",", "\xD9\xAB", "\xF0\x9F\x98\x80"};
  const unsigned pick = data[0] % 4;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::optional<long double> got;
  try {
    got = text::ParseRealText(text, kSeparators[pick]);
  } catch (const text::ConvertError& e) {
    // what() ends at the first NUL byte the text may hold, message() does not.
    const std::string message = "'" + std::string(text) + "' is not a valid floating point value";
    if (e.message() != message || std::strcmp(e.what(), message.c_str()) != 0)
      Finding("wrong message", text, 0, 0);
  }
  std::optional<long double> again;
  try {
    again = text::ParseRealText(text, kSeparators[pick]);
  } catch (const text::ConvertError&) {
  }
  if (got.has_value() != again.has_value() || (got && std::memcmp(&*got, &*again, 10) != 0))
    Finding("not deterministic", text, got.value_or(0), again.value_or(0));
  if (got && !std::isfinite(*got)) Finding("not finite", text, *got, 0);
  if (text.size() > 256) return 0;

  const std::string canonical = Canonical(text, kSeparatorBytes[pick]);
  const Form form = ReadForm(canonical);
  if (got && !form.valid) Finding("accepted a text outside the forms", text, *got, 0);
  if (!form.valid || form.significantDigits > 160) return 0;

  const long double reference = std::strtold(canonical.c_str(), nullptr);  // correctly rounded
  const long double magnitude = std::fabs(reference);
  if (!got) {
    if (!(magnitude > 1e4931L)) Finding("refused a valid text", text, 0, reference);
    return 0;
  }
  if (magnitude < 1e-4900L || magnitude > 1e4931L) {  // near the ends of the extended range
    if (std::fabs(*got) > 1e-4890L && std::fabs(*got) < 1e4930L)
      Finding("far from the reference at the edge of the range", text, *got, reference);
    return 0;
  }
  const long double tolerance =
      magnitude * static_cast<long double>(form.significantDigits + 10) * 0x1p-63L;
  if (std::fabs(*got - reference) > tolerance) Finding("inaccurate", text, *got, reference);
  if (form.significantDigits <= 19 && form.scale >= -27 && form.scale <= 27 && *got != reference)
    Finding("one rounding expected", text, *got, reference);
  return 0;
}
