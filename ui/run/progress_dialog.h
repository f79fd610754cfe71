// The dialog a long run shows over the window: "Hesaplanıyor…", the share of iterations done, the
// accepted moves so far, and one button, "İptal". Escape and the dialog's close button cancel
// as well.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressDialog : public QDialog {
  Q_OBJECT

 public:
  // Numbers are written with the given separators.
  TProgressDialog(QWidget* window, char32_t decimalSeparator, char32_t thousandsSeparator);

  // iterations ≤ 0 shows the bar as full.
  void setProgress(std::int64_t iterationsDone, std::int64_t iterations, std::int64_t accepted);

 signals:
  // Once, at the first İptal, Escape or close.
  void cancelRequested();

 public slots:
  // Cancels instead of closing: the dialog goes when the run has stopped.
  void reject() override;

 private:
  char32_t decimalSeparator_;
  char32_t thousandsSeparator_;
  QProgressBar* bar_;
  QLabel* accepted_;
  QPushButton* cancel_;
  bool cancelled_ = false;
};
