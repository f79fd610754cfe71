#include "ui/log_edit.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// The characters that toPlainText() turns into plain ones; any other is written as it is.
QString PlainText(QString text) {
  for (QChar& c : text) {
    if (c == QChar::Nbsp)
      c = QLatin1Char(' ');
    else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = QLatin1Char('\n');
  }
  return text;
}

}  // namespace

TLogEdit::TLogEdit(QWidget* parent) : QPlainTextEdit(parent) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    cachedStart_ = cachedEnd_ = -1;
    cachedText_ = QByteArray();
  });
}

QMimeData* TLogEdit::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  const QTextDocument* doc = document();
  if (start != cachedStart_ || end != cachedEnd_) {
    cachedText_ = QByteArray();
    QByteArray text;
    for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
      const int from = std::max(start - block.position(), 0);
      const int to = std::min(end - block.position(), block.length() - 1);
      if (block.position() > start) text += '\n';
      if (to > from) text += PlainText(block.text().mid(from, to - from)).toUtf8();
    }
    cachedText_ = std::move(text);
    cachedStart_ = start;
    cachedEnd_ = end;
  }
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/plain;charset=utf-8"), cachedText_);
  data->setData(QStringLiteral("text/plain"), cachedText_);
  return data;
}
