// FormatPattern on any double (8 bytes) and pattern (the rest; the first byte after the double
// also picks the separators). Any pattern must come back without a fault. For the patterns
// "0.000…" (k zeros, k from the pattern's length) the text must equal the C library's "%.*f"
// except on an exact half, which rounds away from zero rather than to even.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/number_text.h"

namespace {

[[noreturn]] void Finding(const char* what, double value, std::string_view pattern,
                          const std::string& shown, const std::string& expected) {
  std::fprintf(stderr, "%s: %a with '%.*s' gave '%s', expected '%s'\n", what, value,
               static_cast<int>(pattern.size()), pattern.data(), shown.c_str(), expected.c_str());
  std::abort();
}

std::string Printf(double value, int fractionDigits) {
  const int n = std::snprintf(nullptr, 0, "%.*f", fractionDigits, value);
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), "%.*f", fractionDigits, value);
  s.pop_back();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  double value;
  std::memcpy(&value, data, 8);
  const bool comma = (data[8] & 1) != 0;
  const std::string_view pattern(reinterpret_cast<const char*>(data + 9), size - 9);
  const std::string any = text::FormatPattern(value, pattern, comma ? U',' : U'\u066B', U'.');
  if (!std::isfinite(value)) return 0;
  if (any.size() > 2000 + 3 * pattern.size()) Finding("too long", value, pattern, any, "");

  const int k = static_cast<int>(pattern.size() % 24);
  const std::string zeros = k == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(k), '0');
  const std::string shown = text::FormatPattern(value, zeros, '.', ',');
  std::string expected = Printf(value, k);
  if (expected[0] == '-' && expected.find_first_not_of("-0.") == std::string::npos)
    expected.erase(0, 1);  // "-0.00": we show no sign on a zero
  if (shown == expected) return 0;
  // Only an exact half may differ: the digits after the k-th are 5 and then zeros.
  const std::string exact = Printf(value, 1100);
  const std::string tail = exact.substr(exact.find('.') + 1 + static_cast<std::size_t>(k));
  if (tail[0] != '5' || tail.find_first_not_of('0', 1) != std::string::npos)
    Finding("differs from printf", value, zeros, shown, expected);
  // Away from zero: the longer magnitude, or the larger one of equal length.
  const std::string_view ours = std::string_view(shown).substr(shown[0] == '-');
  const std::string_view theirs = std::string_view(expected).substr(expected[0] == '-');
  if (ours.size() < theirs.size() || (ours.size() == theirs.size() && ours <= theirs))
    Finding("half not away from zero", value, zeros, shown, expected);
  return 0;
}
