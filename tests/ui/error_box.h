// Closes the modal error box that a press of "Hesapla" may open, and remembers what it showed.
// Arm it before the press: the box's own event loop runs the check.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

struct TShownBox {
  bool shown = false;
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttonCount = 0;
  bool okButton = false;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  bool modal = false;
  Qt::TextFormat textFormat = Qt::AutoText;
  bool okFocused = false;
  // What the box shows of its text: the text as a user copies it, its characters in the order
  // they are drawn (line by line, each from left to right; lines apart by '\n', invisible
  // format characters left out), whether it reads left to right, and whether all of it can be
  // seen (broken into lines that fit the box, or through scrolling from the top, where it
  // opens) in a box no wider than two thirds of the screen; problem tells what is wrong
  // otherwise.
  QString shownText;
  QString drawnText;
  bool readsLeftToRight = false;
  QString problem;
};

// The characters of a document in the order they are drawn: line by line, each from left to
// right by where its glyphs stand.
inline QString DrawnText(const QTextDocument& document) {
  QString drawn;
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    for (int i = 0; layout && i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      std::vector<std::pair<qreal, QChar>> placed;
      for (int p = line.textStart(); p < line.textStart() + line.textLength(); ++p) {
        const QChar c = block.text().at(p);
        const QList<QGlyphRun> glyphs = line.glyphRuns(p, 1);
        if (c.category() == QChar::Other_Format || glyphs.isEmpty()) continue;
        placed.emplace_back(glyphs.front().boundingRect().center().x(), c);
      }
      std::stable_sort(placed.begin(), placed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      if (!drawn.isEmpty()) drawn += QLatin1Char('\n');
      for (const auto& [x, c] : placed) drawn += c;
    }
  }
  return drawn;
}

// What a box shows of its text. The box shows it in a QTextEdit named ErrorText or, failing
// that, in its own label, which reads in the direction of the text's first strong letter.
inline void LookAtTheText(const QMessageBox& box, TShownBox& seen) {
  const QRect screen = box.screen()->availableGeometry();
  if (box.width() > screen.width() * 2 / 3)
    seen.problem += QStringLiteral("box %1 wide on a %2 screen; ").arg(box.width()).arg(screen.width());
  if (box.height() > screen.height())
    seen.problem += QStringLiteral("box %1 high on a %2 screen; ").arg(box.height()).arg(screen.height());
  if (auto* text = box.findChild<QTextEdit*>(QStringLiteral("ErrorText")); text && text->isVisible()) {
    // It opens at its start, the first line whole at the top (looked at before the selection
    // below, which moves the cursor to the end).
    if (const int scrolled = text->verticalScrollBar()->value(); scrolled != 0)
      seen.problem += QStringLiteral("opens scrolled %1 of %2 down; ")
                          .arg(scrolled).arg(text->verticalScrollBar()->maximum());
    text->selectAll();
    text->copy();
    seen.shownText = QApplication::clipboard()->text();
    seen.drawnText = DrawnText(*text->document());
    // The text lies within the box, its scroll bar included: the box cuts what lies beyond.
    const QRect inBox(text->mapTo(&box, QPoint(0, 0)), text->size());
    if (!box.rect().contains(inBox))
      seen.problem += QStringLiteral("text at %1,%2 %3x%4 in a box %5x%6; ")
                          .arg(inBox.x()).arg(inBox.y()).arg(inBox.width()).arg(inBox.height())
                          .arg(box.width()).arg(box.height());
    const QTextBlock first = text->document()->firstBlock();
    const QTextLayout* layout = first.layout();
    if (layout && layout->lineCount() > 0)  // the start of the text at the left edge
      seen.readsLeftToRight = layout->lineAt(0).cursorToX(0) < text->viewport()->width() / 2;
    const int viewportWidth = text->viewport()->width();
    if (text->document()->idealWidth() > viewportWidth + 1)
      seen.problem += QStringLiteral("lines %1 wide in %2; ")
                          .arg(text->document()->idealWidth())
                          .arg(viewportWidth);
    const double height = text->document()->size().height();
    const int reach = text->viewport()->height() + text->verticalScrollBar()->maximum();
    if (height > reach + 1)
      seen.problem += QStringLiteral("text %1 high, %2 reachable; ").arg(height).arg(reach);
    return;
  }
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!label || !label->isVisible()) {
    seen.problem += QStringLiteral("no text shown; ");
    return;
  }
  seen.shownText = label->text();
  seen.readsLeftToRight = !label->text().isRightToLeft();
  if (label->sizeHint().width() > label->width())
    seen.problem += QStringLiteral("label %1 wide needs %2; ")
                        .arg(label->width())
                        .arg(label->sizeHint().width());
}

class TErrorBoxCloser : public QObject {
 public:
  TErrorBoxCloser() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen_.shown = true;
      seen_.text = box->text();
      seen_.title = box->windowTitle();
      seen_.icon = box->icon();
      seen_.buttonCount = static_cast<int>(box->buttons().size());
      seen_.okButton = box->button(QMessageBox::Ok) != nullptr;
      seen_.direction = box->layoutDirection();
      seen_.modal = box->isModal();
      seen_.textFormat = box->textFormat();
      seen_.okFocused = box->button(QMessageBox::Ok) &&  // the box's focus, active or not
                        box->focusWidget() == box->button(QMessageBox::Ok);
      LookAtTheText(*box, seen_);
      box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    });
    timer_.start();
  }

  // What the last box showed; shown is false when none opened.
  TShownBox take() {
    TShownBox seen = seen_;
    seen_ = {};
    return seen;
  }

 private:
  QTimer timer_;
  TShownBox seen_;
};
