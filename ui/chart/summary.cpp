#include "ui/chart/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace chart {

void AdviseLargePages(void* memory, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
  const auto begin = (reinterpret_cast<std::uintptr_t>(memory) + kLargePage - 1) & ~(kLargePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(kLargePage - 1);
  // Advice only: where it is not taken, the memory works as before.
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)bytes;
#endif
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TSeriesSummary::TBlock Joined(TSeriesSummary::TBlock a, TSeriesSummary::TBlock b) {
  if (a.allFinite() && b.allFinite()) return {std::min(a.low, b.low), std::max(a.high, b.high)};
  if (a.noneFinite() && b.noneFinite()) return {kInf, -kInf};
  return {kNaN, kNaN};
}

}  // namespace

TSeriesSummary::TSeriesSummary() : minimum_(kInf), maximum_(-kInf) {}

void TSeriesSummary::clear() {
  std::vector<TBlocks>().swap(levels_);
  usedLevels_ = 0;
  room_ = 0;
  size_ = 0;
  minimum_ = kInf;
  maximum_ = -kInf;
}

double TSeriesSummary::minimum() const {
  return minimum_ <= maximum_ ? minimum_ : kNaN;
}

double TSeriesSummary::maximum() const {
  return minimum_ <= maximum_ ? maximum_ : kNaN;
}

void TSeriesSummary::take(double value) {
  if (!std::isfinite(value)) return;
  minimum_ = std::min(minimum_, value);
  maximum_ = std::max(maximum_, value);
}

void TSeriesSummary::addBlock(std::size_t level, TBlock block) {
  if (level == levels_.size()) levels_.emplace_back();
  usedLevels_ = std::max(usedLevels_, level + 1);
  TBlocks& blocks = levels_[level];
  blocks.push_back(block);
  // Every second block completes one of the next level.
  if (blocks.size() % 2 == 0)
    addBlock(level + 1, Joined(blocks[blocks.size() - 2], blocks.back()));
}

void TSeriesSummary::reserve(std::size_t count) {
  if (count < room_) return;
  std::size_t levels = 0;
  while ((count >> (kFirstLevel + levels)) != 0) ++levels;
  if (levels > levels_.size()) levels_.resize(levels);
  for (std::size_t i = 0; i < levels; ++i) {
    TBlocks& blocks = levels_[i];
    const std::size_t needed = count >> (kFirstLevel + i);
    // Growing by half at least keeps a series appended in chunks from copying its blocks again
    // and again.
    if (needed > blocks.capacity())
      blocks.reserve(std::max(needed, blocks.capacity() + blocks.capacity() / 2));
  }
  // The counts below room_ fit as they are: every level has room for their blocks.
  room_ = std::size_t{1} << (kFirstLevel + levels);
  for (std::size_t i = 0; i < levels; ++i)
    room_ = std::min(room_, (levels_[i].capacity() + 1) << (kFirstLevel + i));
}

void TSeriesSummary::update(std::span<const double> values) {
  constexpr std::size_t kBlockSize = std::size_t{1} << kFirstLevel;
  const std::size_t end = values.size();
  if (end <= size_) return;
  if (end == size_ + 1 && end % kBlockSize != 0) {  // one value that completes no block
    take(values[size_]);
    size_ = end;
    return;
  }

  // Whole blocks from the one still open: lowest and highest finite value in one pass that the
  // compiler can vectorise. Values of the open block seen before are taken in again, which
  // changes neither minimum nor maximum.
  std::size_t start = size_ / kBlockSize * kBlockSize;
  for (; start + kBlockSize <= end; start += kBlockSize) {
    double low = kInf, high = -kInf;
    int finite = 0;
    for (std::size_t i = start; i < start + kBlockSize; ++i) {
      const double v = values[i];
      const bool isFinite = std::abs(v) <= std::numeric_limits<double>::max();  // not NaN or inf
      low = isFinite && v < low ? v : low;
      high = isFinite && v > high ? v : high;
      finite += isFinite;
    }
    minimum_ = std::min(minimum_, low);
    maximum_ = std::max(maximum_, high);
    if (finite == static_cast<int>(kBlockSize)) {
      addBlock(0, {low, high});
    } else {
      addBlock(0, finite == 0 ? TBlock{kInf, -kInf} : TBlock{kNaN, kNaN});
    }
  }
  // The open block's new values count for minimum and maximum now, for the blocks later.
  for (std::size_t i = std::max(size_, start); i < end; ++i) take(values[i]);
  size_ = end;
}

std::size_t TSeriesSummary::memoryBytes() const {
  std::size_t bytes = levels_.capacity() * sizeof(TBlocks);
  for (const TBlocks& blocks : levels_) bytes += blocks.capacity() * sizeof(TBlock);
  return bytes;
}

}  // namespace chart
