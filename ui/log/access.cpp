/*
 * Gives a plain-text edit marked as the log its own accessibility interface, so screen readers can
 * read, select, navigate and edit its text. MarkAsLog attaches a TLogMark child holding a callback
 * and, once per process, installs a factory that builds TLogAccessible only for edits carrying
 * that mark. TLogAccessible answers Qt's text and editable-text queries from the edit's document.
 * It clamps every offset to 0 … characterCount() and cuts paragraph units down to the line LineAt
 * finds. Every change made through it first calls the mark's callback with the position and the
 * number of characters removed.
 */
#include "ui/log/access.h"

#include "ui/log/lines.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

// Marks an edit as the log and holds what runs before the interface changes its text. A child
// of the edit, it goes with it.
class TLogMark : public QObject {
 public:
  // Parented to the edit, so it is deleted with it.
  TLogMark(QPlainTextEdit& edit, TBeforeLogEdit before)
      : QObject(&edit), beforeEdit(std::move(before)) {}
  TBeforeLogEdit beforeEdit;
};

// Only direct children are searched; the first mark found wins, and null means the edit is not a
// log.
TLogMark* MarkOf(const QObject& edit) {
  for (QObject* child : edit.children())
    if (auto* mark = dynamic_cast<TLogMark*>(child)) return mark;
  return nullptr;
}

// Returning null lets Qt build its usual interface for every other object; the class name is not
// looked at.
QAccessibleInterface* LogAccessible(const QString&, QObject* object) {
  auto* edit = qobject_cast<QPlainTextEdit*>(object);
  return edit && MarkOf(*edit) ? new TLogAccessible(edit) : nullptr;
}

// Alpha is dropped: opaque red gives "rgb(255,0,0)".
QString Rgb(const QColor& color) {
  return QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

}  // namespace

QString PlainText(QString text) {
  for (QChar& c : text) {
    switch (c.unicode()) {
      case 0xfdd0:  // frame start and end marks
      case 0xfdd1:
      case QChar::ParagraphSeparator:
      case QChar::LineSeparator:
        c = u'\n';
        break;
      case QChar::Nbsp:
        c = u' ';
        break;
      default:
        break;
    }
  }
  return text;
}

void InstallLogAccessibility() {
  // A function-local static runs its initializer once, so marking many edits installs the factory
  // only once.
  static const bool installed = [] {
    QAccessible::installFactory(LogAccessible);
    return true;
  }();
  Q_UNUSED(installed);
}

void MarkAsLog(QPlainTextEdit& edit, TBeforeLogEdit beforeEdit) {
  InstallLogAccessibility();
  // Marking the same edit again replaces the callback instead of adding a second mark.
  if (TLogMark* mark = MarkOf(edit))
    mark->beforeEdit = std::move(beforeEdit);
  else
    new TLogMark(edit, std::move(beforeEdit));
  // Qt keeps the interface it made for an object; one made before the mark (showing the edit
  // makes one) goes, so that the next query makes ours.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&edit);
  // Our own interface is kept; deleting it would only make another.
  if (made && !dynamic_cast<TLogAccessible*>(made))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

TLogAccessible::TLogAccessible(QPlainTextEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

QPlainTextEdit* TLogAccessible::edit() const {
  return static_cast<QPlainTextEdit*>(object());
}

// The text and editable-text interfaces are this object itself; every other type goes to the base
// class.
void* TLogAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface)
    return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TLogAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.selectableText = true;
  state.multiLine = true;
  // Exactly one of readOnly and editable is set, following the edit.
  if (edit()->isReadOnly())
    state.readOnly = true;
  else
    state.editable = true;
  return state;
}

QString TLogAccessible::text(QAccessible::Text kind) const {
  return kind == QAccessible::Value ? edit()->toPlainText() : QAccessibleWidget::text(kind);
}

void TLogAccessible::setText(QAccessible::Text kind, const QString& text) {
  if (kind != QAccessible::Value) {
    QAccessibleWidget::setText(kind, text);
    return;
  }
  if (edit()->isReadOnly()) return;
  // Position 0 with −1 removed, because setPlainText replaces the whole text.
  beforeEdit(0, -1);
  edit()->setPlainText(text);
}

// The edit has at most one selection, index 0; any other index reports the empty range 0–0.
void TLogAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  const QTextCursor cursor = edit()->textCursor();
  if (selectionIndex != 0 || !cursor.hasSelection()) return;
  *startOffset = cursor.selectionStart();
  *endOffset = cursor.selectionEnd();
}

int TLogAccessible::selectionCount() const {
  return edit()->textCursor().hasSelection() ? 1 : 0;
}

// With a single selection, adding one replaces the current one.
void TLogAccessible::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

void TLogAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex != 0) return;
  QTextCursor cursor = edit()->textCursor();
  cursor.clearSelection();
  edit()->setTextCursor(cursor);
}

void TLogAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  QTextCursor cursor = edit()->textCursor();
  // The anchor goes to startOffset and the position to endOffset, so offsets given in reverse make
  // a backward selection.
  cursor.setPosition(clamped(startOffset));
  cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
  edit()->setTextCursor(cursor);
}

