// What assistive technology reads of the run log. The log keeps many lines in one text block,
// separated by line separators (U+2028); a screen reader must meet each as a line of its own.
// TLogAccessible answers as Qt's own interface for a QPlainTextEdit does (role EditableText,
// the widget's name, description and states, editable and multi-line, the same offsets), with
// two differences:
// - every text it gives is written as QTextDocument::toPlainText() writes it: line and
//   paragraph separators (and frame marks) as '\n', a no-break space as a space; each is one
//   character for one, so offsets stay those of the document;
// - a paragraph is a line, and no word, sentence or line it gives crosses a line separator,
//   as none crosses a block boundary.
// It also answers where Qt's interface for a QPlainTextEdit does not: the offset at a point,
// a character's rectangle, and scrolling a range into view. Read-only, it edits nothing.
//
// Text-change events come from Qt's text control, not from here; they carry the inserted text
// as the document holds it.
#pragma once

#include <QAccessibleWidget>

#include <functional>

class QPlainTextEdit;

// Called before the interface changes the text: `removed` characters at `position` go (0: an
// insertion there); removed < 0 when the whole text is replaced.
using TBeforeLogEdit = std::function<void(int position, int removed)>;

// Makes assistive technology read edit through TLogAccessible, from now on, and call
// beforeEdit before any change it makes to the text. Call again to change beforeEdit.
void MarkAsLog(QPlainTextEdit& edit, TBeforeLogEdit beforeEdit = {});

// Installs the factory that gives marked edits their interface (MarkAsLog calls it). Further
// calls do nothing.
void InstallLogAccessibility();

// text as QTextDocument::toPlainText() writes it, character for character.
QString PlainText(QString text);

class TLogAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
 public:
  explicit TLogAccessible(QPlainTextEdit* edit);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  QString text(QAccessible::Text kind) const override;
  void setText(QAccessible::Text kind, const QString& text) override;

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  // Font, weight, style, underline, direction, position, colours and alignment, over the run
  // of characters at offset in one format, which ends at a line break.
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

 private:
  QPlainTextEdit* edit() const;
  int clamped(int offset) const;
  // The unit of the given kind at offset, as Qt finds it, kept inside offset's line.
  std::pair<int, int> unitAt(int offset, QAccessible::TextBoundaryType boundaryType) const;
  QString textOf(std::pair<int, int> unit, int* startOffset, int* endOffset) const;
  void beforeEdit(int position, int removed) const;
};
