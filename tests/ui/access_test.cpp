// What every user can reach: the names and descriptions a screen reader gets through
// QAccessible, the focus at start, and the button picture drawn sharp on dense screens.
#include "engine/anneal.h"
#include "hang_limit.h"
#include "text/number_text.h"
#include "ui/calculator_icon.h"
#include "ui/chart/chart.h"
#include "ui/isilislem.h"
#include "ui/run/progress_dialog.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <memory>

class TestAccess : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void names_data();
  void names();
  void chartDescriptionsAfterARun();
  void hiddenButtonHasTheFocus();
  void oneFocusedObjectAtStart();
  void pictureSharp_data();
  void pictureSharp();

 private:
  std::unique_ptr<engine::TRandomSource> rng_;
  std::unique_ptr<TForm1> form_;
};

void TestAccess::init() {
  rng_ = std::make_unique<engine::TRandomSource>();
  form_ = std::make_unique<TForm1>(*rng_);
}

void TestAccess::cleanup() {
  form_.reset();
  rng_.reset();
}

void TestAccess::names_data() {
  QTest::addColumn<QString>("objectName");
  QTest::addColumn<QAccessible::Role>("role");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("description");
  const auto row = [](const char* object, QAccessible::Role role, const QString& name,
                      const QString& description = QString()) {
    QTest::newRow(object) << QString::fromLatin1(object) << role << name << description;
  };
  row("altsiniredit", QAccessible::EditableText, QStringLiteral("Başlangıç Değerleri, alt"));
  row("ustsiniredit", QAccessible::EditableText, QStringLiteral("Başlangıç Değerleri, üst"));
  row("Tsedit", QAccessible::EditableText, QStringLiteral("Başlangıç Sıcaklık Değeri"));
  row("iterasyonedit", QAccessible::EditableText, QStringLiteral("Iterasyon Sayısı"));
  row("sogutmakatEdit", QAccessible::EditableText, QStringLiteral("Soğutma Katsayısı"));
  row("Edit1", QAccessible::EditableText, QStringLiteral("X1"));
  row("Edit2", QAccessible::EditableText, QStringLiteral("X2"));
  row("Edit3", QAccessible::EditableText, QStringLiteral("F(X1,X2)"));
  row("Memo1", QAccessible::EditableText, QStringLiteral("Tümü"),
      QStringLiteral("X1 X2 ve F(X1,X2 Değerleri)"));
  row("Chart1", QAccessible::Chart, QStringLiteral("Fonksiyon, F(X1,X1)"),
      QStringLiteral("0 nokta"));
  row("Chart2", QAccessible::Chart, QStringLiteral("Fonksiyon, X1"), QStringLiteral("0 nokta"));
  row("Chart3", QAccessible::Chart, QStringLiteral("X2 Değerleri, X2"), QStringLiteral("0 nokta"));
  row("hesaplabuton", QAccessible::Button, QStringLiteral("Hesapla"),
      QStringLiteral("Girilen değerlerle aramayı başlatır"));
  row("BitBtn1", QAccessible::Button, QStringLiteral("Hesapla"),
      QStringLiteral("Girilen değerlerle aramayı başlatır"));
  row("TabSheet1", QAccessible::Client, QStringLiteral("F(X1,X1)"));
  row("TabSheet2", QAccessible::Client, QStringLiteral("X1"));
  row("TabSheet3", QAccessible::Client, QStringLiteral("X2"));
  row("TabSheet4", QAccessible::Client, QStringLiteral("Tümü"));
  row("ProgressBar", QAccessible::ProgressBar, QStringLiteral("İlerleme"));
}

void TestAccess::names() {
  QFETCH(QString, objectName);
  QFETCH(QAccessible::Role, role);
  QFETCH(QString, name);
  QFETCH(QString, description);
  TProgressDialog progress(form_.get(), U'.', U',');  // what a long run shows over the window
  auto* widget = form_->findChild<QWidget*>(objectName);
  QVERIFY(widget);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  QVERIFY(accessible);
  QCOMPARE(accessible->role(), role);
  QCOMPARE(accessible->text(QAccessible::Name), name);
  QCOMPARE(accessible->text(QAccessible::Description), description);
}

// After a run each chart tells its point count and its first, lowest, highest and last value
// as the result fields write numbers. (The values come from the product's own series and
// conversion: this checks the wiring, not the arithmetic.)
void TestAccess::chartDescriptionsAfterARun() {
  form_->iterationsEdit->setText(QStringLiteral("300"));
  form_->calculateButton->click();
  for (TChart* chart : {form_->fChart, form_->x1Chart, form_->x2Chart}) {
    const TLineSeries& series = *chart->series();
    QVERIFY(series.count() > 1);
    const auto text = [&](double v) {
      return QString::fromStdString(text::RealToText(v, form_->decimalSeparator()));
    };
    const QString expected = QStringLiteral("%1 nokta; ilk %2; en düşük %3; en yüksek %4; son %5")
                                 .arg(series.count())
                                 .arg(text(series.value(0)), text(series.minimum()),
                                      text(series.maximum()), text(series.value(series.count() - 1)));
    QCOMPARE(QAccessible::queryAccessibleInterface(chart)->text(QAccessible::Description),
             expected);
  }
}

