// The program's one window, Form1: five parameter fields, the two "Hesapla" buttons (one of them
// lies hidden under the tab pages but holds the focus at start), three line charts and a log on
// tab pages, and three result fields. Every control is a public member named as in the layout,
// and its objectName is that name.
#pragma once

#include "engine/anneal.h"

#include <QWidget>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLocale;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TChart;
class TLineSeries;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The window with every control and its initial text. rng is the process's one random source;
  // it must outlive the window.
  explicit TForm1(engine::TRandomSource& rng, QWidget* parent = nullptr);

  // Right-to-left reading for the labels, edits and log when the locale is written right to
  // left; alignment and positions stay as laid out. Called with QLocale::system() at start.
  void applyReadingDirection(const QLocale& locale);

  // The separators of the user's regional settings, as last read: at start and whenever the
  // settings change (QEvent::LocaleChange). Every number text uses them.
  char32_t decimalSeparator() const { return decimalSeparator_; }
  char32_t thousandsSeparator() const { return thousandsSeparator_; }

  // The window's own children, in the order they are created (later ones lie above).
  QLabel* Label8;
  QPushButton* hesaplabuton;
  QGroupBox* GroupBox1;
  QLabel* Label3;
  QLineEdit* altsiniredit;
  QLineEdit* ustsiniredit;
  QLabel* Label2;
  QLineEdit* Tsedit;
  QLabel* Label1;
  QLineEdit* iterasyonedit;
  QLabel* Label5;
  QLineEdit* sogutmakatEdit;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  TChart* Chart1;
  QWidget* TabSheet2;
  TChart* Chart2;
  QWidget* TabSheet3;
  TChart* Chart3;
  QWidget* TabSheet4;
  QLabel* Label9;
  QPlainTextEdit* Memo1;
  QPushButton* BitBtn1;
  QFrame* Panel1;
  QLabel* Label4;
  QLabel* Label6;
  QLabel* Label7;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;

  // The one series of each chart: F on Chart1, X1 on Chart2, X2 on Chart3.
  TLineSeries* Series1;
  TLineSeries* LineSeries1;
  TLineSeries* LineSeries6;

 public slots:
  // The calculate command, bound to hesaplabuton's click.
  void hesaplabutonClick();
  // Clicks hesaplabuton, so both buttons run the same command.
  void BitBtn1Click();

 protected:
  // Enter or Return on a focused button clicks it (Space does so already).
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Reads the regional settings again when they change.
  void changeEvent(QEvent* event) override;

 private:
  void readRegionalSettings();
  engine::TAnnealParams readParameters() const;
  void showError(QString message);

  engine::TRandomSource& rng_;
  char32_t decimalSeparator_ = U'.';
  char32_t thousandsSeparator_ = U',';
};
