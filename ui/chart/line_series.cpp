#include "ui/chart/line_series.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
std::size_t PageRounded(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// A new mapping of bytes for reading and writing; address space only, unless noReserve is false
// (then the system counts it against its memory commitment, as any allocation). Null if none.
void* Map(std::size_t bytes, bool noReserve) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | (noReserve ? MAP_NORESERVE : 0), -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  chart::AdviseLargePages(memory, bytes);
  return memory;
}

// Whether the process's address space is limited (RLIMIT_AS).
bool AddressSpaceLimited() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// Unmaps on a thread of its own, or here if no thread can start.
void UnmapElsewhere(void* memory, std::size_t bytes) {
  try {
    std::thread([memory, bytes] { munmap(memory, bytes); }).detach();
  } catch (const std::system_error&) {
    munmap(memory, bytes);
  }
}
#endif

}  // namespace

void TLineSeries::TValues::reserve(std::size_t count) {
  count = std::min(count, most_);
  if (count <= capacity_) return;
  if (count < kMapFrom) {
    // A small block grows as a vector's does: a new one, the values copied over.
    auto* grown = static_cast<double*>(::operator new(count * sizeof(double)));
    chart::AdviseLargePages(grown, count * sizeof(double));
    if (size_ > 0) std::memcpy(grown, data_, size_ * sizeof(double));
    ::operator delete(data_);
    data_ = grown;
    capacity_ = count;
    return;
  }
#if defined(__linux__)
  if (mappedBytes_ == 0) {
    // The whole capacity as address space; failing that, or where the address space is limited
    // (the three series would take it from the log and everything else), as much as needed now.
    std::size_t bytes = PageRounded(most_ * sizeof(double));
    void* mapped = AddressSpaceLimited() ? nullptr : Map(bytes, true);
    if (mapped == nullptr) {
      bytes = PageRounded(count * sizeof(double));
      mapped = Map(bytes, false);
    }
    if (mapped == nullptr) throw std::bad_alloc();
    if (size_ > 0) std::memcpy(mapped, data_, size_ * sizeof(double));
    ::operator delete(data_);
    data_ = static_cast<double*>(mapped);
    mappedBytes_ = bytes;
  } else if (count * sizeof(double) > mappedBytes_) {
    // Moves the pages, not the values; twice as large, so that a long run remaps a few times,
    // or, failing that, as large as needed.
    std::size_t bytes = PageRounded(
        std::max(count, std::min(2 * capacity_, most_)) * sizeof(double));
    void* grown = mremap(data_, mappedBytes_, bytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) {
      bytes = PageRounded(count * sizeof(double));
      grown = mremap(data_, mappedBytes_, bytes, MREMAP_MAYMOVE);
    }
    if (grown == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<double*>(grown);
    mappedBytes_ = bytes;
  }
  capacity_ = std::min(mappedBytes_ / sizeof(double), most_);
#else
  if (capacity_ < kMapFrom) {
    auto* grown = static_cast<double*>(std::malloc(count * sizeof(double)));
    if (grown == nullptr) throw std::bad_alloc();
    if (size_ > 0) std::memcpy(grown, data_, size_ * sizeof(double));
    ::operator delete(data_);
    data_ = grown;
  } else {
    // Doubles may be moved bytewise; on failure realloc keeps the old block.
    void* grown = std::realloc(data_, count * sizeof(double));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<double*>(grown);
  }
  capacity_ = count;
#endif
}

void TLineSeries::TValues::append(std::span<const double> values) {
  if (values.empty()) return;
  std::memcpy(data_ + size_, values.data(), values.size() * sizeof(double));
  size_ += values.size();
}

void TLineSeries::TValues::release() {
#if defined(__linux__)
  if (mappedBytes_ != 0)
    UnmapElsewhere(data_, mappedBytes_);
  else
    ::operator delete(data_);
#else
  if (capacity_ < kMapFrom)
    ::operator delete(data_);
  else
    std::free(data_);
#endif
  data_ = nullptr;
  size_ = capacity_ = mappedBytes_ = 0;
}

TLineSeries::TLineSeries(QObject* parent, int capacity)
    : QObject(parent),
      values_(capacity >= 1 && capacity <= kCapacity ? static_cast<std::size_t>(capacity)
                                                      : std::size_t{kCapacity}) {}

int TLineSeries::count() const {
  return static_cast<int>(std::min<std::size_t>(values_.size(), std::numeric_limits<int>::max()));
}

double TLineSeries::value(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= values_.size())
    return std::numeric_limits<double>::quiet_NaN();
  return values_[static_cast<std::size_t>(index)];
}

void TLineSeries::clear() {
  values_.release();
  summary_.clear();
  emit cleared();
  signalChange();
}

void TLineSeries::reserve(std::size_t count) {
  count = std::min(count, values_.most());
  if (count > values_.capacity())
    values_.reserve(std::max(count, std::min(2 * values_.capacity(), values_.most())));
  summary_.reserve(count);
}

void TLineSeries::append(double value) {
  if (values_.size() >= values_.most()) return;
  reserve(values_.size() + 1);
  values_.append({&value, 1});
  summary_.update(values_);
  signalChange();
}

void TLineSeries::append(std::span<const double> values) {
  values = values.first(std::min(values.size(), values_.most() - values_.size()));
  reserve(values_.size() + values.size());
  values_.append(values);
  summary_.update(values_);
  signalChange();
}

void TLineSeries::signalChange() {
  if (changeSignalled_) return;
  changeSignalled_ = true;
  QMetaObject::invokeMethod(this, [this] { changeSignalled_ = false; }, Qt::QueuedConnection);
  emit changed();
}

void TLineSeries::setColor(const QColor& color) {
  color_ = color;
  signalChange();
}

void TLineSeries::setValuePattern(std::string pattern) {
  valuePattern_ = std::move(pattern);
  signalChange();
}