int TLogAccessible::cursorPosition() const {
  return edit()->textCursor().position();
}

void TLogAccessible::setCursorPosition(int position) {
  QTextCursor cursor = edit()->textCursor();
  cursor.setPosition(clamped(position));
  edit()->setTextCursor(cursor);
}

QString TLogAccessible::text(int startOffset, int endOffset) const {
  QTextCursor cursor(edit()->document());
  cursor.setPosition(clamped(startOffset));
  // An end of −1 means to the end: with 10 characters, text(3, −1) returns offsets 3 … 10.
  cursor.setPosition(endOffset < 0 ? characterCount() : clamped(endOffset),
                     QTextCursor::KeepAnchor);
  return PlainText(cursor.selectedText());
}

std::pair<int, int> TLogAccessible::unitAt(int offset,
                                           QAccessible::TextBoundaryType boundaryType) const {
  QTextCursor cursor(edit()->document());
  cursor.setPosition(clamped(offset));
  // Qt's helper measures words, sentences and lines within the block; only character and
  // no-boundary units are returned unchanged.
  const std::pair<int, int> unit = QAccessible::qAccessibleTextBoundaryHelper(cursor, boundaryType);
  if (boundaryType == QAccessible::CharBoundary || boundaryType == QAccessible::NoBoundary)
    return unit;
  // A paragraph, Qt's block, comes down to the line.
  const TTextLine line = LineAt(*edit()->document(), cursor.position());
  return {std::clamp(unit.first, line.start, line.end),
          std::clamp(unit.second, line.start, line.end)};
}

// Writes the unit's bounds to the out-parameters and returns its text.
QString TLogAccessible::textOf(std::pair<int, int> unit, int* startOffset, int* endOffset) const {
  *startOffset = unit.first;
  *endOffset = unit.second;
  return text(unit.first, unit.second);
}

QString TLogAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
  // One before the unit's start lies in the previous unit: if the unit at 7 is [5, 9), the unit at
  // 4 is returned.
  const int before = unitAt(offset, boundaryType).first - 1;
  // Before the first unit Qt gives the first unit itself.
  return textOf(unitAt(before < 0 ? offset : before, boundaryType), startOffset, endOffset);
}

QString TLogAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const {
  // As in Qt: the unit that holds the end of the unit at offset.
  return textOf(unitAt(unitAt(offset, boundaryType).second, boundaryType), startOffset, endOffset);
}

QString TLogAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                     int* startOffset, int* endOffset) const {
  return textOf(unitAt(offset, boundaryType), startOffset, endOffset);
}

int TLogAccessible::characterCount() const {
  // An empty document counts 1, so this gives 0.
  return edit()->document()->characterCount() - 1;  // the last paragraph's separator is no text
}

int TLogAccessible::clamped(int offset) const {
  return std::clamp(offset, 0, characterCount());
}

QRect TLogAccessible::characterRect(int offset) const {
  // Offsets at or past the end have no character and get an empty rectangle.
  if (offset < 0 || offset >= characterCount()) return {};
  QTextCursor cursor(edit()->document());
  cursor.setPosition(offset);
  const QRect caret = edit()->cursorRect(cursor);  // the line's height, on the viewport
  // The format of the character itself, which a cursor after it reports.
  if (offset + 1 < cursor.block().position() + cursor.block().length())
    cursor.setPosition(offset + 1);
  // The caret gives the left edge and height; the width comes from the character's own font.
  const int width =
      QFontMetrics(cursor.charFormat().font()).horizontalAdvance(text(offset, offset + 1));
  return {edit()->viewport()->mapToGlobal(caret.topLeft()), QSize(width, caret.height())};
}

int TLogAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint at = edit()->viewport()->mapFromGlobal(point);
  // −1 means the point is outside the text area.
  if (!edit()->viewport()->rect().contains(at)) return -1;
  return edit()->cursorForPosition(at).position();
}

void TLogAccessible::scrollToSubstring(int startIndex, int /*endIndex*/) {
  QTextCursor cursor(edit()->document());
  cursor.setPosition(clamped(startIndex));
  // Already visible: nothing scrolls; endIndex is not used.
  if (edit()->viewport()->rect().contains(edit()->cursorRect(cursor))) return;
  // The edit scrolls by visual lines: the range's first line goes to the top.
  const QTextBlock block = cursor.block();
  // Forces the block's layout, so that lineCount and lineForTextPosition see real lines.
  edit()->document()->documentLayout()->blockBoundingRect(block);  // lays the block out
  int line = block.firstLineNumber();
  if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0)
    line += layout->lineForTextPosition(cursor.position() - block.position()).lineNumber();
  // A block whose first line is 40, with the offset on its third line (lineNumber 2), scrolls to
  // 42.
  edit()->verticalScrollBar()->setValue(line);
}

