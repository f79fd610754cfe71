#include "text/number_text.h"

#include "numeric/fpu_scope.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace text {
namespace {

#include "text/pow10_table.inc"

// A separator as the bytes that stand for it in a UTF-8 text.
class Utf8Char {
 public:
  explicit Utf8Char(char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = U'.';  // not a character
    if (c < 0x80) {
      bytes_[0] = static_cast<char>(c);
      size_ = 1;
    } else if (c < 0x800) {
      bytes_[0] = static_cast<char>(0xC0 | (c >> 6));
      bytes_[1] = static_cast<char>(0x80 | (c & 0x3F));
      size_ = 2;
    } else if (c < 0x10000) {
      bytes_[0] = static_cast<char>(0xE0 | (c >> 12));
      bytes_[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes_[2] = static_cast<char>(0x80 | (c & 0x3F));
      size_ = 3;
    } else {
      bytes_[0] = static_cast<char>(0xF0 | (c >> 18));
      bytes_[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes_[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes_[3] = static_cast<char>(0x80 | (c & 0x3F));
      size_ = 4;
    }
  }
  std::string_view view() const { return {bytes_, size_}; }

 private:
  char bytes_[4] = {};
  std::size_t size_ = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void FailInteger(std::string_view text) {
  throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

[[noreturn]] void FailReal(std::string_view text) {
  throw ConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

// The decimal digits of a double: value = 0.d1 d2 … × 10^exponent, d1 not 0.
struct Digits18 {
  char digits[18];
  int exponent;
};

// The magnitude's first 18 significant digits, rounded to nearest from the exact binary value.
// to_chars with a precision is exact (it does not stop at the shortest round-trip digits).
Digits18 EighteenDigits(double magnitude) {
  char buffer[32];  // "d.ddddddddddddddddde-308"
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
  (void)ec;  // 24 characters at most always fit
  Digits18 result;
  result.digits[0] = buffer[0];
  std::memcpy(result.digits + 1, buffer + 2, 17);
  const char* p = buffer + 20;  // after "e"
  const bool negative = *p++ == '-';
  int exponent = 0;
  for (; p != end; ++p) exponent = exponent * 10 + (*p - '0');
  result.exponent = (negative ? -exponent : exponent) + 1;
  return result;
}

// The count of fraction digits in the exact decimal expansion of a finite double (0 … 1074).
int ExactFractionDigits(double magnitude) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;  // value = significand · 2^exponent
  if (biased != 0) {
    significand |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  if (significand == 0) return 0;
  exponent += std::countr_zero(significand);
  return exponent < 0 ? -exponent : 0;
}

bool IsPlaceholder(char c) {
  return c == '0' || c == '#';
}

}  // namespace

std::int32_t ParseIntText(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i == n) FailInteger(text);

  bool hex = false;
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hex = true;
    i += 1;
  } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (hex) {
    const std::size_t first = i;
    while (i < n && text[i] == '0') ++i;
    std::uint32_t pattern = 0;
    int significant = 0;
    for (int digit; i < n && (digit = HexDigitValue(text[i])) >= 0; ++i) {
      if (++significant > 8) FailInteger(text);
      pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
    }
    if (i == first || i != n) FailInteger(text);
    return std::bit_cast<std::int32_t>(pattern);
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t first = i;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  std::uint64_t magnitude = 0;
  for (; i < n && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (magnitude > limit) FailInteger(text);
  }
  if (i == first || i != n) FailInteger(text);
  const auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

// The value of a real text. With the digits of integer and fraction part taken in one by one,
//   value ← value · 10 + digit          (both operations rounded to extended)
// and p = exponent − count of fraction digits, q = |p|, the value is multiplied (p > 0) or
// divided (p < 0), in this order, by
//   10^(q mod 32),  10^(32 · ((q div 32) mod 16)),  10^(512 · (q div 512)),
// each the extended value nearest to that power (pow10_table.inc), each operation rounded to
// extended; the last two are skipped when they are 1. For p < 0 with q ≥ 5120 the value is 0.
// An infinite (or NaN) result fails; the sign comes last.
numeric::Extended ParseRealText(std::string_view text, char32_t separator) {
  const Utf8Char separatorBytes(separator);
  const std::string_view sep = separatorBytes.view();
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  const numeric::FpuScope mode;  // no arithmetic condition is a fault while reading
  numeric::Extended value = 0;
  bool consumed = false;
  for (; i < n && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');  // two roundings to extended
    consumed = true;
  }
  std::int64_t fractionDigits = 0;
  if (text.substr(i).starts_with(sep)) {
    i += sep.size();
    consumed = true;
    for (; i < n && IsDigit(text[i]); ++i) {
      value = value * 10 + (text[i] - '0');  // two roundings to extended
      ++fractionDigits;
    }
  }
  if (!consumed) FailReal(text);

  std::int64_t exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    // A digit that would come once the exponent has reached 500 stays unread (and fails below).
    for (; i < n && IsDigit(text[i]) && exponent < 500; ++i)
      exponent = exponent * 10 + (text[i] - '0');
    if (negativeExponent) exponent = -exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) FailReal(text);

  const std::int64_t p = exponent - fractionDigits;
  const std::uint64_t q = p < 0 ? -static_cast<std::uint64_t>(p) : static_cast<std::uint64_t>(p);
  if (p < 0 && q >= 5120) {
    value = 0;
  } else if (p != 0) {
    // q ≤ 5119 here (p ≤ 4999 when positive), so q div 512 ≤ 9.
    const numeric::X87Bits factors[] = {kPow10Units[q % 32], kPow10Tens[(q / 32) % 16],
                                        kPow10Hundreds[q / 512]};
    for (const numeric::X87Bits bits : factors) {
      const numeric::Extended factor = numeric::FromX87Bits(bits);
      if (factor == 1) continue;
      value = p > 0 ? value * factor : value / factor;  // rounded to extended
    }
  }
  asm volatile("" : "+m"(value));  // finish the arithmetic before the mode is given back
  if (!numeric::IsFinite(value)) FailReal(text);
  return negative ? -value : value;
}

// Two roundings: to 18 significant digits (nearest), then to 15 by looking at the 16th of those
// only. A remainder of 0.4995 units of the 15th digit or more therefore rounds up, and an exact
// half rounds away from zero.
std::string RealToText(double value, char32_t separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  Digits18 d = EighteenDigits(std::fabs(value));
  int count = 15;
  if (d.digits[15] >= '5') {
    int k = 14;
    while (k >= 0 && d.digits[k] == '9') d.digits[k--] = '0';
    if (k < 0) {  // 999…9 became 1000…0
      d.digits[0] = '1';
      count = 1;
      ++d.exponent;
    } else {
      ++d.digits[k];
    }
  }
  while (count > 1 && d.digits[count - 1] == '0') --count;

  const Utf8Char separatorBytes(separator);
  const std::string_view sep = separatorBytes.view();
  char out[48];  // at most "-0." + 3 zeros + 15 digits, or "-d.dddddddddddddddE-324"
  char* o = out;
  if (value < 0) *o++ = '-';
  const int e = d.exponent;
  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      *o++ = '0';
      o = std::copy(sep.begin(), sep.end(), o);
      o = std::fill_n(o, -e, '0');
      o = std::copy_n(d.digits, count, o);
    } else if (count <= e) {
      o = std::copy_n(d.digits, count, o);
      o = std::fill_n(o, e - count, '0');
    } else {
      o = std::copy_n(d.digits, e, o);
      o = std::copy(sep.begin(), sep.end(), o);
      o = std::copy_n(d.digits + e, count - e, o);
    }
  } else {
    *o++ = d.digits[0];
    if (count > 1) {
      o = std::copy(sep.begin(), sep.end(), o);
      o = std::copy_n(d.digits + 1, count - 1, o);
    }
    *o++ = 'E';
    o = std::to_chars(o, out + sizeof out, e - 1).ptr;  // "-" when negative, no "+"
  }
  return std::string(out, o);
}

std::string FormatPattern(double value, std::string_view pattern, char32_t decimalSeparator,
                          char32_t thousandsSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (pattern.empty()) return RealToText(value, decimalSeparator);

  // The pattern: placeholders before and after the first ".", where the first integer "0"
  // stands, how many fraction digits are always shown, whether to group.
  const std::size_t point = pattern.find('.');
  const std::string_view integerPart = pattern.substr(0, point);
  const std::string_view fractionPart =
      point == std::string_view::npos ? std::string_view() : pattern.substr(point + 1);
  const auto integerPlaceholders =
      static_cast<std::ptrdiff_t>(std::ranges::count_if(integerPart, IsPlaceholder));
  const std::size_t firstZero = integerPart.find('0');
  const std::size_t minIntegerDigits =
      firstZero == std::string_view::npos
          ? 0
          : std::ranges::count_if(integerPart.substr(firstZero), IsPlaceholder);
  std::size_t maxFractionDigits = 0, minFractionDigits = 0;
  for (const char c : fractionPart) {
    if (!IsPlaceholder(c)) continue;
    ++maxFractionDigits;
    if (c == '0') minFractionDigits = maxFractionDigits;
  }
  const bool grouping = pattern.find(',') != std::string_view::npos;

  // The exact decimal expansion of the magnitude, "iii" or "iii.fff" (to_chars with the exact
  // count of fraction digits does not round), then rounded to maxFractionDigits: the digit after
  // the last kept one decides alone, since everything is exact, and 5 rounds away from zero.
  const double magnitude = std::fabs(value);
  const int exactFraction = ExactFractionDigits(magnitude);
  char expansion[1200];  // at most 309 integer digits, or 16 + "." + 1074
  const char* end = std::to_chars(expansion, expansion + sizeof expansion, magnitude,
                                  std::chars_format::fixed, exactFraction)
                        .ptr;
  const std::string_view exact(expansion, static_cast<std::size_t>(end - expansion));
  const std::string_view exactInteger = exact.substr(0, exact.find('.'));
  const std::string_view exactFractionDigits =
      exactFraction > 0 ? exact.substr(exactInteger.size() + 1) : std::string_view();
  const std::size_t kept = std::min(maxFractionDigits, exactFractionDigits.size());
  std::string digits;  // integer digits, then the kept fraction digits
  digits.reserve(exactInteger.size() + kept + 1);
  digits.append(exactInteger);
  digits.append(exactFractionDigits.substr(0, kept));
  if (kept < exactFractionDigits.size() && exactFractionDigits[kept] >= '5') {
    std::size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[k - 1];
  }
  const bool showsZero = digits.find_first_not_of('0') == std::string::npos;
  const std::string_view fraction = std::string_view(digits).substr(digits.size() - kept);
  std::string integer(digits, 0, digits.size() - kept);
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
  if (integer.size() < minIntegerDigits) integer.insert(0, minIntegerDigits - integer.size(), '0');
  const std::size_t lastNonZero = fraction.find_last_not_of('0');
  const std::size_t shownFraction =
      std::max(minFractionDigits, lastNonZero == std::string_view::npos ? 0 : lastNonZero + 1);

  // Walk the pattern: each placeholder shows the digit at its place, counted from the decimal
  // point, and the first integer placeholder also every digit beyond the placeholders.
  const Utf8Char decimalBytes(decimalSeparator), thousandsBytes(thousandsSeparator);
  const auto length = static_cast<std::ptrdiff_t>(integer.size());
  std::string out;
  out.reserve(integer.size() * 2 + shownFraction + pattern.size() + 8);
  if (std::signbit(value) && !showsZero) out += '-';
  auto putIntegerDigit = [&](std::ptrdiff_t j) {
    out += integer[static_cast<std::size_t>(j)];
    const std::ptrdiff_t following = length - 1 - j;
    if (grouping && following > 0 && following % 3 == 0) out += thousandsBytes.view();
  };
  auto putAllIntegerDigits = [&] {
    for (std::ptrdiff_t j = 0; j < length; ++j) putIntegerDigit(j);
  };
  std::ptrdiff_t integerIndex = 0;
  std::size_t fractionIndex = 0;
  for (std::size_t pos = 0; pos < pattern.size(); ++pos) {
    const char c = pattern[pos];
    if (pos < point) {
      if (IsPlaceholder(c)) {
        const std::ptrdiff_t j = length - integerPlaceholders + integerIndex;
        if (integerIndex == 0) {
          for (std::ptrdiff_t k = 0; k <= j; ++k) putIntegerDigit(k);
        } else if (j >= 0) {
          putIntegerDigit(j);
        }
        ++integerIndex;
      } else if (c != ',') {
        out += c;
      }
    } else if (pos == point) {
      if (integerPlaceholders == 0) putAllIntegerDigits();
      if (shownFraction > 0) out += decimalBytes.view();
    } else if (IsPlaceholder(c)) {
      if (fractionIndex < shownFraction)
        out += fractionIndex < fraction.size() ? fraction[fractionIndex] : '0';
      ++fractionIndex;
    } else if (c != ',' && c != '.') {
      out += c;
    }
  }
  if (point == std::string_view::npos && integerPlaceholders == 0) putAllIntegerDigits();
  return out;
}

}  // namespace text
