#include "ui/run_output.h"

#include "text/number_text.h"
#include "ui/chart.h"

#include <QPlainTextEdit>

TRunOutput::TRunOutput(TLineSeries& fSeries, TLineSeries& x1Series, TLineSeries& x2Series,
                       QPlainTextEdit& log, char32_t decimalSeparator)
    : fSeries_(fSeries),
      x1Series_(x1Series),
      x2Series_(x2Series),
      log_(log),
      separator_(decimalSeparator) {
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
  toSeries(fSeries_, &engine::TAcceptedMove::F);
  toSeries(x1Series_, &engine::TAcceptedMove::X1);
  toSeries(x2Series_, &engine::TAcceptedMove::X2);

  lines_.clear();
  for (const engine::TAcceptedMove& move : moves_) {
    if (lineCount_ == kLogCapacity) break;
    if (lineCount_++ > 0) lines_ += '\n';
    lines_ += LogLine(move, separator_);
  }
  text_ += QString::fromUtf8(lines_);
  moves_.clear();
}

void TRunOutput::finish() {
  flush();
  // One insertion of the whole text: the document splits it into its lines far faster than
  // line-by-line appends would.
  if (!text_.isEmpty()) log_.setPlainText(text_);
  text_ = QString();
}
