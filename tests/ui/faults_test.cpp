// A failure leaves nothing behind. After every kind of fault, and after a text that does not
// convert, the next run from the same generator state gives, to the bit, what a window that
// never failed gives: the same log, the same points, the same result fields, the same generator
// state, and the floating-point unit in the mode it was in. A change of the regional settings
// between presses changes only the decimal separator of what is written.
//
// The reference is the product itself: windows that never failed, with the same parser and
// engine. So this test checks that a failure leaves no trace, not that the parser or the engine
// compute the right values; a fault in either would be in the reference too. Those have their
// own tests in tests/text and tests/engine.
//
// The outputs of the failure-free windows are recorded in initTestCase, before anything in
// this process has failed.
#include "engine/anneal.h"
#include "error_box.h"
#include "hang_limit.h"
#include "log_wait.h"
#include "tests/numeric/fpu_control.h"
#include "ui/chart/chart.h"
#include "ui/isilislem.h"

#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// What a press leaves in the window.
struct TOutcome {
  QString log;
  QStringList results;
  std::uint32_t state = 0;
  std::vector<double> f, x1, x2;
};

// The values are compared by their bits; a mismatch is reported by name.
QString Difference(const TOutcome& got, const TOutcome& expected) {
  const auto sameBits = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  };
  if (got.log != expected.log) return QStringLiteral("log");
  if (got.results != expected.results)
    return QStringLiteral("results %1 instead of %2")
        .arg(got.results.join(QLatin1Char(' ')), expected.results.join(QLatin1Char(' ')));
  if (got.state != expected.state) return QStringLiteral("generator state");
  if (!sameBits(got.f, expected.f)) return QStringLiteral("F points");
  if (!sameBits(got.x1, expected.x1)) return QStringLiteral("X1 points");
  if (!sameBits(got.x2, expected.x2)) return QStringLiteral("X2 points");
  return QString();
}

std::vector<double> Values(const TLineSeries* series) {
  return {series->values().begin(), series->values().end()};
}

// Parameter texts that run to the end, in the order iterations, cooling, lower bound, upper
// bound, temperature, written with a full stop.
const QList<QStringList> kRuns = {
    {"10000", "0.85", "-1", "3", "500"},             // the defaults
    {"3000", "0.85", "-1E50", "1E50", "-1E300"},     // every move accepted, far from the origin
    {"20000", "0.999", "-1", "3", "1E-300"},         // the temperature sinks among the subnormals
    {"2000", "0.5", "-1E-310", "3E-310", "-1E300"},  // subnormal coordinates
};

QStringList WithSeparator(QStringList texts, const QString& separator) {
  for (QString& text : texts) text.replace(QLatin1Char('.'), separator);
  return texts;
}

void ChangeSettings(QWidget* form, const QLocale& locale) {
  QLocale::setDefault(locale);
  QEvent change(QEvent::LocaleChange);
  QApplication::sendEvent(form, &change);
}

}  // namespace

class TestFaults : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void nextRunIsUntouched_data();
  void nextRunIsUntouched();
  void settingsChangeOnlyTheSeparator_data();
  void settingsChangeOnlyTheSeparator();

 private:
  bool newWindow();  // a fresh window on a fresh generator; false when it is not shown
  TShownBox press(const QStringList& texts);
  TOutcome outcome() const;

  QLocale savedDefault_;
  std::vector<TOutcome> alone_;     // kRuns[i] on a fresh generator
  std::vector<TOutcome> afterRun_;  // kRuns[i] after kRuns[0], on a fresh generator
  std::unique_ptr<engine::TRandomSource> rng_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TErrorBoxCloser> boxes_;
};

void TestFaults::initTestCase() {
  savedDefault_ = QLocale();
  QLocale::setDefault(QLocale::c());
  QVERIFY(newWindow());
  for (const QStringList& texts : kRuns) {
    *rng_ = engine::TRandomSource();
    QVERIFY(!press(texts).shown);
    alone_.push_back(outcome());

    *rng_ = engine::TRandomSource();
    QVERIFY(!press(kRuns[0]).shown);
    QVERIFY(!press(texts).shown);
    afterRun_.push_back(outcome());
  }
  QVERIFY(!alone_[1].x1.empty() && !alone_[3].x1.empty());
}

void TestFaults::cleanupTestCase() {
  boxes_.reset();
  form_.reset();
  QLocale::setDefault(savedDefault_);
}

void TestFaults::init() {
  QLocale::setDefault(QLocale::c());
  QVERIFY(newWindow());
}

