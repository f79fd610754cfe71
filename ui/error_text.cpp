#include "ui/error_text.h"

#include <QAbstractTextDocumentLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopDirectionalIsolate(0x2069);

// Where a message quotes a field's text: text::ConvertError writes "'<text>' is not a valid …",
// the text as typed (quotes included). The start and end of <text>, or nothing.
std::optional<std::pair<qsizetype, qsizetype>> QuotedFieldText(const QString& message) {
  const qsizetype end = message.lastIndexOf(QStringLiteral("' is not a valid "));
  if (!message.startsWith(QLatin1Char('\'')) || end < 1) return std::nullopt;
  return std::pair{qsizetype{1}, end};
}

// Where the document starts a new paragraph (a block, with a bidirectional paragraph of its
// own), and the other paragraph separators of the bidirectional algorithm.
bool EndsParagraph(QChar c) {
  return c.direction() == QChar::DirB || c == QChar(0x2029) || c == QChar(0xFDD0) ||
         c == QChar(0xFDD1);
}

// The marks around one paragraph's part of a field's text: a first strong isolate, so the part
// reads in the direction of its own first strong letter, as the field shows it; one more for
// each pop directional isolate in the part that closes none of the part's own isolates (it
// closes one of these instead of the enclosing one); and at the end a pop for each isolate the
// part leaves open and one for the enclosing isolate. A pop closes every embedding and override
// begun since its isolate, so nothing the part begins reaches past it.
std::pair<QString, QString> IsolatingMarks(QStringView part) {
  int open = 0, unmatched = 0;
  for (const QChar c : part) {
    switch (c.direction()) {
      case QChar::DirLRI:
      case QChar::DirRLI:
      case QChar::DirFSI:
        ++open;
        break;
      case QChar::DirPDI:
        open > 0 ? --open : ++unmatched;
        break;
      default:
        break;
    }
  }
  return {QString(1 + unmatched, kFirstStrongIsolate), QString(1 + open, kPopDirectionalIsolate)};
}

// The message's text, its quoted field text drawn isolated. Knows where it added the marks,
// and leaves them out of what it hands over (copy, drag, the mouse selection).
class TErrorText : public QTextEdit {
 public:
  TErrorText(const QString& message, QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("ErrorText"));
    setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    const auto field = QuotedFieldText(message);
    if (!field) {
      cursor.insertText(message);
      return;
    }
    const auto [start, end] = *field;
    cursor.insertText(message.left(start));
    for (qsizetype from = start; from < end;) {
      qsizetype to = from;
      while (to < end && !EndsParagraph(message[to])) ++to;
      if (to > from) {
        const auto [opening, closing] = IsolatingMarks(QStringView(message).sliced(from, to - from));
        insertMarks(cursor, opening);
        cursor.insertText(message.sliced(from, to - from));
        insertMarks(cursor, closing);
      }
      if (to < end) cursor.insertText(message.sliced(to, 1));  // the paragraph's end
      from = to + 1;
    }
    cursor.insertText(message.sliced(end));
  }

 protected:
  QMimeData* createMimeDataFromSelection() const override {
    const QTextCursor selection = textCursor();
    int start = selection.selectionStart(), end = selection.selectionEnd();
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    for (auto mark = marks_.rbegin(); mark != marks_.rend(); ++mark) {  // the last first
      QTextCursor cursor(copy.get());
      cursor.setPosition(*mark);
      cursor.setPosition(*mark + 1, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      if (*mark < start) --start;
      if (*mark < end) --end;
    }
    QTextCursor part(copy.get());
    part.setPosition(start);
    part.setPosition(end, QTextCursor::KeepAnchor);
    const QTextDocumentFragment fragment(part);
    auto* data = new QMimeData;
    data->setHtml(fragment.toHtml());
    data->setText(fragment.toPlainText());
    return data;
  }

 private:
  void insertMarks(QTextCursor& cursor, const QString& marks) {
    for (const QChar mark : marks) {
      marks_.push_back(cursor.position());
      cursor.insertText(QString(mark));
    }
  }

  std::vector<int> marks_;  // document positions, ascending
};

// How wide a QMessageBox lets itself become on a screen this wide: all of it up to 1,024
// pixels, else 480 pixels less, and never more than 1,000 (QMessageBoxPrivate::updateSize).
// It squeezes a layout that needs more, and its text would then run under its right edge.
int MessageBoxWidthLimit(int screenWidth) {
  return screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
}

}  // namespace

void LayOutErrorText(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!label || !grid || grid->indexOf(label) < 0) return;
  int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);

  // A QLabel reads plain text in the direction of its first strong letter; a document can be
  // told the direction.
  auto* text = new TErrorText(box.text(), &box);
  // The edit's own cursor went along with the text as it was written in, to its end, and an
  // edit scrolls to its cursor when first shown: back to the start, so the box opens at the
  // top, the first line whole.
  text->moveCursor(QTextCursor::Start);
  text->setReadOnly(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setFrameShape(QFrame::NoFrame);
  text->viewport()->setAutoFillBackground(false);  // the box's own background, as a label
  text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text->setLineWrapMode(QTextEdit::WidgetWidth);
  text->setFont(label->font());
  QTextDocument* document = text->document();
  document->setDocumentMargin(0);
  QTextOption option = document->defaultTextOption();
  option.setTextDirection(Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document->setDefaultTextOption(option);
  text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

  grid->removeWidget(label);
  label->hide();
  grid->addWidget(text, row, column, rowSpan, columnSpan);

  // The room: two thirds of the screen, no wider than the box lets itself become, less what
  // the icon and the margins take beside the text and the button row below it, measured with
  // the text one pixel high and as wide as it will be at least (narrower, the button row could
  // be the wider one).
  const QScreen* screen = box.parentWidget() ? box.parentWidget()->screen() : box.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const int lineHeight = text->fontMetrics().height();
  text->setFixedSize(10 * lineHeight, 1);
  grid->invalidate();
  const QSize besides = grid->totalMinimumSize() - text->size();
  const int boxWidth = std::min(available.width() * 2 / 3, MessageBoxWidthLimit(available.width()));
  const int maxWidth = std::max(10 * lineHeight, boxWidth - besides.width());
  const int maxHeight = std::max(3 * lineHeight, available.height() * 2 / 3 - besides.height());

  // As wide as the longest line, up to the room; as tall as the lines at that width.
  int natural = 0;
  for (const QString& line : box.text().split(QLatin1Char('\n')))
    natural = std::max(natural, text->fontMetrics().horizontalAdvance(line));
  const int width = std::clamp(natural + 2, 1, maxWidth);
  // Measured on a copy: the edit lays its own document out for its current size.
  const std::unique_ptr<QTextDocument> probe(document->clone());
  probe->setTextWidth(width);
  int height = static_cast<int>(std::ceil(probe->size().height()));
  if (height > maxHeight) {
    // Scrolling: the scroll bar takes its share of the width, and the lines wrap before it.
    height = maxHeight;
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  text->setFixedSize(width, height);
  // The button keeps the keyboard: Enter and Space answer the box at once; Tab reaches the text.
  if (auto* ok = qobject_cast<QPushButton*>(box.button(QMessageBox::Ok))) {
    box.setDefaultButton(ok);
    ok->setFocus();
  }
}
