// The data of a line chart: one series of values whose X is the point index. Every change is
// signalled; the series knows nothing of the chart that shows it.
#pragma once

#include "ui/chart/summary.h"

#include <QColor>
#include <QObject>

#include <cstddef>
#include <span>
#include <string>

// Values are stored as doubles; a point's X is its index. A series holds at most kCapacity
// points (800 MB); values appended beyond are dropped.
class TLineSeries : public QObject {
  Q_OBJECT
  Q_PROPERTY(int count READ count)

 public:
  static constexpr int kCapacity = 100'000'000;

  // capacity: the most points the series keeps, kCapacity unless a test asks for fewer (values
  // outside 1 … kCapacity give kCapacity).
  explicit TLineSeries(QObject* parent = nullptr, int capacity = kCapacity);

  int count() const;
  int capacity() const { return static_cast<int>(values_.most()); }
  // The value of point index; NaN for an index outside 0 … count − 1.
  Q_INVOKABLE double value(int index) const;
  std::span<const double> values() const { return values_; }
  // The values' level-of-detail summary, always up to date.
  const chart::TSeriesSummary& summary() const { return summary_; }

  // Removes every point and gives their memory back.
  void clear();
  // Makes room for count points in all (up to the capacity): appending up to that many
  // allocates nothing and cannot fail. Throws std::bad_alloc, leaving the points as they are.
  void reserve(std::size_t count);
  // Appends all of the values (up to the capacity) or, when memory runs out, none of them.
  void append(double value);
  void append(std::span<const double> values);

  // The lowest and highest finite value; NaN while there is none.
  double minimum() const { return summary_.minimum(); }
  double maximum() const { return summary_.maximum(); }

  QColor color() const { return color_; }
  void setColor(const QColor& color);
  // Digit pattern of the legend rows.
  const std::string& valuePattern() const { return valuePattern_; }
  void setValuePattern(std::string pattern);

 signals:
  // Points, colour or pattern changed: once for all the changes made before the event loop
  // next runs, so that a million single appends cost one signal, not a million.
  void changed();
  // Every point was removed (changed() follows). Sent for every clear().
  void cleared();

 private:
  // The values, in one block that grows without copying them once it is large: a vector's
  // growth would copy (and fault in) every value at once, holding the window's thread for a long
  // time on runs of tens of millions of moves. Below kMapFrom values the block grows as a
  // vector's does, in large pages (chart::AdviseLargePages) so that the copy costs few page
  // faults. From there on, on Linux, it is mapped for the whole capacity at once, as
  // address space only (pages come as values are written), and never moves again; where the
  // address space is limited or lacking, it is mapped as large as needed and grows by remapping
  // its pages, to twice its size each time. Elsewhere it grows through realloc, which the C library usually
  // serves by remapping as well. A large block is given back on a thread of its own: unmapping
  // hundreds of megabytes takes the kernel a good part of a second.
  class TValues {
   public:
    static constexpr std::size_t kMapFrom = std::size_t{1} << 20;  // 8 MB
    explicit TValues(std::size_t most) : most_(most) {}
    TValues(const TValues&) = delete;
    TValues& operator=(const TValues&) = delete;
    ~TValues() { release(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t most() const { return most_; }  // the series' capacity
    double operator[](std::size_t index) const { return data_[index]; }
    operator std::span<const double>() const { return {data_, size_}; }
    // Makes room for count values in all, at most most(). Throws std::bad_alloc, leaving the
    // values as they are.
    void reserve(std::size_t count);
    // Needs the room reserved.
    void append(std::span<const double> values);
    void release();

   private:
    const std::size_t most_;
    double* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t mappedBytes_ = 0;  // nonzero: data_ is mapped (Linux), this long
  };

  void signalChange();

  bool changeSignalled_ = false;  // changed() sent, the event loop has not run since
  TValues values_;
  chart::TSeriesSummary summary_;
  QColor color_ = Qt::red;
  std::string valuePattern_ = "#,##0.###";
};