void TestFaults::cleanup() {
  boxes_.reset();
  form_.reset();
  rng_.reset();
  QLocale::setDefault(QLocale::c());
  QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

bool TestFaults::newWindow() {
  boxes_.reset();
  form_.reset();
  rng_ = std::make_unique<engine::TRandomSource>();
  form_ = std::make_unique<TForm1>(*rng_);
  form_->show();
  boxes_ = std::make_unique<TErrorBoxCloser>();
  return QTest::qWaitForWindowExposed(form_.get(), kHangLimitMs);
}

TShownBox TestFaults::press(const QStringList& texts) {
  QLineEdit* const fields[] = {form_->iterationsEdit, form_->coolingEdit, form_->lowerBoundEdit,
                               form_->upperBoundEdit, form_->temperatureEdit};
  for (int i = 0; i < 5; ++i) fields[i]->setText(texts[i]);
  form_->hiddenCalculateButton->setFocus();
  QTest::keyClick(form_->hiddenCalculateButton, Qt::Key_Return);
  if (!WaitForLog(*form_)) qWarning("the log did not fill");
  return boxes_->take();
}

TOutcome TestFaults::outcome() const {
  return {form_->moveLog->toPlainText(),
          {form_->x1ResultEdit->text(), form_->x2ResultEdit->text(), form_->fResultEdit->text()},
          rng_->State(),
          Values(form_->fSeries),
          Values(form_->x1Series),
          Values(form_->x2Series)};
}

void TestFaults::nextRunIsUntouched_data() {
  QTest::addColumn<QStringList>("texts");
  QTest::addColumn<QString>("message");

  QTest::newRow("division by zero")
      << QStringList{"10000", "0.85", "-1", "3", "0"} << "Floating point division by zero.";
  QTest::newRow("invalid operation")
      << QStringList{"50", "0.85", "0", "0", "0"} << "Invalid floating point operation.";
  QTest::newRow("overflow of the objective")
      << QStringList{"10000", "0.85", "1E200", "1E200", "500"} << "Floating point overflow.";
  QTest::newRow("overflow of e^(-D/T)")
      << QStringList{"100000", "0.85", "-1", "3", "-1"} << "Floating point overflow.";
  QTest::newRow("overflow of the cooled temperature")
      << QStringList{"10000", "1E308", "-1", "3", "10"} << "Floating point overflow.";
  QTest::newRow("overflow storing a parsed real")
      << QStringList{"10000", "0.85", "-1", "3", "1E400"} << "Floating point overflow.";
  QTest::newRow("count text does not convert")
      << QStringList{"1e4", "0.85", "-1", "3", "500"} << "'1e4' is not a valid integer value.";
  QTest::newRow("real text does not convert") << QStringList{"10000", "0.85", "-1", "3", "5 00"}
                                              << "'5 00' is not a valid floating point value.";
}

void TestFaults::nextRunIsUntouched() {
  QFETCH(QStringList, texts);
  QFETCH(QString, message);

  // Rounding, precision and exception masks (not the sticky flags, which painting and the
  // message box may set).
  const fpu::Control mode = fpu::Read();
  for (qsizetype i = 0; i < kRuns.size(); ++i) {
    *rng_ = engine::TRandomSource();
    QCOMPARE(press(texts).text, message);
    QVERIFY(fpu::Read() == mode);

    *rng_ = engine::TRandomSource();
    QVERIFY(!press(kRuns[i]).shown);
    const QString difference = Difference(outcome(), alone_[i]);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(i).arg(difference)));
  }
}

void TestFaults::settingsChangeOnlyTheSeparator_data() {
  QTest::addColumn<QList<QLocale>>("changes");
  QTest::addColumn<QString>("separator");

  const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
  QTest::newRow("Turkish") << QList<QLocale>{QLocale(QLocale::Turkish, QLocale::Turkey)} << ",";
  QTest::newRow("German") << QList<QLocale>{QLocale(QLocale::German, QLocale::Germany)} << ",";
  QTest::newRow("Arabic") << QList<QLocale>{arabic} << QStringLiteral("\u066B");
  QTest::newRow("Arabic, then back") << QList<QLocale>{arabic, QLocale::c()} << ".";
}

void TestFaults::settingsChangeOnlyTheSeparator() {
  QFETCH(QList<QLocale>, changes);
  QFETCH(QString, separator);

  for (qsizetype i = 0; i < kRuns.size(); ++i) {
    ChangeSettings(form_.get(), QLocale::c());
    *rng_ = engine::TRandomSource();
    QVERIFY(!press(kRuns[0]).shown);

    for (const QLocale& locale : changes) ChangeSettings(form_.get(), locale);
    QVERIFY(!press(WithSeparator(kRuns[i], separator)).shown);
    TOutcome expected = afterRun_[i];
    expected.log.replace(QLatin1Char('.'), separator);
    expected.results = WithSeparator(expected.results, separator);
    const QString difference = Difference(outcome(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(i).arg(difference)));
  }
}

QTEST_MAIN(TestFaults)
#include "faults_test.moc"