QString TLogAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // IAccessible2 asks with -2 for the cursor and -1 for the end.
  if (offset == -2) offset = cursorPosition();
  const int count = characterCount();
  // With 10 characters, offsets −1 and 10 both become 9; in an empty document −1 stays below 0, so
  // the bounds are set to −1 and the result is empty.
  if (offset == -1 || offset == count) offset = count - 1;
  if (offset < 0 || offset > count) {
    *startOffset = *endOffset = -1;
    return {};
  }
  const QTextDocument& document = *edit()->document();
  const TTextLine line = LineAt(document, offset);
  const QTextBlock block = document.findBlock(offset);
  QTextCharFormat format = block.charFormat();
  // The line break is reported as a one-character range of its own.
  if (offset == line.end) {  // the line break, as Qt reports a block's end
    *startOffset = line.end;
    *endOffset = line.end + 1;
  } else {
    // The fragment holding the offset gives the format, and its range is clipped to the line.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.contains(offset)) continue;
      format = fragment.charFormat();
      *startOffset = std::max(fragment.position(), line.start);
      *endOffset = std::min(fragment.position() + fragment.length(), line.end);
      break;
    }
  }

  // Qt's keys and order.
  const QFont font = format.font();
  QString attributes;
  const auto add = [&attributes](const char* key, const QString& value) {
    attributes += QLatin1String(key) + u':' + value + u';';
  };
  QString family = font.families().value(0);
  if (!family.isEmpty()) {
    // Backslash is escaped first, so the backslashes added later are not escaped again: a;b
    // becomes a\;b.
    for (const char* special : {"\\", ":", ",", "=", ";", "\""})
      family.replace(QLatin1String(special), u'\\' + QLatin1String(special));
    add("font-family", u'"' + family + u'"');
  }
  if (const int size = int(font.pointSize())) add("font-size", QStringLiteral("%1pt").arg(size));
  // Any weight above Normal is reported as bold.
  add("font-weight",
      font.weight() > QFont::Normal ? QStringLiteral("bold") : QStringLiteral("normal"));
  add("font-style", font.style() == QFont::StyleItalic    ? QStringLiteral("italic")
                    : font.style() == QFont::StyleOblique ? QStringLiteral("oblique")
                                                          : QStringLiteral("normal"));
  if (format.underlineStyle() != QTextCharFormat::NoUnderline || font.underline()) {
    add("text-underline-style", QStringLiteral("solid"));
    add("text-underline-type", QStringLiteral("single"));
  }
  if (block.textDirection() == Qt::RightToLeft) add("writing-mode", QStringLiteral("rl"));
  const QTextCharFormat::VerticalAlignment position = format.verticalAlignment();
  add("text-position", position == QTextCharFormat::AlignSubScript ? QStringLiteral("sub")
                       : position == QTextCharFormat::AlignSuperScript
                           ? QStringLiteral("super")
                           : QStringLiteral("baseline"));
  // Only solid brushes give a colour; gradients and textures are left out.
  if (format.background().style() == Qt::SolidPattern)
    add("background-color", Rgb(format.background().color()));
  if (format.foreground().style() == Qt::SolidPattern)
    add("color", Rgb(format.foreground().color()));
  // Only the horizontal flags are compared, so a combination that matches none of the four single
  // values adds no text-align key.
  switch (block.blockFormat().alignment() &
          (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) {
    case Qt::AlignLeft:
      add("text-align", QStringLiteral("left"));
      break;
    case Qt::AlignRight:
      add("text-align", QStringLiteral("right"));
      break;
    case Qt::AlignHCenter:
      add("text-align", QStringLiteral("center"));
      break;
    case Qt::AlignJustify:
      add("text-align", QStringLiteral("justify"));
      break;
    default:
      break;
  }
  return attributes;
}

void TLogAccessible::deleteText(int startOffset, int endOffset) {
  if (edit()->isReadOnly()) return;
  QTextCursor cursor = edit()->textCursor();
  cursor.setPosition(clamped(startOffset));
  cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
  // The cursor puts the selection in order, so delete(8, 3) reports position 3 with 5 removed, and
  // the callback runs before the text changes.
  beforeEdit(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
  cursor.removeSelectedText();
}

void TLogAccessible::insertText(int offset, const QString& text) {
  if (edit()->isReadOnly()) return;
  QTextCursor cursor = edit()->textCursor();
  cursor.setPosition(clamped(offset));
  // Inserting removes nothing, so the callback gets 0.
  beforeEdit(cursor.position(), 0);
  cursor.insertText(text);
}

void TLogAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  if (edit()->isReadOnly()) return;
  QTextCursor cursor = edit()->textCursor();
  cursor.setPosition(clamped(startOffset));
  cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
  // One callback covers both the removal and the insertion.
  beforeEdit(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
  cursor.removeSelectedText();
  cursor.insertText(text);
}

void TLogAccessible::beforeEdit(int position, int removed) const {
  // The mark is looked up on each call, so a callback replaced by MarkAsLog takes effect at once;
  // an empty callback is skipped.
  if (const TLogMark* mark = MarkOf(*edit()); mark && mark->beforeEdit)
    mark->beforeEdit(position, removed);
}
