// The run log's edit field: a QPlainTextEdit that empties at once and whose copies cost nothing
// until someone pastes them.
//
// Copies. Selecting (which X11 offers as the primary selection at once) and copying hand over a
// TLogCopy: plain text only, written from the document a piece at a time when a client asks for
// it, not before. A copy keeps the text it was made of: it follows text inserted or removed outside
// its range, is written out before the fill or a key, input-method, drop or context-menu edit can
// change the document, and keeps an emptied document alive for as long as it is held.
// (An edit that reaches the document by none of these paths, such as an accessibility tool
// writing into a copied range before the copy is pasted, makes the copy give the range's new
// text.)
//
// Emptying. clearAtOnce() puts a fresh document in place of the old one; the old one, a
// million lines perhaps, is freed on a thread of its own once nothing holds it (a copy, or the
// fill until its cursor into it is gone).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>

#include <memory>
#include <optional>

class QTextDocument;

// The text of a range of a log document, written as "text/plain" in UTF-8 (lines joined by
// line breaks, as toPlainText() writes them) when first asked for.
class TLogCopy : public QMimeData {
 public:
  TLogCopy(std::shared_ptr<QTextDocument> document, int start, int end);

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

  // Writes the text now, unless it is written already; the copy then no longer reads the
  // document.
  void settle();
  // Whether removing removed characters at position, or inserting there, would change the text
  // of a copy not yet written.
  bool reachedBy(int position, int removed) const;
  // Whether the text is written.
  bool settled() const { return text_.has_value(); }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  void follow(int position, int removed, int added);

  std::shared_ptr<QTextDocument> document_;
  int start_;
  int end_;
  mutable std::optional<QByteArray> text_;
};

// The characters from start to end of the document as plain UTF-8: lines joined by '\n', a
// no-break space as a space, as QTextDocument::toPlainText() gives them.
QByteArray PlainUtf8(const QTextDocument& document, int start, int end);

// Returns once every document let go so far is freed.
void WaitForFreedDocuments();

// Adds no properties or signals, so it stays a QPlainTextEdit to the meta-object system.
class TLogEdit : public QPlainTextEdit {
 public:
  explicit TLogEdit(QWidget* parent);
  ~TLogEdit() override;

  // Empties the log at once: a fresh document with the old one's settings takes its place.
  void clearAtOnce();
  // Gives the edit field, and the area the text is laid out in, their size now rather than when
  // they are first shown (which would lay out every line again). Lines written before the log's
  // tab is first shown are then laid out once, at the width they are shown at.
  void settleSize();
  // An empty document with the shown one's settings, for a log built elsewhere.
  std::shared_ptr<QTextDocument> newDocument() const;
  // Shows a document made by newDocument() in place of the shown one, as it is: its text, its
  // settings and its layout.
  void adopt(std::shared_ptr<QTextDocument> document);
  // The document shown; whoever holds it keeps it from being freed (before cursors into it go).
  const std::shared_ptr<QTextDocument>& sharedDocument() const { return document_; }
  // Writes out every copy whose range the change of removed characters at position, or an
  // insertion there, would reach; before the whole document for removed < 0.
  void settleCopies(int position, int removed);

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void install(std::shared_ptr<QTextDocument> document);

  std::shared_ptr<QTextDocument> document_;
  // The copies handed out that may not have written their text yet.
  mutable QList<QPointer<TLogCopy>> copies_;
};
