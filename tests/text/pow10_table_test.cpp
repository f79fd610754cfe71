#include <gtest/gtest.h>

#include <string>

#include "tests/numeric/x87_print.h"
#include "tests/text/exact_decimal.h"
#include "text/number_text.h"

namespace {

// "1E<n>" is 1 times one tabulated power of ten when n < 32, or n = 32 · k, or n = 512 · k (the
// other factors are 1), so reading it shows the table entry. Each must be the extended value
// nearest to 10^n, computed here from exact integers.
TEST(PowersOfTen, EveryFactorIsTheNearestExtendedValue) {
  std::vector<int> powers;
  for (int n = 0; n < 32; ++n) powers.push_back(n);
  for (int k = 1; k < 16; ++k) powers.push_back(32 * k);
  for (int k = 1; k < 10; ++k) powers.push_back(512 * k);
  for (const int n : powers) {
    SCOPED_TRACE("10^" + std::to_string(n));
    const numeric::X87Bits read = numeric::ToX87Bits(text::ParseRealText("1E" + std::to_string(n), '.'));
    EXPECT_EQ(exact::Decompose(read), exact::NearestExtendedPowerOfTen(n)) << numeric::Show(read);
  }
}

// The big-integer helper against a few values known by hand.
TEST(PowersOfTen, ReferenceArithmetic) {
  EXPECT_EQ(exact::PowerOfTen(20).ToDecimal(), "1" + std::string(20, '0'));
  EXPECT_EQ(exact::NearestExtendedPowerOfTen(0), (exact::Extended{1ull << 63, -63}));
  // 10^28 = 0x204FCE5E3E25026110000000 needs 94 bits: its top 64 end in …0984 and the rest is
  // below half.
  EXPECT_EQ(exact::NearestExtendedPowerOfTen(28), (exact::Extended{0x813F3978F8940984ull, 30}));
  const exact::Decimal tenth = exact::ExactDecimal(0.1);
  EXPECT_EQ(tenth.digits, "1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(tenth.exponent, 0);
}

}  // namespace
