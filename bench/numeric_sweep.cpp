// The long sweep: seeded pairs of extended operands through +, −, ×, ÷, the conversion to
// double and the comparisons, PortableExtended against the x87 unit (on x86-64) and its working
// form (WorkingExtended) against PortableExtended, reporting every difference. Elsewhere it
// also prints the digest, to compare with one made on x86-64.
//
//   numeric_sweep [pairs, default 100000000] [seed, default 1]
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "numeric/fpu_scope.h"
#include "tests/numeric/portable_sweep.h"
#include "tests/numeric/x87_print.h"

int main(int argc, char** argv) {
  const std::uint64_t pairs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000'000;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const numeric::FpuScope scope;
  sweep::Sweep run(seed);
  std::uint64_t differences = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < pairs; ++i) {
    const auto [a, b] = run.NextPair();
    for (const sweep::Operation operation : sweep::kOperations) {
      const sweep::Outcome got = run.Record(operation, a, b);
      const sweep::Outcome working = sweep::OutcomeOnWorking(operation, a, b);
      if (working != got && ++differences <= 20)
        std::printf("pair %" PRIu64 ": %s %c %s gives %s (double %016" PRIX64 ", compare %u) in the working form, %s (%016" PRIX64 ", %u) packed\n",
                    i, numeric::Show(a).c_str(), sweep::Symbol(operation), numeric::Show(b).c_str(),
                    numeric::Show(working.result).c_str(), working.toDouble, working.comparisons,
                    numeric::Show(got.result).c_str(), got.toDouble, got.comparisons);
#if SWEEP_HAVE_X87
      const sweep::Outcome expected = sweep::OutcomeOnX87(operation, a, b);
      if (got == expected) continue;
      if (++differences <= 20)
        std::printf("pair %" PRIu64 ": %s %c %s gives %s (double %016" PRIX64 ", compare %u), x87 %s (%016" PRIX64 ", %u)\n",
                    i, numeric::Show(a).c_str(), sweep::Symbol(operation), numeric::Show(b).c_str(),
                    numeric::Show(got.result).c_str(), got.toDouble, got.comparisons,
                    numeric::Show(expected.result).c_str(), expected.toDouble, expected.comparisons);
#endif
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%" PRIu64 " pairs, seed %" PRIu64 ", digest %016" PRIx64 ", %" PRIu64
              " differences, %.1f s (%.0f pairs/s)\n",
              pairs, seed, run.Digest(), differences, seconds, static_cast<double>(pairs) / seconds);
  return differences == 0 ? 0 : 1;
}
