#include "ui/isilislem.h"

#include "text/number_text.h"
#include "ui/application_title.h"
#include "ui/calculator_icon.h"
#include "ui/chart.h"
#include "ui/regional.h"
#include "ui/run_output.h"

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
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>

#include <algorithm>
#include <new>

namespace {

// The layout's font is "MS Sans Serif", which free systems lack; Liberation Sans has nearly
// the same metrics. Sizes are character heights in pixels, as laid out.
const QString kLayoutFamily = QStringLiteral("MS Sans Serif");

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

}  // namespace

TForm1::TForm1(engine::TRandomSource& rng, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      rng_(rng) {
  QFont::insertSubstitution(kLayoutFamily, QStringLiteral("Liberation Sans"));

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Isıl Işlem Algoritması"));
  move(116, 70);
  setFixedSize(767, 396);
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  setAutoFillBackground(true);
  setFont(LayoutFont(11, false));

  const QFont h16 = LayoutFont(16, false);
  const QFont h13Bold = LayoutFont(13, true);

  Label8 = MakeLabel(this, "Label8", {616, 336, 126, 20}, QStringLiteral("Kestrivo"), &h16);
  hesaplabuton = MakeButton(this, "hesaplabuton", {280, 192, 145, 49}, QStringLiteral("Hesapla"),
                            LayoutFont(19, true));

  GroupBox1 = Place(new QGroupBox(this), "GroupBox1", {8, 4, 233, 205});
  GroupBox1->setFont(LayoutFont(16, true));
  Label3 =
      MakeLabel(GroupBox1, "Label3", {8, 32, 137, 20}, QStringLiteral("Başlangıç Değerleri"), &h16);
  altsiniredit =
      MakeEdit(GroupBox1, "altsiniredit", {161, 16, 60, 24}, QStringLiteral("-1"), &h13Bold);
  ustsiniredit =
      MakeEdit(GroupBox1, "ustsiniredit", {160, 48, 61, 24}, QStringLiteral("3"), &h13Bold);
  Label2 = MakeLabel(GroupBox1, "Label2", {13, 82, 181, 20},
                     QStringLiteral("Başlangıç Sıcaklık Değeri "), &h16);
  Tsedit = MakeEdit(GroupBox1, "Tsedit", {152, 104, 69, 24}, QStringLiteral("500"), &h13Bold);
  Label1 =
      MakeLabel(GroupBox1, "Label1", {7, 138, 111, 20}, QStringLiteral("Iterasyon Sayısı"), &h16);
  iterasyonedit =
      MakeEdit(GroupBox1, "iterasyonedit", {152, 136, 69, 24}, QStringLiteral("10000"), &h13Bold);
  Label5 =
      MakeLabel(GroupBox1, "Label5", {8, 175, 131, 20}, QStringLiteral("Soğutma Katsayısı"), &h16);
  sogutmakatEdit =
      MakeEdit(GroupBox1, "sogutmakatEdit", {153, 170, 66, 24}, QStringLiteral("0.85"), &h13Bold);

  PageControl1 = Place(new QTabWidget(this), "PageControl1", {256, 8, 497, 305});
  TabSheet1 = MakePage(PageControl1, "TabSheet1", QStringLiteral("F(X1,X1)"));
  Chart1 = MakeChart(TabSheet1, "Chart1", {9, 11, 472, 250}, QStringLiteral("Fonksiyon"), "Series1",
                     Qt::red, "##,###0,###");
  Chart1->setLeftAxisRange(1, 557);
  TabSheet2 = MakePage(PageControl1, "TabSheet2", QStringLiteral("X1"));
  Chart2 = MakeChart(TabSheet2, "Chart2", {9, 11, 472, 250}, QStringLiteral("Fonksiyon"),
                     "LineSeries1", Qt::red, "##,###0,###");
  Chart2->setLeftAxisRange(1, 557);
  TabSheet3 = MakePage(PageControl1, "TabSheet3", QStringLiteral("X2"));
  Chart3 = MakeChart(TabSheet3, "Chart3", {9, 11, 456, 250}, QStringLiteral("X2 Değerleri"),
                     "LineSeries6", Qt::yellow, "#,##0.###");
  TabSheet4 = MakePage(PageControl1, "TabSheet4", QStringLiteral("Tümü"));
  Label9 = MakeLabel(TabSheet4, "Label9", {160, 8, 133, 13},
                     QStringLiteral("X1 X2 ve F(X1,X2 Değerleri)"));
  Memo1 = Place(new QPlainTextEdit(TabSheet4), "Memo1", {6, 32, 471, 219});
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setTabChangesFocus(true);
  PageControl1->setCurrentWidget(TabSheet1);
  Series1 = Chart1->series();
  LineSeries1 = Chart2->series();
  LineSeries6 = Chart3->series();

  BitBtn1 = MakeButton(this, "BitBtn1", {56, 216, 137, 33}, QStringLiteral("Hesapla"),
                       LayoutFont(19, false));
  BitBtn1->setIcon(CalculatorIcon());
  BitBtn1->setIconSize(QSize(16, 16));

  Panel1 = Place(new QFrame(this), "Panel1", {8, 256, 223, 118});
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  Label4 = MakeLabel(Panel1, "Label4", {33, 24, 28, 13}, QStringLiteral("X1....:"));
  Label6 = MakeLabel(Panel1, "Label6", {33, 48, 28, 13}, QStringLiteral("X2....:"));
  Label7 = MakeLabel(Panel1, "Label7", {8, 80, 53, 13}, QStringLiteral("F(X1,X2)...:"));
  Edit1 = MakeEdit(Panel1, "Edit1", {72, 16, 135, 21}, QStringLiteral("Edit1"));
  Edit2 = MakeEdit(Panel1, "Edit2", {72, 48, 135, 21}, QStringLiteral("Edit2"));
  Edit3 = MakeEdit(Panel1, "Edit3", {72, 80, 135, 21}, QStringLiteral("Edit3"));

  // Tab order: the window's children, each followed by its own children in their order.
  QWidget* const tabChain[] = {hesaplabuton, iterasyonedit,  Tsedit,       altsiniredit,
                               ustsiniredit, sogutmakatEdit, PageControl1, Memo1,
                               BitBtn1,      Edit1,          Edit2,        Edit3};
  for (std::size_t i = 1; i < std::size(tabChain); ++i)
    QWidget::setTabOrder(tabChain[i - 1], tabChain[i]);

  readRegionalSettings();

  connect(hesaplabuton, &QPushButton::clicked, this, &TForm1::hesaplabutonClick);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  hesaplabuton->installEventFilter(this);
  BitBtn1->installEventFilter(this);
  hesaplabuton->setFocus();
}

void TForm1::applyReadingDirection(const QLocale& locale) {
  const Qt::LayoutDirection reading =
      locale.textDirection() == Qt::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
  // AlignAbsolute keeps "left" on the left whatever the reading direction.
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignAbsolute;
  for (QLabel* label : {Label8, Label3, Label2, Label1, Label5, Label9, Label4, Label6, Label7}) {
    label->setLayoutDirection(reading);
    label->setAlignment(left | Qt::AlignTop);
  }
  // A line edit, too, reads its text in the text's own direction unless told otherwise; the
  // direction keys (which Ctrl+Shift gives on some systems) tell it.
  const Qt::Key directionKey =
      reading == Qt::RightToLeft ? Qt::Key_Direction_R : Qt::Key_Direction_L;
  for (QLineEdit* edit :
       {altsiniredit, ustsiniredit, Tsedit, iterasyonedit, sogutmakatEdit, Edit1, Edit2, Edit3}) {
    edit->setLayoutDirection(reading);
    edit->setAlignment(left | Qt::AlignVCenter);
    QKeyEvent key(QEvent::KeyPress, directionKey, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &key);
  }
  Memo1->setLayoutDirection(reading);
  QTextOption option = Memo1->document()->defaultTextOption();
  option.setTextDirection(reading);
  option.setAlignment(left);
  Memo1->document()->setDefaultTextOption(option);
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
  for (TChart* chart : {Chart1, Chart2, Chart3})
    chart->setSeparators(decimalSeparator_, thousandsSeparator_);
  applyReadingDirection(regional);
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) readRegionalSettings();
  QWidget::changeEvent(event);
}

