#include "ui/line_series.h"

#include <algorithm>
#include <limits>
#include <utility>

TLineSeries::TLineSeries(QObject* parent) : QObject(parent) {}

int TLineSeries::count() const {
  return static_cast<int>(std::min<std::size_t>(values_.size(), std::numeric_limits<int>::max()));
}

double TLineSeries::value(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= values_.size())
    return std::numeric_limits<double>::quiet_NaN();
  return values_[static_cast<std::size_t>(index)];
}

void TLineSeries::clear() {
  std::vector<double>().swap(values_);
  summary_.clear();
  emit cleared();
  signalChange();
}

void TLineSeries::reserve(std::size_t count) {
  count = std::min<std::size_t>(count, kCapacity);
  if (count > values_.capacity())
    values_.reserve(std::max(count, std::min<std::size_t>(2 * values_.capacity(), kCapacity)));
  summary_.reserve(count);
}

void TLineSeries::append(double value) {
  if (values_.size() >= kCapacity) return;
  reserve(values_.size() + 1);
  values_.push_back(value);
  summary_.update(values_);
  signalChange();
}

void TLineSeries::append(std::span<const double> values) {
  values = values.first(std::min(values.size(), kCapacity - values_.size()));
  reserve(values_.size() + values.size());
  values_.insert(values_.end(), values.begin(), values.end());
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
