// A level-of-detail summary of a series of values, kept up to date while values are appended:
// for every aligned block of 2^k values (k = kFirstLevel, kFirstLevel + 1, …) the lowest and
// highest value. With the block's first and last value, read from the series itself, that is
// all a pixel column needs (geometry.h), so a chart can paint a block in one step.
// Also tracks the lowest and highest finite value of the whole series.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace chart {

// Asks the system to back the whole large pages (2 MB on x86-64) within memory with large pages,
// where it offers them (Linux): the first write to a fresh page costs as much as copying
// thousands of values, and one large page takes one such fault for 512 small ones. Memory that
// is not written stays unbacked as before.
void AdviseLargePages(void* memory, std::size_t bytes);

// An allocator for big arrays that grow by copying: their fresh memory gets large pages, so that
// the copy does not fault page by page.
template <typename T>
struct TLargePageAllocator {
  using value_type = T;
  TLargePageAllocator() = default;
  template <typename U>
  TLargePageAllocator(const TLargePageAllocator<U>&) {}
  T* allocate(std::size_t count) {
    void* memory = ::operator new(count * sizeof(T));
    AdviseLargePages(memory, count * sizeof(T));
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, std::size_t) { ::operator delete(memory); }
  bool operator==(const TLargePageAllocator&) const = default;
};

class TSeriesSummary {
 public:
  // Blocks of 64 values and up: 16 bytes for 64 × 8, so every level together takes about 6 %
  // of the memory of the values.
  static constexpr int kFirstLevel = 6;

  // One block. All values finite: low ≤ high, the lowest and highest. No value finite:
  // low = +inf, high = −inf (the block draws nothing). Some of each: both NaN, the block must
  // be looked at in its halves.
  struct TBlock {
    double low;
    double high;

    bool allFinite() const { return low <= high; }
    bool noneFinite() const { return low > high; }
  };

  TSeriesSummary();

  // Forgets every value and gives the memory back.
  void clear();
  // Makes room for the blocks of count values in all, so that update() with up to count values
  // allocates nothing: it cannot then fail halfway.
  void reserve(std::size_t count);
  // Takes in the values beyond those seen so far; values must begin with the values already
  // taken in (the series only grows between two clear() calls).
  void update(std::span<const double> values);

  // The number of values taken in.
  std::size_t size() const { return size_; }
  // The lowest and highest finite value taken in; NaN while there is none.
  double minimum() const;
  double maximum() const;

  // Levels kFirstLevel … kFirstLevel + levelCount() − 1 have at least one whole block.
  int levelCount() const { return static_cast<int>(usedLevels_); }
  // The whole blocks of 2^k values, k = kFirstLevel + i: block j covers values j·2^k … (j+1)·2^k − 1.
  std::span<const TBlock> level(int i) const { return levels_[static_cast<std::size_t>(i)]; }

  // Bytes held, for the memory budget.
  std::size_t memoryBytes() const;

 private:
  void take(double value);
  void addBlock(std::size_t level, TBlock block);

  using TBlocks = std::vector<TBlock, TLargePageAllocator<TBlock>>;
  std::vector<TBlocks> levels_;  // those beyond usedLevels_ are room, still empty
  std::size_t usedLevels_ = 0;
  std::size_t room_ = 0;  // counts of values below this fit without allocating
  std::size_t size_ = 0;
  double minimum_;  // +inf and −inf while no finite value was taken in
  double maximum_;
};

}  // namespace chart
