/*
 * Keeps a series' values in a block it manages by hand and tells listeners of changes at most once
 * per pass of the event loop. TValues holds the doubles: a block below kReallocFrom comes from
 * operator new, a larger one from malloc so that realloc can grow it, and release() frees each
 * kind with its matching call. TLineSeries caps the count at kCapacity, reserves room before every
 * append so that TValues::append never overflows, updates the summary after each append, and
 * funnels every change through signalChange().
 */
#include "ui/line_series.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

void TLineSeries::TValues::reserve(std::size_t count) {
  // Growing only: a smaller request keeps the block as it is.
  if (count <= capacity_) return;
  if (count < kReallocFrom) {
    // A small block grows as a vector's does: a new one, the values copied over.
    auto* grown = static_cast<double*>(::operator new(count * sizeof(double)));
    if (size_ > 0) std::memcpy(grown, data_, size_ * sizeof(double));
    ::operator delete(data_);
    data_ = grown;
  } else if (capacity_ < kReallocFrom) {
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
}

// Copies without checking room, so the caller must reserve size() + values.size() first.
void TLineSeries::TValues::append(std::span<const double> values) {
  if (values.empty()) return;
  std::memcpy(data_ + size_, values.data(), values.size() * sizeof(double));
  size_ += values.size();
}

// The block's allocator is told by its capacity, so capacity_ must still be the old value when
// this runs.
void TLineSeries::TValues::release() {
  if (capacity_ < kReallocFrom)
    ::operator delete(data_);
  else
    std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

TLineSeries::TLineSeries(QObject* parent) : QObject(parent) {}

int TLineSeries::count() const {
  // Clamped to int for Qt's property.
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
  // Doubles the capacity, capped at kCapacity, so one-by-one appends copy rarely: at capacity
  // 1000, reserve(1001) makes room for 2000.
  count = std::min<std::size_t>(count, kCapacity);
  if (count > values_.capacity())
    values_.reserve(std::max(count, std::min<std::size_t>(2 * values_.capacity(), kCapacity)));
  summary_.reserve(count);
}

void TLineSeries::append(double value) {
  if (values_.size() >= kCapacity) return;
  reserve(values_.size() + 1);
  values_.append({&value, 1});
  summary_.update(values_);
  signalChange();
}

void TLineSeries::append(std::span<const double> values) {
  // Cuts the input to the room left, so appending past kCapacity drops the tail.
  values = values.first(std::min(values.size(), kCapacity - values_.size()));
  reserve(values_.size() + values.size());
  values_.append(values);
  summary_.update(values_);
  signalChange();
}

void TLineSeries::signalChange() {
  // Later changes before the queued reset runs are covered by the changed() already sent.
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
