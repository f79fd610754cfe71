// The main window as built at start: every control, the focus and keys of the two buttons, the
// hidden button, the reading direction and the application title rule.
#include "engine/anneal.h"
#include "hang_limit.h"
#include "ui/desktop/application_title.h"
#include "ui/calculator_icon.h"
#include "ui/chart/chart.h"
#include "ui/isilislem.h"
#include "ui/desktop/toolkit_translation.h"
#include "ui/window_place.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTranslator>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

class TestForm : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void window();
  void placeWithin_data();
  void placeWithin();
  void opensWholeOnTheScreen_data();
  void opensWholeOnTheScreen();
  void controls_data();
  void controls();
  void substituteFont();
  void creationOrder();
  void tabCycle_data();
  void tabCycle();
  void focusAtStart();
  void buttonKeys_data();
  void buttonKeys();
  void enterInAnEditClicksNothing();
  void hiddenButton();
  void fieldsAndLog();
  void bitBtnPicture();
  void readingDirection();
  void applicationTitle_data();
  void applicationTitle();
  void toolkitTextsInTheUsersLanguage_data();
  void toolkitTextsInTheUsersLanguage();

 private:
  QWidget* control(const QString& name) const;

  std::unique_ptr<engine::TRandomSource> rng_;
  std::unique_ptr<TForm1> form_;
};

void TestForm::init() {
  rng_ = std::make_unique<engine::TRandomSource>();
  form_ = std::make_unique<TForm1>(*rng_);
}

void TestForm::cleanup() {
  form_.reset();
  rng_.reset();
  QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

QWidget* TestForm::control(const QString& name) const {
  return name == QLatin1String("Form1") ? form_.get() : form_->findChild<QWidget*>(name);
}

void TestForm::window() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("Isıl Işlem Algoritması"));
  QCOMPARE(form_->pos(), QPoint(116, 70));
  QCOMPARE(form_->size(), QSize(767, 396));
  QCOMPARE(form_->minimumSize(), QSize(767, 396));
  QCOMPARE(form_->maximumSize(), QSize(767, 396));
  const Qt::WindowFlags flags = form_->windowFlags();
  QVERIFY(flags & Qt::WindowMinimizeButtonHint);
  QVERIFY(flags & Qt::WindowSystemMenuHint);
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QCOMPARE(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));
  QVERIFY(form_->autoFillBackground());
  QCOMPARE(form_->font().pixelSize(), 11);
  QCOMPARE(form_->font().weight(), QFont::Normal);
  QCOMPARE(form_->pages->currentWidget(), form_->fPage);
}

// The place for a frame on the available part of a screen: as it is while it fits, else moved
// just far enough, or to the area's corner along an axis where the frame is the larger.
void TestForm::placeWithin_data() {
  QTest::addColumn<QRect>("frame");
  QTest::addColumn<QRect>("available");
  QTest::addColumn<QPoint>("place");
  const QRect screen(0, 0, 1024, 768);
  QTest::newRow("fits where it is") << QRect(116, 70, 769, 417) << screen << QPoint(116, 70);
  QTest::newRow("touches the right and bottom edges")
      << QRect(255, 351, 769, 417) << screen << QPoint(255, 351);
  QTest::newRow("one pixel past the right edge")
      << QRect(256, 70, 769, 417) << screen << QPoint(255, 70);
  QTest::newRow("one pixel past the bottom edge")
      << QRect(116, 352, 769, 417) << screen << QPoint(116, 351);
  QTest::newRow("past both edges") << QRect(900, 700, 769, 417) << screen << QPoint(255, 351);
  QTest::newRow("800 x 500: the frame at scale 2 on 1600 x 1000")
      << QRect(116, 70, 769, 407) << QRect(0, 0, 800, 500) << QPoint(31, 70);
  QTest::newRow("wider than the area") << QRect(116, 70, 769, 407) << QRect(0, 0, 640, 512)
                                       << QPoint(0, 70);
  QTest::newRow("larger than the area both ways")
      << QRect(116, 70, 769, 407) << QRect(0, 0, 512, 384) << QPoint(0, 0);
  QTest::newRow("larger than an area that starts after a panel")
      << QRect(116, 70, 769, 407) << QRect(48, 30, 600, 300) << QPoint(48, 30);
  QTest::newRow("before the left and top edges of the area")
      << QRect(116, 70, 767, 396) << QRect(200, 100, 1000, 700) << QPoint(200, 100);
  QTest::newRow("a screen right of the first")
      << QRect(116, 70, 767, 396) << QRect(1600, 0, 1024, 768) << QPoint(1600, 70);
  QTest::newRow("a screen left of the first")
      << QRect(116, 70, 767, 396) << QRect(-1024, 0, 1024, 768) << QPoint(-767, 70);
}

