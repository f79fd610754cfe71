#include "ui/isilislem.h"

#include "text/number_text.h"
#include "ui/desktop/application_title.h"
#include "ui/calculator_icon.h"
#include "ui/chart/chart.h"
#include "ui/error_text.h"
#include "ui/log/edit.h"
#include "ui/log/fill.h"
#include "ui/parameters.h"
#include "ui/desktop/regional.h"
#include "ui/run_output.h"
#include "ui/tab_bar_access.h"
#include "ui/window_place.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QWindow>

#include <algorithm>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

namespace {

// The layout's font is "MS Sans Serif", which free systems lack; Liberation Sans has nearly
// the same metrics. Sizes are character heights in pixels, as laid out.
const QString kLayoutFamily = QStringLiteral("MS Sans Serif");

// Where the layout puts the window's frame, and the size of its client area, in
// device-independent pixels.
constexpr QPoint kDesignedPlace(116, 70);
constexpr QSize kClientSize(767, 396);

QFont LayoutFont(int pixelHeight, bool bold) {
  QFont font(kLayoutFamily);
  font.setPixelSize(pixelHeight);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  font.setItalic(false);
  return font;
}

// A label that reads right to left while its layout direction is right to left. A plain
// QLabel takes the reading order of its text from the text's first strong character instead.
// The class adds no properties or signals, so it stays a QLabel to the meta-object system.
class TLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (layoutDirection() != Qt::RightToLeft) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
                          static_cast<int>(alignment()) | Qt::TextForceRightToLeft, palette(),
                          isEnabled(), text(), foregroundRole());
  }
};