engine::TAnnealParams TForm1::readParameters() const {
  // In this order, stopping at the first text that does not convert; each real is stored as a
  // double as soon as it is read, so a value beyond the double range overflows right there.
  engine::TAnnealParams params{};
  params.Iterations = text::ParseIntText(Utf8(iterasyonedit));
  params.CoolingFactor =
      engine::StoreDouble(text::ParseRealText(Utf8(sogutmakatEdit), decimalSeparator_));
  params.LowerBound =
      engine::StoreDouble(text::ParseRealText(Utf8(altsiniredit), decimalSeparator_));
  params.UpperBound =
      engine::StoreDouble(text::ParseRealText(Utf8(ustsiniredit), decimalSeparator_));
  params.StartTemperature =
      engine::StoreDouble(text::ParseRealText(Utf8(Tsedit), decimalSeparator_));
  return params;
}

void TForm1::hesaplabutonClick() {
  Memo1->clear();
  Series1->clear();
  LineSeries6->clear();
  LineSeries1->clear();

  // Every failure ends the command here, once: a text that does not convert, an arithmetic
  // fault of the run, or memory running out. Moves accepted before a fault stay shown.
  TRunOutput output(*Series1, *LineSeries1, *LineSeries6, *Memo1, decimalSeparator_);
  QString failure;
  try {
    const engine::TAnnealParams params = readParameters();
    const engine::TAnnealResult result = engine::AnnealRun(
        params, rng_, [&output](const engine::TAcceptedMove& move) { output.add(move); });
    output.finish();
    Edit1->setText(QString::fromStdString(text::RealToText(result.X1, decimalSeparator_)));
    Edit2->setText(QString::fromStdString(text::RealToText(result.X2, decimalSeparator_)));
    Edit3->setText(QString::fromStdString(text::RealToText(result.F, decimalSeparator_)));
    return;
  } catch (const std::bad_alloc&) {
    failure = QStringLiteral("Out of memory");
  } catch (const text::ConvertError& error) {
    failure = QString::fromStdString(error.message());  // what() would end at a NUL in the text
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  try {
    output.finish();
  } catch (const std::bad_alloc&) {
    // The moves that no longer fit are lost; the failure is reported all the same.
  }
  showError(failure);
}

void TForm1::showError(QString message) {
  // A message whose last character sorts after "." in character-code order gains a full stop.
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) message += QLatin1Char('.');
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.setTextFormat(Qt::PlainText);  // the text as typed, never markup
  box.setLayoutDirection(Qt::LeftToRight);
  box.exec();
}

void TForm1::BitBtn1Click() {
  hesaplabuton->click();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == hesaplabuton || watched == BitBtn1)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      static_cast<QPushButton*>(watched)->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
