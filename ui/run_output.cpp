#include "ui/run_output.h"

#include "text/number_text.h"
#include "ui/chart.h"

#include <QPlainTextEdit>

TRunOutput::TRunOutput(const TTargets& targets) : targets_(targets) {
  targets_.log.clear();
  targets_.fSeries.clear();
  targets_.x2Series.clear();
  targets_.x1Series.clear();
  moves_.reserve(kChunk);
}

std::string TRunOutput::LogLine(const engine::TAcceptedMove& move, char32_t decimalSeparator) {
  std::string line = "X1 :";
  line += text::RealToText(move.X1, decimalSeparator);
  line += "    X2 :";
  line += text::RealToText(move.X2, decimalSeparator);
  line += "    f(X,Y) :";
  line += text::RealToText(move.F, decimalSeparator);
  return line;
}

void TRunOutput::flush() {
  if (moves_.empty()) return;
  column_.resize(moves_.size());
  const auto toSeries = [&](TLineSeries& series, double engine::TAcceptedMove::*coordinate) {
    for (std::size_t i = 0; i < moves_.size(); ++i) column_[i] = moves_[i].*coordinate;
    series.append(column_);
  };
  toSeries(targets_.fSeries, &engine::TAcceptedMove::F);
  toSeries(targets_.x1Series, &engine::TAcceptedMove::X1);
  toSeries(targets_.x2Series, &engine::TAcceptedMove::X2);

  lines_.clear();
  for (const engine::TAcceptedMove& move : moves_) {
    if (lineCount_ == kLogCapacity) break;
    if (lineCount_++ > 0) lines_ += '\n';
    lines_ += LogLine(move, targets_.decimalSeparator);
  }
  text_ += QString::fromUtf8(lines_);
  moves_.clear();
}

void TRunOutput::finish() {
  flush();
  // One insertion of the whole text: the document splits it into its lines far faster than
  // line-by-line appends would.
  if (!text_.isEmpty()) targets_.log.setPlainText(text_);
  text_ = QString();
}
