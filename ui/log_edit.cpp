#include "ui/log_edit.h"

#include <QMimeData>
#include <QTextCursor>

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
  if (start != cachedStart_ || end != cachedEnd_) {
    cachedText_ = QByteArray();
    // The document copies the selected characters straight from its buffer; lines end in a
    // paragraph separator there.
    cachedText_ = PlainText(cursor.selectedText()).toUtf8();
    cachedStart_ = start;
    cachedEnd_ = end;
  }
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/plain;charset=utf-8"), cachedText_);
  data->setData(QStringLiteral("text/plain"), cachedText_);
  return data;
}
