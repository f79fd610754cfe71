// The program's one window, Form1: five parameter fields, the two "Hesapla" buttons (one of them
// lies hidden under the tab pages but holds the focus at start), three line charts and a log on
// tab pages, and three result fields. Every control is a public member named after what it
// holds; its objectName is its name in the layout.
#pragma once

#include "engine/anneal.h"
#include "ui/run/background_run.h"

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
class TLogFill;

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

  // Whether the log is still being filled with the lines of the last run (see TLogFill): the
  // command returns when the charts and the result fields are done, and a long log follows in
  // slices while the event loop runs.
  bool logFilling() const;

  // The window's controls, in the order they are created (later ones lie above), each with
  // its objectName, the name tests and tools find it by.
  QLabel* makerLabel;                  // Label8
  QPushButton* hiddenCalculateButton;  // hesaplabuton, under the pages, first in tab order
  QGroupBox* parameterBox;             // GroupBox1
  QLabel* boundsLabel;                 // Label3
  QLineEdit* lowerBoundEdit;           // altsiniredit
  QLineEdit* upperBoundEdit;           // ustsiniredit
  QLabel* temperatureLabel;            // Label2
  QLineEdit* temperatureEdit;          // Tsedit
  QLabel* iterationsLabel;             // Label1
  QLineEdit* iterationsEdit;           // iterasyonedit
  QLabel* coolingLabel;                // Label5
  QLineEdit* coolingEdit;              // sogutmakatEdit
  QTabWidget* pages;                   // PageControl1
  QWidget* fPage;                      // TabSheet1
  TChart* fChart;                      // Chart1
  QWidget* x1Page;                     // TabSheet2
  TChart* x1Chart;                     // Chart2
  QWidget* x2Page;                     // TabSheet3
  TChart* x2Chart;                     // Chart3
  QWidget* logPage;                    // TabSheet4
  QLabel* logCaption;                  // Label9
  QPlainTextEdit* moveLog;             // Memo1, one line per accepted move
  QPushButton* calculateButton;        // BitBtn1, the visible button
  QFrame* resultPanel;                 // Panel1
  QLabel* x1ResultLabel;               // Label4
  QLabel* x2ResultLabel;               // Label6
  QLabel* fResultLabel;                // Label7
  QLineEdit* x1ResultEdit;             // Edit1
  QLineEdit* x2ResultEdit;             // Edit2
  QLineEdit* fResultEdit;              // Edit3

  // The one series of each chart.
  TLineSeries* fSeries;   // Series1
  TLineSeries* x1Series;  // LineSeries1
  TLineSeries* x2Series;  // LineSeries6

 public slots:
  // The calculate command, bound to hiddenCalculateButton's click. The run goes on a worker
  // thread while this waits for it (see TBackgroundRun); it returns when the charts and the
  // result fields or the error box are done. Ignored while a run is under way.
  void hesaplabutonClick();
  // Clicks hiddenCalculateButton, so both buttons run the same command.
  void BitBtn1Click();
  // The first time the window is shown it opens where the layout puts it, (116, 70), unless its
  // frame would not lie whole on the available area of the screen it opens on; then as near to
  // that place as it fits (see PlaceWithin). A window manager frames the window as it maps it:
  // the place is checked before that with the frame as far as it is known, and again once the
  // window first shows on the screen.
  void setVisible(bool visible) override;

 protected:
  // Enter or Return on a focused button clicks it (Space does so already). The window's first
  // exposure places it again, its frame known (see setVisible).
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Reads the regional settings again when they change.
  void changeEvent(QEvent* event) override;
  // Closing during a run cancels it, then closes; closing stops an unfinished log fill.
  void closeEvent(QCloseEvent* event) override;

 private:
  void readRegionalSettings();
  void showResult(const engine::TAnnealResult& result, char32_t decimalSeparator);
  void showError(QString message);
  void keepOnScreen();

  engine::TRandomSource& rng_;
  TBackgroundRun run_;
  TLogFill* logFill_;
  bool closeAfterRun_ = false;
  bool placed_ = false;  // opened once: from then on the window stays where the user puts it
  char32_t decimalSeparator_ = U'.';
  char32_t thousandsSeparator_ = U',';
};