void TestForm::placeWithin() {
  QFETCH(QRect, frame);
  QFETCH(QRect, available);
  QFETCH(QPoint, place);
  QCOMPARE(PlaceWithin(frame, available), place);
}

// Where the window opens: at its place in the layout while its frame fits on the screen, else as
// near to it as it fits. One row per screen (its size in its own pixels, and QT_SCALE_FACTOR);
// ctest runs each row on its screen (ui.form.opensWholeOnTheScreen.<screen>@<scale>, see
// CMakeLists.txt), and a row for another screen than the one it runs on is skipped. The
// offscreen platform's frame is 2 pixels wide on every side (1 at scale 1.5 or 2), and known only
// once the window is made: the rows where it decides the place check that it is counted.
void TestForm::opensWholeOnTheScreen_data() {
  QTest::addColumn<QSize>("screen");
  QTest::addColumn<double>("scale");
  QTest::addColumn<QPoint>("place");
  QTest::newRow("800x800 at 1") << QSize(800, 800) << 1.0 << QPoint(29, 70);  // the platform's own
  QTest::newRow("1024x768 at 1") << QSize(1024, 768) << 1.0 << QPoint(116, 70);
  QTest::newRow("1920x1080 at 1.5") << QSize(1920, 1080) << 1.5 << QPoint(116, 70);
  QTest::newRow("1600x1000 at 2") << QSize(1600, 1000) << 2.0 << QPoint(31, 70);
  QTest::newRow("1280x1024 at 2") << QSize(1280, 1024) << 2.0 << QPoint(0, 70);
  QTest::newRow("1024x768 at 2") << QSize(1024, 768) << 2.0 << QPoint(0, 0);
}

void TestForm::opensWholeOnTheScreen() {
  QFETCH(QSize, screen);
  QFETCH(double, scale);
  QFETCH(QPoint, place);
  const QScreen* shownOn = QGuiApplication::primaryScreen();
  if (!qFuzzyCompare(shownOn->devicePixelRatio(), scale) ||
      shownOn->size() != (QSizeF(screen) / scale).toSize())
    QSKIP("a row for another screen");
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get(), kHangLimitMs));
  QCOMPARE(form_->pos(), place);
  QCOMPARE(form_->size(), QSize(767, 396));
  const QRect frame = form_->frameGeometry(), available = shownOn->availableGeometry();
  QVERIFY(frame.width() > form_->width());  // the frame is known
  if (frame.width() <= available.width() && frame.height() <= available.height())
    QVERIFY2(available.contains(frame), qPrintable(QDebug::toString(frame)));
}

