// ParseIntText on any bytes: it throws nothing but ConvertError, its message quotes the text,
// and it agrees with a reference built on std::from_chars.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "text/number_text.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The integer forms read with the standard library: spaces, then a decimal number in the int32
// range with an optional sign, or an unsigned 32-bit hexadecimal number after "$", "x", "X",
// "0x", "0X" (from_chars refuses anything above FFFFFFFF, i.e. a ninth significant digit).
std::optional<std::int32_t> Reference(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  s.remove_prefix(first);
  for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (!s.starts_with(prefix)) continue;
    s.remove_prefix(prefix.size());
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.empty() || !IsDigit(s[0])) return std::nullopt;  // from_chars would take a "-" here
  }
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<std::int32_t> got;
  try {
    got = text::ParseIntText(input);
  } catch (const text::ConvertError& e) {
    const std::string message = "'" + std::string(input) + "' is not a valid integer value";
    if (e.message() != message || std::strcmp(e.what(), message.c_str()) != 0) {
      std::fprintf(stderr, "wrong message: %s\n", e.what());
      std::abort();
    }
  }  // anything else escapes and ends the run as a finding
  const std::optional<std::int32_t> expected = Reference(input);
  if (got != expected) {
    std::fprintf(stderr, "ParseIntText gave %s%ld, the reference %s%ld\n", got ? "" : "failure ",
                 static_cast<long>(got.value_or(0)), expected ? "" : "failure ",
                 static_cast<long>(expected.value_or(0)));
    std::abort();
  }
  return 0;
}