template <typename Widget>
Widget* Place(Widget* widget, const char* name, const QRect& geometry) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(geometry);
  return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text,
                  const QFont* font = nullptr) {
  auto* label = Place(new TLabel(text, parent), name, geometry);
  if (font) label->setFont(*font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Labels size themselves to their caption. The layout's widths were measured in the original
  // font; where the substitute needs more room the label grows to the right, never shrinks.
  label->resize(std::max(geometry.width(), label->sizeHint().width()), geometry.height());
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& geometry, const QString& text,
                    const QFont* font = nullptr) {
  auto* edit = Place(new QLineEdit(text, parent), name, geometry);
  if (font) edit->setFont(*font);
  edit->setCursorPosition(0);
  return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& geometry,
                        const QString& text, const QFont& font) {
  auto* button = Place(new QPushButton(text, parent), name, geometry);
  button->setFont(font);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QWidget* MakePage(QTabWidget* pages, const char* name, const QString& caption) {
  auto* page = new QWidget(pages);
  page->setObjectName(QLatin1String(name));
  page->setAutoFillBackground(true);
  page->setAccessibleName(caption);  // a screen reader names the page as its tab
  pages->addTab(page, caption);
  return page;
}

TChart* MakeChart(QWidget* page, const char* name, const QRect& geometry, const QString& title,
                  const char* seriesName, const QColor& color, const char* valuePattern) {
  auto* chart = Place(new TChart(page), name, geometry);
  chart->setTitle(title);
  chart->setLeftAxisPattern("#,##0,###");
  chart->series()->setObjectName(QLatin1String(seriesName));
  chart->series()->setColor(color);
  chart->series()->setValuePattern(valuePattern);
  return chart;
}

// What assistive technology says of the controls: each field by its label (the two bounds
// share one label and say which they are), the result fields by their coordinate, the log by
// its tab, each chart by its title and tab; the charts describe their data themselves.
void NameForAssistiveTechnology(TForm1& form) {
  const QString bounds = form.boundsLabel->text().trimmed();
  const std::pair<QWidget*, QString> names[] = {
      {form.lowerBoundEdit, bounds + QStringLiteral(", alt")},
      {form.upperBoundEdit, bounds + QStringLiteral(", üst")},
      {form.temperatureEdit, form.temperatureLabel->text().trimmed()},
      {form.iterationsEdit, form.iterationsLabel->text().trimmed()},
      {form.coolingEdit, form.coolingLabel->text().trimmed()},
      {form.x1ResultEdit, QStringLiteral("X1")},
      {form.x2ResultEdit, QStringLiteral("X2")},
      {form.fResultEdit, QStringLiteral("F(X1,X2)")},
      {form.moveLog, form.pages->tabText(form.pages->indexOf(form.logPage))},
  };
  for (const auto& [widget, name] : names) widget->setAccessibleName(name);
  form.moveLog->setAccessibleDescription(form.logCaption->text());
  for (TChart* chart : {form.fChart, form.x1Chart, form.x2Chart}) {
    const int tab = form.pages->indexOf(chart->parentWidget());
    chart->setAccessibleName(chart->title() + QStringLiteral(", ") + form.pages->tabText(tab));
  }
  const QString calculates = QStringLiteral("Girilen değerlerle aramayı başlatır");
  form.hiddenCalculateButton->setAccessibleDescription(calculates);
  form.calculateButton->setAccessibleDescription(calculates);
}

}  // namespace

TForm1::TForm1(engine::TRandomSource& rng, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      rng_(rng) {
  // The first press should not wait for the run's tables.
  engine::PrepareRuns();
  InstallTabBarAccessibility();
  QFont::insertSubstitution(kLayoutFamily, QStringLiteral("Liberation Sans"));

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Isıl Işlem Algoritması"));
  move(kDesignedPlace);  // checked against the screen when first shown
  setFixedSize(kClientSize);
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  setAutoFillBackground(true);
  setFont(LayoutFont(11, false));

  const QFont h16 = LayoutFont(16, false);
  const QFont h13Bold = LayoutFont(13, true);

  makerLabel = MakeLabel(this, "Label8", {616, 336, 126, 20}, QStringLiteral("Kestrivo"), &h16);
  hiddenCalculateButton = MakeButton(this, "hesaplabuton", {280, 192, 145, 49},
                                     QStringLiteral("Hesapla"), LayoutFont(19, true));

  parameterBox = Place(new QGroupBox(this), "GroupBox1", {8, 4, 233, 205});
  parameterBox->setFont(LayoutFont(16, true));
  boundsLabel = MakeLabel(parameterBox, "Label3", {8, 32, 137, 20},
                          QStringLiteral("Başlangıç Değerleri"), &h16);
  lowerBoundEdit =
      MakeEdit(parameterBox, "altsiniredit", {161, 16, 60, 24}, QStringLiteral("-1"), &h13Bold);
  upperBoundEdit =
      MakeEdit(parameterBox, "ustsiniredit", {160, 48, 61, 24}, QStringLiteral("3"), &h13Bold);
  temperatureLabel = MakeLabel(parameterBox, "Label2", {13, 82, 181, 20},
                               QStringLiteral("Başlangıç Sıcaklık Değeri "), &h16);
  temperatureEdit =
      MakeEdit(parameterBox, "Tsedit", {152, 104, 69, 24}, QStringLiteral("500"), &h13Bold);
  iterationsLabel = MakeLabel(parameterBox, "Label1", {7, 138, 111, 20},
                              QStringLiteral("Iterasyon Sayısı"), &h16);
  iterationsEdit = MakeEdit(parameterBox, "iterasyonedit", {152, 136, 69, 24},
                            QStringLiteral("10000"), &h13Bold);
  coolingLabel = MakeLabel(parameterBox, "Label5", {8, 175, 131, 20},
                           QStringLiteral("Soğutma Katsayısı"), &h16);
  coolingEdit = MakeEdit(parameterBox, "sogutmakatEdit", {153, 170, 66, 24}, QStringLiteral("0.85"),
                         &h13Bold);

  pages = Place(new QTabWidget(this), "PageControl1", {256, 8, 497, 305});
  fPage = MakePage(pages, "TabSheet1", QStringLiteral("F(X1,X1)"));
  fChart = MakeChart(fPage, "Chart1", {9, 11, 472, 250}, QStringLiteral("Fonksiyon"), "Series1",
                     Qt::red, "##,###0,###");
  fChart->setLeftAxisRange(1, 557);
  x1Page = MakePage(pages, "TabSheet2", QStringLiteral("X1"));
  x1Chart = MakeChart(x1Page, "Chart2", {9, 11, 472, 250}, QStringLiteral("Fonksiyon"),
                      "LineSeries1", Qt::red, "##,###0,###");
  x1Chart->setLeftAxisRange(1, 557);
  x2Page = MakePage(pages, "TabSheet3", QStringLiteral("X2"));
  x2Chart = MakeChart(x2Page, "Chart3", {9, 11, 456, 250}, QStringLiteral("X2 Değerleri"),
                      "LineSeries6", Qt::yellow, "#,##0.###");
  logPage = MakePage(pages, "TabSheet4", QStringLiteral("Tümü"));
  logCaption = MakeLabel(logPage, "Label9", {160, 8, 133, 13},
                         QStringLiteral("X1 X2 ve F(X1,X2 Değerleri)"));
  moveLog = Place(new TLogEdit(logPage), "Memo1", {6, 32, 471, 219});
  moveLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  moveLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  moveLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  moveLog->setTabChangesFocus(true);
  logFill_ = new TLogFill(*static_cast<TLogEdit*>(moveLog));
  // The run's moves come first: the log takes the time they leave (it is shown all the same
  // once the run ends, and the result is there sooner).
  logFill_->yieldTo = [this] { return run_.movesWaiting(); };
  pages->setCurrentWidget(fPage);
  fSeries = fChart->series();
  x1Series = x1Chart->series();
  x2Series = x2Chart->series();

  calculateButton = MakeButton(this, "BitBtn1", {56, 216, 137, 33}, QStringLiteral("Hesapla"),
                               LayoutFont(19, false));
  calculateButton->setIcon(CalculatorIcon());
  calculateButton->setIconSize(QSize(16, 16));

  resultPanel = Place(new QFrame(this), "Panel1", {8, 256, 223, 118});
  resultPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  resultPanel->setLineWidth(1);
  x1ResultLabel = MakeLabel(resultPanel, "Label4", {33, 24, 28, 13}, QStringLiteral("X1....:"));
  x2ResultLabel = MakeLabel(resultPanel, "Label6", {33, 48, 28, 13}, QStringLiteral("X2....:"));
  fResultLabel = MakeLabel(resultPanel, "Label7", {8, 80, 53, 13}, QStringLiteral("F(X1,X2)...:"));
  x1ResultEdit = MakeEdit(resultPanel, "Edit1", {72, 16, 135, 21}, QStringLiteral("Edit1"));
  x2ResultEdit = MakeEdit(resultPanel, "Edit2", {72, 48, 135, 21}, QStringLiteral("Edit2"));
  fResultEdit = MakeEdit(resultPanel, "Edit3", {72, 80, 135, 21}, QStringLiteral("Edit3"));

  // Tab order: the window's children, each followed by its own children in their order.
  QWidget* const tabChain[] = {
      hiddenCalculateButton, iterationsEdit, temperatureEdit, lowerBoundEdit,
      upperBoundEdit,        coolingEdit,    pages,           moveLog,
      calculateButton,       x1ResultEdit,   x2ResultEdit,    fResultEdit};
  for (std::size_t i = 1; i < std::size(tabChain); ++i)
    QWidget::setTabOrder(tabChain[i - 1], tabChain[i]);

  NameForAssistiveTechnology(*this);
  readRegionalSettings();

  connect(hiddenCalculateButton, &QPushButton::clicked, this, &TForm1::hesaplabutonClick);
  connect(calculateButton, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  hiddenCalculateButton->installEventFilter(this);
  calculateButton->installEventFilter(this);
  hiddenCalculateButton->setFocus();
}

void TForm1::applyReadingDirection(const QLocale& locale) {
  const Qt::LayoutDirection reading =
      locale.textDirection() == Qt::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
  // AlignAbsolute keeps "left" on the left whatever the reading direction.
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignAbsolute;
  for (QLabel* label : {makerLabel, boundsLabel, temperatureLabel, iterationsLabel, coolingLabel,
                        logCaption, x1ResultLabel, x2ResultLabel, fResultLabel}) {
    label->setLayoutDirection(reading);
    label->setAlignment(left | Qt::AlignTop);
  }
  // A line edit, too, reads its text in the text's own direction unless told otherwise; the
  // direction keys (which Ctrl+Shift gives on some systems) tell it. They go straight to the
  // edit, past every event filter: a long run's input block drops the keys sent to the window.
  const Qt::Key directionKey =
      reading == Qt::RightToLeft ? Qt::Key_Direction_R : Qt::Key_Direction_L;
  for (QLineEdit* edit : {lowerBoundEdit, upperBoundEdit, temperatureEdit, iterationsEdit,
                          coolingEdit, x1ResultEdit, x2ResultEdit, fResultEdit}) {
    edit->setLayoutDirection(reading);
    edit->setAlignment(left | Qt::AlignVCenter);
    QKeyEvent key(QEvent::KeyPress, directionKey, Qt::NoModifier);
    static_cast<QObject*>(edit)->event(&key);
  }
  moveLog->setLayoutDirection(reading);
  QTextOption option = moveLog->document()->defaultTextOption();
  option.setTextDirection(reading);
  option.setAlignment(left);
  moveLog->document()->setDefaultTextOption(option);
}

namespace {

std::string Utf8(const QLineEdit* edit) {
  return edit->text().toStdString();
}

}  // namespace

void TForm1::readRegionalSettings() {
  // The user's regional settings are the default locale (the system's, unless the application
  // sets another), or the window's own locale where one was set on it.
  const QLocale regional = testAttribute(Qt::WA_SetLocale) ? locale() : QLocale();
  const TSeparators separators = RegionalSeparators(regional);
  decimalSeparator_ = separators.decimal;
  thousandsSeparator_ = separators.thousands;
  for (TChart* chart : {fChart, x1Chart, x2Chart})
    chart->setSeparators(decimalSeparator_, thousandsSeparator_);
  applyReadingDirection(regional);
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) readRegionalSettings();
  QWidget::changeEvent(event);
}

bool TForm1::logFilling() const {
  return logFill_->filling();
}

void TForm1::hesaplabutonClick() {
  // One command at a time: a click can reach here during a long run only from code, since the
  // progress dialog blocks the window's input.
  if (run_.running()) return;

  // The separators as they are now serve the whole command, even if the regional settings
  // change while a long run keeps the event loop going.
  const char32_t decimalSeparator = decimalSeparator_;

  // Every failure ends the command here, once: a text that does not convert, an arithmetic
  // fault of the run, or memory running out. Moves accepted before a fault stay shown. A
  // cancelled run ends the same way, without a box. Nothing leaves the slot: an exception
  // that reached Qt's event handling would end the program.
  std::optional<TRunOutput> output;
  engine::TAnnealResult result{};
  QString failure;
  bool cancelled = false;
  try {
    output.emplace(TRunOutput::TTargets{.fSeries = *fSeries,
                                        .x1Series = *x1Series,
                                        .x2Series = *x2Series,
                                        .log = *logFill_,
                                        .decimalSeparator = decimalSeparator});
    const std::string iterations = Utf8(iterationsEdit), cooling = Utf8(coolingEdit),
                      lower = Utf8(lowerBoundEdit), upper = Utf8(upperBoundEdit),
                      temperature = Utf8(temperatureEdit);
    const engine::TAnnealParams params = ReadParameters({.iterations = iterations,
                                                         .coolingFactor = cooling,
                                                         .lowerBound = lower,
                                                         .upperBound = upper,
                                                         .startTemperature = temperature},
                                                        decimalSeparator);
    result = run_.run(
        params, rng_,
        [&output](std::vector<engine::TAcceptedMove> moves) { output->add(std::move(moves)); },
        {.window = *this,
         .decimalSeparator = decimalSeparator,
         .thousandsSeparator = thousandsSeparator_},
        output->movesKept());
  } catch (const engine::RunStopped&) {
    cancelled = true;
  } catch (const std::bad_alloc&) {
    failure = QStringLiteral("Out of memory");
  } catch (const std::system_error& error) {
    // A thread that cannot start lacks memory for its stack, whatever the error says.
    failure = error.code() == std::errc::resource_unavailable_try_again ||
                      error.code() == std::errc::not_enough_memory
                  ? QStringLiteral("Out of memory")
                  : QString::fromUtf8(error.what());
  } catch (const text::ConvertError& error) {
    failure = QString::fromStdString(error.message());  // what() would end at a NUL in the text
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  try {
    if (output) output->finish();
  } catch (const std::bad_alloc&) {
    // The lines that no longer fit are lost; the failure, if any, is reported all the same.
    if (failure.isEmpty() && !cancelled) failure = QStringLiteral("Out of memory");
  }

  try {
    if (!failure.isEmpty())
      showError(failure);
    else if (!cancelled)
      showResult(result, decimalSeparator);
  } catch (const std::bad_alloc&) {
    // Too little memory left to show the box or the result: the window stays as it is.
  }

  if (std::exchange(closeAfterRun_, false)) close();
}

void TForm1::showResult(const engine::TAnnealResult& result, char32_t decimalSeparator) {
  x1ResultEdit->setText(QString::fromStdString(text::RealToText(result.X1, decimalSeparator)));
  x2ResultEdit->setText(QString::fromStdString(text::RealToText(result.X2, decimalSeparator)));
  fResultEdit->setText(QString::fromStdString(text::RealToText(result.F, decimalSeparator)));
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (run_.running()) {
    closeAfterRun_ = true;
    run_.requestStop();
    event->ignore();
    return;
  }
  logFill_->stop();
  QWidget::closeEvent(event);
}

void TForm1::showError(QString message) {
  // A message whose last character sorts after "." in character-code order gains a full stop.
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) message += QLatin1Char('.');
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.setTextFormat(Qt::PlainText);  // the text as typed, never markup
  box.setLayoutDirection(Qt::LeftToRight);
  LayOutErrorText(box);  // left to right, and broken across lines when long
  box.exec();
}

void TForm1::setVisible(bool visible) {
  // Placed before the platform window is made: a move then says where the frame goes, and the
  // window manager puts it there. Once the window is made, a move places the client area by
  // the frame's known offset, none before the window manager has framed it.
  const bool opening = visible && !placed_;
  if (opening) {
    placed_ = true;
    keepOnScreen();
  }
  QWidget::setVisible(visible);
  if (opening && windowHandle()) windowHandle()->installEventFilter(this);
}

void TForm1::keepOnScreen() {
  const QScreen* opensOn = screen();
  if (!opensOn) return;
  const QRect frame = frameGeometry();
  const QPoint place = PlaceWithin(frame, opensOn->availableGeometry());
  if (place != frame.topLeft()) move(place);
}

void TForm1::BitBtn1Click() {
  hiddenCalculateButton->click();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
    // Framed and on the screen: the frame's size is as known as it gets.
    watched->removeEventFilter(this);
    keepOnScreen();
  }
  if (event->type() == QEvent::KeyPress &&
      (watched == hiddenCalculateButton || watched == calculateButton)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      static_cast<QPushButton*>(watched)->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