// The layout, one row per control. Tab pages have no geometry of their own (the page control
// places them); their text is the tab's caption. tabOrder −1: not a tab stop of its parent.
void TestForm::controls_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("pixels");
  QTest::addColumn<bool>("bold");
  QTest::addColumn<int>("tabOrder");

  const auto row = [](const char* name, const char* kind, const char* parent, QRect geometry,
                      const QString& text, int pixels, bool bold, int tabOrder) {
    QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent) << geometry
                        << text << pixels << bold << tabOrder;
  };
  // clang-format off
  row("Label8",         "QLabel",         "Form1",      {616, 336, 126, 20}, "Kestrivo", 16, false, -1);
  row("hesaplabuton",   "QPushButton",    "Form1",      {280, 192, 145, 49}, "Hesapla", 19, true, 0);
  row("GroupBox1",      "QGroupBox",      "Form1",      {8, 4, 233, 205},    "", 16, true, 1);
  row("Label3",         "QLabel",         "GroupBox1",  {8, 32, 137, 20},    "Başlangıç Değerleri", 16, false, -1);
  row("altsiniredit",   "QLineEdit",      "GroupBox1",  {161, 16, 60, 24},   "-1", 13, true, 2);
  row("ustsiniredit",   "QLineEdit",      "GroupBox1",  {160, 48, 61, 24},   "3", 13, true, 3);
  row("Label2",         "QLabel",         "GroupBox1",  {13, 82, 181, 20},   "Başlangıç Sıcaklık Değeri ", 16, false, -1);
  row("Tsedit",         "QLineEdit",      "GroupBox1",  {152, 104, 69, 24},  "500", 13, true, 1);
  row("Label1",         "QLabel",         "GroupBox1",  {7, 138, 111, 20},   "Iterasyon Sayısı", 16, false, -1);
  row("iterasyonedit",  "QLineEdit",      "GroupBox1",  {152, 136, 69, 24},  "10000", 13, true, 0);
  row("Label5",         "QLabel",         "GroupBox1",  {8, 175, 131, 20},   "Soğutma Katsayısı", 16, false, -1);
  row("sogutmakatEdit", "QLineEdit",      "GroupBox1",  {153, 170, 66, 24},  "0.85", 13, true, 4);
  row("PageControl1",   "QTabWidget",     "Form1",      {256, 8, 497, 305},  "", 11, false, 2);
  row("TabSheet1",      "QWidget",        "PageControl1", {},                "F(X1,X1)", 11, false, -1);
  // The charts only show; they take no focus.
  row("Chart1",         "TChart",         "TabSheet1",  {9, 11, 472, 250},   "Fonksiyon", 11, false, -1);
  row("TabSheet2",      "QWidget",        "PageControl1", {},                "X1", 11, false, -1);
  row("Chart2",         "TChart",         "TabSheet2",  {9, 11, 472, 250},   "Fonksiyon", 11, false, -1);
  row("TabSheet3",      "QWidget",        "PageControl1", {},                "X2", 11, false, -1);
  row("Chart3",         "TChart",         "TabSheet3",  {9, 11, 456, 250},   "X2 Değerleri", 11, false, -1);
  row("TabSheet4",      "QWidget",        "PageControl1", {},                "Tümü", 11, false, -1);
  row("Label9",         "QLabel",         "TabSheet4",  {160, 8, 133, 13},   "X1 X2 ve F(X1,X2 Değerleri)", 11, false, -1);
  row("Memo1",          "QPlainTextEdit", "TabSheet4",  {6, 32, 471, 219},   "", 11, false, 0);
  row("BitBtn1",        "QPushButton",    "Form1",      {56, 216, 137, 33},  "Hesapla", 19, false, 3);
  row("Panel1",         "QFrame",         "Form1",      {8, 256, 223, 118},  "", 11, false, 4);
  row("Label4",         "QLabel",         "Panel1",     {33, 24, 28, 13},    "X1....:", 11, false, -1);
  row("Label6",         "QLabel",         "Panel1",     {33, 48, 28, 13},    "X2....:", 11, false, -1);
  row("Label7",         "QLabel",         "Panel1",     {8, 80, 53, 13},     "F(X1,X2)...:", 11, false, -1);
  row("Edit1",          "QLineEdit",      "Panel1",     {72, 16, 135, 21},   "Edit1", 11, false, 0);
  row("Edit2",          "QLineEdit",      "Panel1",     {72, 48, 135, 21},   "Edit2", 11, false, 1);
  row("Edit3",          "QLineEdit",      "Panel1",     {72, 80, 135, 21},   "Edit3", 11, false, 2);
  // clang-format on
}