// The hidden button keeps the focus when the window opens, and says so to a screen reader.
void TestAccess::hiddenButtonHasTheFocus() {
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get(), kHangLimitMs));
  QCOMPARE(QApplication::focusWidget(), form_->hiddenCalculateButton);
  QAccessibleInterface* accessible =
      QAccessible::queryAccessibleInterface(form_->hiddenCalculateButton);
  QVERIFY(accessible->state().focused);
}

namespace {

void CollectFocused(QAccessibleInterface* node, QStringList& focused, int depth = 0) {
  if (!node || depth > 30) return;
  if (node->state().focused)
    focused << QStringLiteral("%1 '%2'").arg(node->role()).arg(node->text(QAccessible::Name));
  for (int i = 0; i < node->childCount(); ++i) CollectFocused(node->child(i), focused, depth + 1);
}

}  // namespace

// A screen reader that walks the window at start meets one focused object, the hidden button;
// the current page tab says it is focused only once the tab bar has the focus. A screen reader
// that asks the tab bar for its focused child hears the same: none at start, the current tab
// while the bar has the focus, none again once the focus has left.
void TestAccess::oneFocusedObjectAtStart() {
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get(), kHangLimitMs));
  QStringList focused;
  CollectFocused(QAccessible::queryAccessibleInterface(form_.get()), focused);
  QCOMPARE(focused, QStringList{QStringLiteral("%1 'Hesapla'").arg(QAccessible::Button)});
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form_->pages->tabBar());
  QVERIFY(bar);
  QCOMPARE(bar->focusChild(), nullptr);

  form_->pages->setCurrentWidget(form_->x1Page);
  form_->pages->tabBar()->setFocus();
  focused.clear();
  CollectFocused(QAccessible::queryAccessibleInterface(form_.get()), focused);
  QVERIFY(focused.contains(QStringLiteral("%1 'X1'").arg(QAccessible::PageTab)));
  QVERIFY(!focused.contains(QStringLiteral("%1 'Hesapla'").arg(QAccessible::Button)));
  QAccessibleInterface* tab = bar->focusChild();
  QVERIFY(tab);
  QCOMPARE(tab->role(), QAccessible::PageTab);
  QCOMPARE(tab->text(QAccessible::Name), QStringLiteral("X1"));
  QCOMPARE(bar->indexOfChild(tab), 1);

  form_->calculateButton->setFocus();
  QCOMPARE(bar->focusChild(), nullptr);
}

// At each device pixel ratio the picture is 16 × 16 logical pixels, each a block of whole
// device pixels in one of the design's colours: every device pixel shows the logical pixel it
// lies in. The icon hands out that image rather than an enlargement.
namespace {

// Where an enlarged picture differs from its 16 × 16 design: the first device pixel that does
// not show the logical pixel it lies in; empty where none does.
QString FirstBlend(const QImage& image, const QImage& design) {
  const qreal ratio = image.devicePixelRatio();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int lx = static_cast<int>(std::floor(x / ratio));
      const int ly = static_cast<int>(std::floor(y / ratio));
      if (image.pixel(x, y) != design.pixel(lx, ly))
        return QStringLiteral("device pixel %1,%2").arg(x).arg(y);
    }
  }
  return {};
}

}  // namespace

void TestAccess::pictureSharp_data() {
  QTest::addColumn<qreal>("ratio");
  QTest::addColumn<int>("side");
  QTest::newRow("1") << qreal(1) << 16;
  QTest::newRow("1.5") << qreal(1.5) << 24;
  QTest::newRow("2") << qreal(2) << 32;
  QTest::newRow("3") << qreal(3) << 48;
}

void TestAccess::pictureSharp() {
  QFETCH(qreal, ratio);
  QFETCH(int, side);
  const QImage design = CalculatorImage();
  const QImage image = CalculatorImage(ratio);
  QCOMPARE(image.size(), QSize(side, side));
  QCOMPARE(image.devicePixelRatio(), ratio);
  QCOMPARE(image.deviceIndependentSize(), QSizeF(16, 16));
  QCOMPARE(FirstBlend(image, design), QString());
  const QImage disabled = DisabledCalculatorImage(ratio);
  QCOMPARE(disabled.devicePixelRatio(), ratio);
  QCOMPARE(FirstBlend(disabled, DisabledImage(design)), QString());

  const QIcon icon = form_->calculateButton->icon();
  const QImage shown =
      icon.pixmap(QSize(16, 16), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(shown.size(), QSize(side, side));
  QVERIFY(shown == image);
  const QImage shownDisabled = icon.pixmap(QSize(16, 16), ratio, QIcon::Disabled)
                                   .toImage()
                                   .convertToFormat(QImage::Format_ARGB32);
  QVERIFY(shownDisabled == disabled);
}

QTEST_MAIN(TestAccess)
#include "access_test.moc"
