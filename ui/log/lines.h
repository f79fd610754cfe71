// The log's lines as a user meets them. The log keeps many lines in one text block, separated
// by line separators (U+2028), where Qt's edit field acts on blocks; TLogLines makes it act on
// lines (text between block boundaries and line separators) the way it acts on blocks, so that
// each log line behaves as if it were a block of its own:
// - a triple click selects the line under the pointer with its line break, as Qt selects a block
//   with its paragraph break; dragging, or Shift+clicking, after it extends the selection by
//   whole lines; the release offers the selection as the X11 primary selection, as it always
//   does;
// - a double click on an empty line places the cursor and selects nothing (Qt would select the
//   last word of the line before);
// - word moves and word deletions (Ctrl+Left, Ctrl+Right, with Shift, Ctrl+Backspace,
//   Ctrl+Delete) stop at a line break as they stop at a block boundary: one step from a line's
//   start goes to the end of the line before, one step from its end to the start of the next;
// - the X11 key for deleting to the end of the line (Ctrl+K) stops at the line's end.
// For the rest Qt already acts on lines: Home, End, Up, Down, PageUp, PageDown (with Shift, and
// the view they scroll), Select All. Ctrl+Up, Ctrl+Down and the X11 key for deleting the whole
// line (Ctrl+U) do nothing in a QPlainTextEdit on Linux, for blocks as for lines.
// The document changes only through the edit's own key handling (a deletion goes in as the
// Delete key on a selection), so whatever the edit does before a key changes its text still
// happens.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <optional>
#include <QPoint>
#include <QTextCursor>

class QKeyEvent;
class QMouseEvent;
class QPlainTextEdit;
class QTextDocument;

// A line of a document: from start to end, its line break not included.
struct TTextLine {
  int start = 0;
  int end = 0;
};

// The line that holds position (a position just before a line break belongs to the line the
// break ends).
TTextLine LineAt(const QTextDocument& document, int position);

// The position after the line break that ends the line ending at end; end itself for the
// document's last line.
int AfterLineBreak(const QTextDocument& document, int end);

// A place the user holds in the log: a caret (anchor == position) or a selection.
struct THeldRange {
  int anchor = 0;
  int position = 0;
  bool operator==(const THeldRange&) const = default;
};

// Where a place the user held belongs once the run's fill put `added` characters in at `at`:
// the fill never moves it. Before `at` it stays; after `at` it moves on with the text it is in.
// At `at` itself a caret and a selection's end stay before the new lines (what the user held
// ends there); a selection's start moves on with the text it starts, which follows the new
// lines. A plain cursor moves on with every insertion at its place: the user would hold lines
// that were never theirs.
THeldRange KeptAcrossRunText(THeldRange held, int at, int added);

class TLogLines : public QObject {
 public:
  // Watches edit and its viewport from now on; edit owns it.
  explicit TLogLines(QPlainTextEdit* edit);

  // What a triple click or a double click took, which a drag or a Shift+click after it extends
  // from: the line, or the word.
  struct THeld {
    std::optional<THeldRange> line;
    std::optional<THeldRange> word;
  };
  THeld held() const;
  // Puts them back where they belong after the fill wrote (see KeptAcrossRunText).
  void keepHeld(const THeld& before, int at, int added);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool doubleClick(QMouseEvent* event);
  // Puts right what Qt's extension from a double-clicked word did where the fill carried that
  // word's end on (Qt keeps its own copy of the word, which the fill moves).
  void keepWordEnd();
  bool wordCarried() const;
  bool press(QMouseEvent* event);
  bool move(QMouseEvent* event);
  bool key(QKeyEvent* event);
  // Hands event on to Qt's own handling now, so that its result can be put right after.
  void forward(QObject* target, QEvent* event);
  // The selection by whole lines, from the triple-clicked line to the line at the pointer.
  void extendToPointer();
  void setCursor(const QTextCursor& cursor);
  // Offers the selection as the X11 primary selection, as Qt does after a selecting key or
  // drag.
  void offerPrimary() const;

  QPlainTextEdit* edit_;
  QWidget* viewport_;  // the edit's, as when this was made
  // The last double click: when and where on the viewport. A press near it soon after is a
  // triple click, by the rule Qt applies.
  QElapsedTimer sinceDoubleClick_;
  QPoint doubleClickPoint_;
  // The triple-clicked line with its break, while the selection extends by lines (until a
  // click that is neither a triple click, nor with Shift, nor on the selection, as in Qt).
  QTextCursor clickedLine_;
  // The double-clicked word as Qt holds it (a cursor the fill moves as it moves Qt's own), and
  // as the user took it, while a Shift+click or a drag may extend from it.
  QTextCursor qtWord_;
  THeldRange word_;
  // The left button is down after a triple click or a Shift+click in line mode.
  bool extending_ = false;
  QPoint pointer_;  // where it is on the viewport
  bool forwarding_ = false;
  bool adjusting_ = false;
};
