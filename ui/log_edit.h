// The run log's edit field: a QPlainTextEdit whose copies are plain text only, built straight
// from the selected lines. The stock copy first duplicates the selection into a rich-text
// fragment, which for a million lines takes many seconds and more memory than the log itself.
#pragma once

#include <QByteArray>
#include <QPlainTextEdit>

// Adds no properties or signals, so it stays a QPlainTextEdit to the meta-object system.
class TLogEdit : public QPlainTextEdit {
 public:
  explicit TLogEdit(QWidget* parent);

 protected:
  // "text/plain" in UTF-8: the selected lines joined by line breaks, as toPlainText() writes
  // them. Selecting all and then copying hand the clipboard the same bytes, shared.
  QMimeData* createMimeDataFromSelection() const override;

 private:
  // The last selection converted, so that a copy of the same selection reuses its bytes; let go
  // as soon as the text changes.
  mutable int cachedStart_ = -1;
  mutable int cachedEnd_ = -1;
  mutable QByteArray cachedText_;
};