void TestForm::controls() {
  QFETCH(QString, kind);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  QFETCH(int, pixels);
  QFETCH(bool, bold);
  QFETCH(int, tabOrder);
  const QString name = QString::fromLatin1(QTest::currentDataTag());

  QWidget* w = control(name);
  QVERIFY(w);
  QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);

  // The tab pages sit in the page control's stack; everything else directly in its parent.
  if (parent == QLatin1String("PageControl1")) {
    const int index = form_->pages->indexOf(w);
    QVERIFY(index >= 0);
    QCOMPARE(form_->pages->tabText(index), text);
  } else {
    QCOMPARE(w->parentWidget(), control(parent));
  }

  if (auto* label = qobject_cast<QLabel*>(w)) {
    // A label keeps its place and height; it is as wide as laid out or as its caption needs.
    QCOMPARE(label->pos(), geometry.topLeft());
    QCOMPARE(label->height(), geometry.height());
    QCOMPARE(label->width(), std::max(geometry.width(), label->sizeHint().width()));
    QCOMPARE(label->text(), text);
  } else if (!geometry.isNull()) {
    QCOMPARE(w->geometry(), geometry);
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) QCOMPARE(button->text(), text);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) QCOMPARE(edit->text(), text);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) QCOMPARE(memo->toPlainText(), text);
  if (auto* box = qobject_cast<QGroupBox*>(w)) QCOMPARE(box->title(), text);
  if (auto* chart = qobject_cast<TChart*>(w)) QCOMPARE(chart->title(), text);

  QCOMPARE(w->font().pixelSize(), pixels);
  QCOMPARE(w->font().weight(), bold ? QFont::Bold : QFont::Normal);
  QCOMPARE(w->font().family(), QStringLiteral("MS Sans Serif"));

  // Tab stops: the numbered controls that take the focus themselves (a group box or panel
  // passes it on to its children); the sequence is checked by tabCycle.
  const bool container = qobject_cast<QGroupBox*>(w) || kind == QLatin1String("QFrame");
  if (!container) QCOMPARE(bool(w->focusPolicy() & Qt::TabFocus), tabOrder >= 0);
}

// Every control uses the free font that stands in for the layout's font, at its pixel height.
void TestForm::substituteFont() {
  for (QWidget* w :
       {static_cast<QWidget*>(form_->boundsLabel), static_cast<QWidget*>(form_->temperatureEdit),
        static_cast<QWidget*>(form_->x1ResultEdit),
        static_cast<QWidget*>(form_->calculateButton)}) {
    const QFontInfo info(w->font());
    QCOMPARE(info.family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(info.pixelSize(), w->font().pixelSize());
    QCOMPARE(info.bold(), w->font().bold());
  }
}

// Among the window's own children a later one lies above an earlier one.
void TestForm::creationOrder() {
  QStringList order;
  for (QObject* child : form_->children()) {
    if (child->isWidgetType()) order << child->objectName();
  }
  QCOMPARE(order, QStringList({"Label8", "hesaplabuton", "GroupBox1", "PageControl1", "BitBtn1",
                               "Panel1"}));
}

// Tab from the hidden button round the whole window and back; the log is a stop only while its
// page shows, and Tab leaves it rather than typing a tab character.
void TestForm::tabCycle_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<QStringList>("stops");
  const QStringList before{"iterasyonedit", "Tsedit",         "altsiniredit",
                           "ustsiniredit",  "sogutmakatEdit", "PageControl1"};
  const QStringList after{"BitBtn1", "Edit1", "Edit2", "Edit3", "hesaplabuton"};
  QTest::newRow("chart page") << 0 << before + after;
  QTest::newRow("log page") << 3 << before + QStringList{"Memo1"} + after;
}

void TestForm::tabCycle() {
  QFETCH(int, page);
  QFETCH(QStringList, stops);
  form_->pages->setCurrentIndex(page);
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get(), kHangLimitMs));
  QCOMPARE(QApplication::focusWidget(), form_->hiddenCalculateButton);

  QStringList visited;
  for (int i = 0; i < stops.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    // The page control takes the focus through its tab bar.
    if (focus == form_->pages->tabBar()) focus = form_->pages;
    visited << focus->objectName();
  }
  QCOMPARE(visited, stops);
  QVERIFY(form_->moveLog->toPlainText().isEmpty());
}

void TestForm::focusAtStart() {
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get(), kHangLimitMs));
  QCOMPARE(QApplication::focusWidget(), form_->hiddenCalculateButton);
  QCOMPARE(form_->pages->currentWidget(), form_->fPage);
}

