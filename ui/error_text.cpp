#include "ui/error_text.h"

#include <QAbstractTextDocumentLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>

void LayOutErrorText(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!label || !grid || grid->indexOf(label) < 0) return;
  int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);

  // A QLabel reads plain text in the direction of its first strong letter; a document can be
  // told the direction.
  auto* text = new QTextEdit(&box);
  text->setObjectName(QStringLiteral("ErrorText"));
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
  text->setPlainText(box.text());

  grid->removeWidget(label);
  label->hide();
  grid->addWidget(text, row, column, rowSpan, columnSpan);

  // The room: two thirds of the screen, less what the icon, the margins and the button row
  // take, measured with the text one pixel wide and high.
  const QScreen* screen = box.parentWidget() ? box.parentWidget()->screen() : box.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  text->setFixedSize(1, 1);
  grid->invalidate();
  const QSize besides = grid->totalMinimumSize() - QSize(1, 1);
  const int lineHeight = text->fontMetrics().height();
  const int maxWidth = std::max(10 * lineHeight, available.width() * 2 / 3 - besides.width());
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
