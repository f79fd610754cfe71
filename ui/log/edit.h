// The run log's edit field: a QPlainTextEdit that empties at once, whose copies are made
// without holding the window, and whose lines read as lines wherever the run put several in one
// block (see TLogFill): selecting by the line and moving by the word stop at line breaks
// (TLogLines), and assistive technology reads them as line breaks (access.h).
//
// Copies. Selecting (which X11 offers as the primary selection at once) and copying hand over a
// TLogCopy, whose text is made from then on, a slice at a time (see copy.h). Before any edit
// reaches the document (keys, input methods, drops, the context menu, assistive technology) and
// before the fill writes, the copies still reading it finish reading, so a copy keeps the text it
// was made of.
//
// What the user holds. The run's fill writes through writeRunText(), which leaves the user's
// caret, selection, triple-clicked line and composition (an input method's preedit) where the
// user put them (see KeptAcrossRunText): a selection made of the last lines while the log fills
// covers just those lines, however many lines follow. Select All covers the log as it is when
// pressed. While the left button is held on the text (a selection or a drag being made) the
// fill waits, so that Qt's own state of the gesture (the word a double click took) never meets
// new lines.
//
// Drops go in as a paste does, and as one step of undo with the removal of a moved selection;
// Qt's own drop asks for the layout of a block inside its edit block, before the block is laid
// out anew, and crashes on a block of several lines taller than the view. Input methods get the
// text around the cursor by lines, as assistive technology does.
//
// Emptying. clearAtOnce() puts a fresh document in place of the old one; the old one, a
// million lines perhaps, is freed on a thread of its own once nothing holds it (a copy still
// reading it).
#pragma once

#include <QPlainTextEdit>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QTextDocument;
class TCopyText;
class TLogLines;

// Returns once every document let go so far is freed.
void WaitForFreedDocuments();

// Adds no properties or signals, so it stays a QPlainTextEdit to the meta-object system.
class TLogEdit : public QPlainTextEdit {
 public:
  // The longest the copies read at a stretch between the window's other work.
  static constexpr std::chrono::milliseconds kCopySlice{8};

  explicit TLogEdit(QWidget* parent);
  ~TLogEdit() override;

  // Empties the log at once: a fresh document with the old one's settings takes its place.
  void clearAtOnce();
  // Gives the edit field, and the area the text is laid out in, their size now rather than when
  // they are first shown (which would lay out every line again). Lines written before the log's
  // tab is first shown are then laid out once, at the width they are shown at.
  void settleSize();
  // Lets the copies being made read the document for up to budget; true once none is left
  // reading it, so that it may change.
  bool readCopies(std::chrono::nanoseconds budget);

  // Writes the run's text at position at of the document, in one edit block that lays nothing
  // out, and returns the position after it. What the user holds stays where it was.
  int writeRunText(int at, const QString& text);
  // Whether the left button is held on the text: a selection or a drag is being made.
  bool holdsPointer() const;

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void install(std::shared_ptr<QTextDocument> document);

  TLogLines* lines_;
  std::shared_ptr<QTextDocument> document_;
  bool leftButtonDown_ = false;
  // Changes of the shown document so far: copies of one range of an unchanged document share
  // their text.
  unsigned long changes_ = 0;
  // The texts of the copies handed out that may still be reading a document.
  mutable std::vector<std::weak_ptr<TCopyText>> reading_;
  mutable std::weak_ptr<TCopyText> lastCopy_;
  mutable QTimer copySlices_;
};