// Enter, keypad Enter or Space on a focused button clicks it; BitBtn1 clicks hesaplabuton in
// turn. The focus stays on the button used; neither is a default button.
void TestForm::buttonKeys_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("bitBtnClicks");
  for (const char* button : {"hesaplabuton", "BitBtn1"}) {
    const int bitBtnClicks = QByteArray(button) == "BitBtn1" ? 1 : 0;
    QTest::addRow("%s Return", button) << button << int(Qt::Key_Return) << bitBtnClicks;
    QTest::addRow("%s Enter", button) << button << int(Qt::Key_Enter) << bitBtnClicks;
    QTest::addRow("%s Space", button) << button << int(Qt::Key_Space) << bitBtnClicks;
  }
}

void TestForm::buttonKeys() {
  QFETCH(QString, button);
  QFETCH(int, key);
  QFETCH(int, bitBtnClicks);
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get(), kHangLimitMs));
  auto* target = form_->findChild<QPushButton*>(button);
  target->setFocus();
  QSignalSpy hesapla(form_->hiddenCalculateButton, &QPushButton::clicked);
  QSignalSpy bitBtn(form_->calculateButton, &QPushButton::clicked);

  const Qt::KeyboardModifiers modifiers =
      key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
  QTest::keyClick(target, Qt::Key(key), modifiers);
  QCOMPARE(hesapla.count(), 1);
  QCOMPARE(bitBtn.count(), bitBtnClicks);
  QCOMPARE(QApplication::focusWidget(), target);
  QVERIFY(!form_->hiddenCalculateButton->isDefault() &&
          !form_->hiddenCalculateButton->autoDefault());
  QVERIFY(!form_->calculateButton->isDefault() && !form_->calculateButton->autoDefault());
}

void TestForm::enterInAnEditClicksNothing() {
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get(), kHangLimitMs));
  QSignalSpy hesapla(form_->hiddenCalculateButton, &QPushButton::clicked);
  QSignalSpy bitBtn(form_->calculateButton, &QPushButton::clicked);
  for (QLineEdit* edit : {form_->iterationsEdit, form_->temperatureEdit, form_->fResultEdit}) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
  }
  QCOMPARE(hesapla.count(), 0);
  QCOMPARE(bitBtn.count(), 0);
}

// hesaplabuton lies under the tab pages: a mouse cannot reach it and no pixel of it shows.
void TestForm::hiddenButton() {
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get(), kHangLimitMs));
  const QRect place = form_->hiddenCalculateButton->geometry();
  QVERIFY(form_->pages->geometry().contains(place));
  QVERIFY(form_->hiddenCalculateButton->isVisible());

  for (int page = 0; page < form_->pages->count(); ++page) {
    form_->pages->setCurrentIndex(page);
    for (const QPoint at : {place.center(), place.topLeft(), place.bottomRight()}) {
      QWidget* top = form_->childAt(at);
      QVERIFY(top);
      QVERIFY(top != form_->hiddenCalculateButton);
      QVERIFY(form_->pages->isAncestorOf(top));
    }
    QSignalSpy clicked(form_->hiddenCalculateButton, &QPushButton::clicked);
    QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, place.center());
    QCOMPARE(clicked.count(), 0);

    // Its place looks the same with the button taken away (which also moves the focus away
    // from it, to a field elsewhere).
    form_->hiddenCalculateButton->setFocus();
    const QImage with = form_->grab(place).toImage();
    form_->hiddenCalculateButton->hide();
    const QImage without = form_->grab(place).toImage();
    form_->hiddenCalculateButton->show();
    QCOMPARE(with, without);
  }
}

// Every field is editable; the log has no scroll bars and wraps at its right edge.
void TestForm::fieldsAndLog() {
  for (QLineEdit* edit : form_->findChildren<QLineEdit*>()) {
    QVERIFY2(!edit->isReadOnly(), qPrintable(edit->objectName()));
  }
  QVERIFY(!form_->moveLog->isReadOnly());
  QCOMPARE(form_->moveLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(form_->moveLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(form_->moveLog->lineWrapMode(), QPlainTextEdit::WidgetWidth);

  form_->pages->setCurrentWidget(form_->logPage);
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get(), kHangLimitMs));
  form_->moveLog->setPlainText(QString(200, QLatin1Char('8')));
  QApplication::processEvents();
  QVERIFY(form_->moveLog->document()->firstBlock().layout()->lineCount() > 1);
}

