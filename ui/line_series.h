// The data of a line chart: one series of values whose X is the point index. Every change is
// signalled; the series knows nothing of the chart that shows it.
#pragma once

#include "ui/chart_summary.h"

#include <QColor>
#include <QObject>

#include <span>
#include <string>
#include <vector>

// Values are stored as doubles; a point's X is its index. A series holds at most kCapacity
// points (800 MB); values appended beyond are dropped.
class TLineSeries : public QObject {
  Q_OBJECT
  Q_PROPERTY(int count READ count)

 public:
  static constexpr int kCapacity = 100'000'000;

  explicit TLineSeries(QObject* parent = nullptr);

  int count() const;
  // The value of point index; NaN for an index outside 0 … count − 1.
  Q_INVOKABLE double value(int index) const;
  std::span<const double> values() const { return values_; }
  // The values' level-of-detail summary, always up to date.
  const chart::TSeriesSummary& summary() const { return summary_; }

  // Removes every point and gives their memory back.
  void clear();
  // Makes room for count points in all (up to kCapacity): appending up to that many allocates
  // nothing and cannot fail. Throws std::bad_alloc, leaving the points as they are.
  void reserve(std::size_t count);
  // Appends all of the values (up to kCapacity) or, when memory runs out, none of them.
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
  void signalChange();

  bool changeSignalled_ = false;  // changed() sent, the event loop has not run since
  std::vector<double> values_;
  chart::TSeriesSummary summary_;
  QColor color_ = Qt::red;
  std::string valuePattern_ = "#,##0.###";
};
