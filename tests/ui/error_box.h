// Closes the modal error box that a press of "Hesapla" may open, and remembers what it showed.
// Arm it before the press: the box's own event loop runs the check.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

struct TShownBox {
  bool shown = false;
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttonCount = 0;
  bool okButton = false;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  bool modal = false;
};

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