// The button shows its 16 × 16 calculator left of the caption, 4 pixels apart, the pair centred.
void TestForm::bitBtnPicture() {
  const QImage image = CalculatorImage();
  QCOMPARE(image.size(), QSize(16, 16));
  QCOMPARE(qAlpha(image.pixel(0, 15)), 0);                  // transparent around it
  QCOMPARE(image.pixelColor(2, 0), QColor(Qt::black));      // frame
  QCOMPARE(image.pixelColor(6, 1), QColor(0, 0, 255));      // blue top band
  QCOMPARE(image.pixelColor(5, 4), QColor(Qt::white));      // display, upper left
  QCOMPARE(image.pixelColor(4, 7), QColor(255, 0, 0));      // dot on the first key
  QCOMPARE(image.pixelColor(5, 8), QColor(Qt::white));      // the key itself
  QCOMPARE(image.pixelColor(3, 9), QColor(192, 192, 192));  // grey between keys
  const QImage disabled = DisabledImage(image);
  QCOMPARE(disabled.pixelColor(2, 0), QColor(128, 128, 128));
  QCOMPARE(qAlpha(disabled.pixel(5, 4)), 0);

  const QIcon icon = form_->calculateButton->icon();
  QCOMPARE(form_->calculateButton->iconSize(), QSize(16, 16));
  QCOMPARE(icon.pixmap(16, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32), image);
  QCOMPARE(icon.pixmap(16, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32),
           disabled);

  // On the drawn button: the blue band marks the picture, dark caption pixels the text.
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get(), kHangLimitMs));
  const QImage face = form_->calculateButton->grab().toImage();
  int pictureLeft = -1;
  for (int x = 0; x < face.width() && pictureLeft < 0; ++x) {
    for (int y = 0; y < face.height(); ++y) {
      if (face.pixelColor(x, y) == QColor(0, 0, 255)) {
        pictureLeft = x - 3;  // the band starts 3 pixels into the picture
        break;
      }
    }
  }
  QVERIFY(pictureLeft > 0);
  const auto isCaption = [&](int x) {
    for (int y = 4; y < face.height() - 4; ++y) {
      if (qGray(face.pixel(x, y)) < 100) return true;
    }
    return false;
  };
  int textLeft = pictureLeft + 16, textRight = -1;
  while (textLeft < face.width() && !isCaption(textLeft)) ++textLeft;
  for (int x = face.width() - 4; x > textLeft && textRight < 0; --x) {
    if (isCaption(x)) textRight = x;
  }
  // The caption's first ink lies one or two pixels after its start ("H" has a side bearing).
  const int gap = textLeft - (pictureLeft + 16);
  QVERIFY2(gap >= 4 && gap <= 6, qPrintable(QString::number(gap)));
  // Picture, 4 pixels and the caption's advance, centred.
  const int pair =
      16 + 4 + form_->calculateButton->fontMetrics().horizontalAdvance(QStringLiteral("Hesapla"));
  QVERIFY2(std::abs(pictureLeft - (face.width() - pair) / 2) <= 1,
           qPrintable(QStringLiteral("picture at %1, pair %2 wide").arg(pictureLeft).arg(pair)));
  QVERIFY(textRight < pictureLeft + pair);
}

