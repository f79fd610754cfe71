// A copy of a range of the log: what a selection (the X11 primary selection) or Ctrl+C hands
// over, as plain text in UTF-8, lines joined by line breaks as QTextDocument::toPlainText()
// joins them (the line separators between the run's lines included).
//
// The text is made from the moment the copy is made, so that a program that pastes it finds it
// ready and the window does not wait: the window's thread reads the document's blocks straight
// into UTF-8 a slice at a time between its other work (TLogEdit drives the slices; a million
// lines take about a third of a second in all). The document may change only once the range is
// read: TLogEdit reads what is left before any edit reaches it, and the fill before it writes. A
// copy therefore keeps the text it was made of. Where an edit waits for a long copy, what is
// left is read in two halves at once, the second on a thread of its own (the document does not
// change meanwhile), which halves the wait on two cores; the halves join when the text is first
// asked for. Copies of the same range of an unchanged document share one text.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QStringEncoder>

#include <chrono>
#include <memory>
#include <vector>

class QTextDocument;

// The making of one copy's text, shared by the copies made of the same range.
class TCopyText {
 public:
  // The range start … end of document, whose change count (see TLogEdit) is changes. The
  // document is held until the range is read.
  TCopyText(std::shared_ptr<QTextDocument> document, int start, int end, unsigned long changes);
  ~TCopyText();
  TCopyText(const TCopyText&) = delete;
  TCopyText& operator=(const TCopyText&) = delete;

  // Window's thread: reads more of the range for up to budget (at least one piece); true once
  // the whole range is read, from when the document may change. A budget of
  // nanoseconds::max() is someone waiting for the whole text: a long range is then read in two
  // halves at once.
  bool read(std::chrono::nanoseconds budget);
  bool isRead() const { return document_ == nullptr; }
  // Whether this is the text of the range start … end of document after changes changes.
  bool copies(const QTextDocument& document, int start, int end, unsigned long changes) const;

  // The whole text (read now if it is not yet); empty if memory ran out on the way.
  QByteArray bytes();
  // Whether the text is complete.
  bool ready() const { return isRead(); }

 private:
  void readInTwo();
  void endReading(bool failed);
  void follow(int position, int removed, int added);

  std::shared_ptr<QTextDocument> document_;  // until the range is read
  const QTextDocument* const source_;
  const int start_;
  const int end_;
  const unsigned long changes_;
  int next_;    // the next character to read
  int readTo_;  // where reading ends (moves with text inserted or removed before it)
  QByteArray out_;
  QByteArray tail_;  // the second half of a text read in two, until it joins out_
  qsizetype mapped_ = 0;  // how much of out_'s memory is mapped (see Populate)
  QStringEncoder utf8_{QStringEncoder::Utf8};
  QMetaObject::Connection following_;
};

class TLogCopy : public QMimeData {
 public:
  explicit TLogCopy(std::shared_ptr<TCopyText> text);

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

  // Whether the text is complete in UTF-8 (it is then handed over at once).
  bool ready() const { return text_->ready(); }

 protected:
  // Reads what is left of the range now and waits for the rest of the text.
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  std::shared_ptr<TCopyText> text_;
};

// The characters from start to end of the document as plain UTF-8, made at once: lines joined
// by '\n', a no-break space as a space, as QTextDocument::toPlainText() gives them.
QByteArray PlainUtf8(const QTextDocument& document, int start, int end);