// Under a right-to-left locale the labels, edits and log read right to left while every
// alignment and position stays: "-1" then shows as "1-" does in left-to-right reading, at the
// same place. Other locales, Turkish included, read left to right.
void TestForm::readingDirection() {
  QList<QWidget*> all;
  for (QWidget* w : form_->findChildren<QWidget*>()) {
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) all << w;
  }
  form_->grab();  // lays out the tab pages first
  QList<QRect> geometries;
  for (QWidget* w : all) geometries << w->geometry();

  TForm1 leftToRight(*rng_);
  leftToRight.applyReadingDirection(QLocale(QLocale::Turkish, QLocale::Turkey));
  const auto face = [](QWidget* w, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(w)) label->setText(text);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(text);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->setPlainText(text);
    return w->grab().toImage();
  };
  const auto readsAs = [&](const char* name, const QString& text, const QString& leftToRightText) {
    QWidget* w = form_->findChild<QWidget*>(QLatin1String(name));
    QWidget* reference = leftToRight.findChild<QWidget*>(QLatin1String(name));
    return face(w, text) == face(reference, leftToRightText);
  };

  form_->applyReadingDirection(QLocale(QLocale::Arabic, QLocale::Egypt));
  for (const char* name : {"Tsedit", "Edit2", "Label4", "Label2", "Memo1"}) {
    QVERIFY2(readsAs(name, "-1", "1-"), name);
    QVERIFY2(readsAs(name, "abc", "abc"), name);  // still aligned left
  }
  QCOMPARE(form_->moveLog->layoutDirection(), Qt::RightToLeft);  // scroll bars would go left
  form_->moveLog->clear();
  QCOMPARE(form_->moveLog->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
  for (QWidget* w :
       {static_cast<QWidget*>(form_.get()), static_cast<QWidget*>(form_->pages),
        static_cast<QWidget*>(form_->calculateButton), static_cast<QWidget*>(form_->fChart)}) {
    QCOMPARE(w->layoutDirection(), Qt::LeftToRight);
  }
  for (int i = 0; i < all.size(); ++i) QCOMPARE(all[i]->geometry(), geometries[i]);

  form_->applyReadingDirection(QLocale(QLocale::Turkish, QLocale::Turkey));
  for (const char* name : {"Tsedit", "Label4", "Memo1"}) QVERIFY2(readsAs(name, "-1", "-1"), name);
  for (QWidget* w : all) QCOMPARE(w->layoutDirection(), Qt::LeftToRight);
}

void TestForm::applicationTitle_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("title");
  QTest::newRow("ABC.DEF.EXE") << "ABC.DEF.EXE"
                               << "Abc";
  QTest::newRow("this program") << "/usr/local/bin/isilislem"
                                << "isilislem";
  QTest::newRow("dot in a folder only") << "/opt/Tools.v2/RUN"
                                        << "Run";
  QTest::newRow("first letter keeps its case") << "mixedCase.bin"
                                               << "mixedcase";
  QTest::newRow("Turkish letters") << "/tmp/ÇAĞRI.EXE"
                                   << "Çağri";
  QTest::newRow("starts with a dot") << "/home/u/.hidden"
                                     << "";
  QTest::newRow("empty") << ""
                         << "";
}

void TestForm::applicationTitle() {
  QFETCH(QString, file);
  QFETCH(QString, title);
  QCOMPARE(ApplicationTitle(file), title);
}

// Qt's own texts follow the user's language where Qt ships a translation for it; the window's
// own texts and its left-to-right layout stay, Arabic included.
void TestForm::toolkitTextsInTheUsersLanguage_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<bool>("translated");
  QTest::addColumn<QString>("selectAll");  // the log's context menu entry
  QTest::newRow("Turkish") << QLocale(QLocale::Turkish, QLocale::Turkey) << true
                           << QStringLiteral("Tümünü Seç");
  QTest::newRow("Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt) << true << QString();
  QTest::newRow("C") << QLocale::c() << false << QStringLiteral("Select All");
}

void TestForm::toolkitTextsInTheUsersLanguage() {
  QFETCH(QLocale, locale);
  QFETCH(bool, translated);
  QFETCH(QString, selectAll);
  QCOMPARE(InstallToolkitTranslation(locale), translated);
  TForm1 form(*rng_);
  std::unique_ptr<QMenu> menu(form.moveLog->createStandardContextMenu());
  QStringList entries;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) entries << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
  if (!selectAll.isEmpty()) QVERIFY2(entries.contains(selectAll), qPrintable(entries.join(", ")));
  if (translated) QVERIFY2(!entries.contains(QStringLiteral("Select All")), qPrintable(entries.join(", ")));
  QCOMPARE(form.calculateButton->text(), QStringLiteral("Hesapla"));
  QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
  QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
  for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

QTEST_MAIN(TestForm)
#include "form_test.moc"
