// The calculate command driven through the real window: field texts in, log lines, chart
// points, result fields and error boxes out.
#include "engine/anneal.h"
#include "error_box.h"
#include "hang_limit.h"
#include "log_wait.h"
#include "text/number_text.h"
#include "ui/desktop/application_title.h"
#include "ui/chart/chart.h"
#include "ui/isilislem.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>
#include <tuple>

namespace {

const QString kFirstDefaultLine =
    QStringLiteral("X1 :0.924649800103763    X2 :0.235419782097842    f(X,Y) :38.3908236068662");

QStringList LogLines(const QPlainTextEdit* memo) {
  const QString text = memo->toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

std::uint32_t StateAfter(int draws) {
  engine::TRandomSource rng;
  for (int i = 0; i < draws; ++i) rng.NextBelow(100);
  return rng.State();
}

}  // namespace

class TestCommand : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void runs_data();
  void runs();
  void failures_data();
  void failures();
  void secondPressContinuesTheSequence();
  void bothButtonsAreOnePath();
  void zeroTemperatureWithAnEqualCandidate();
  void regionalSeparator();
  void errorBoxLooks();
  void errorBoxReadsLeftToRight_data();
  void errorBoxReadsLeftToRight();
  void errorBoxIsolatesTheFieldsText_data();
  void errorBoxIsolatesTheFieldsText();
  void logLinesMatchSeriesPoints();
  void regionalChangeDuringALongRun();

 private:
  void setFields(const QStringList& texts);  // iterations, cooling, lower, upper, temperature
  TShownBox press();

  std::unique_ptr<engine::TRandomSource> rng_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TErrorBoxCloser> boxes_;
};

void TestCommand::init() {
  rng_ = std::make_unique<engine::TRandomSource>();
  form_ = std::make_unique<TForm1>(*rng_);
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get(), kHangLimitMs));
  boxes_ = std::make_unique<TErrorBoxCloser>();
}

void TestCommand::cleanup() {
  boxes_.reset();
  form_.reset();
  rng_.reset();
  QLocale::setDefault(QLocale::system());
  QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestCommand::setFields(const QStringList& texts) {
  QLineEdit* const fields[] = {form_->iterationsEdit, form_->coolingEdit, form_->lowerBoundEdit,
                               form_->upperBoundEdit, form_->temperatureEdit};
  for (int i = 0; i < 5; ++i) {
    fields[i]->clear();
    QTest::keyClicks(fields[i], texts[i]);
  }
}

TShownBox TestCommand::press() {
  form_->hiddenCalculateButton->setFocus();
  QTest::keyClick(form_->hiddenCalculateButton, Qt::Key_Return);
  if (!WaitForLog(*form_)) qWarning("the log did not fill");
  return boxes_->take();
}

// Runs that end normally: the log, the points and the result fields.
void TestCommand::runs_data() {
  QTest::addColumn<QStringList>("fields");
  QTest::addColumn<int>("moves");
  QTest::addColumn<QString>("firstLine");
  QTest::addColumn<QStringList>("results");

  const QStringList startPoint = {"-0.0313730277413251", "0.60765404217658", "37.8685519494475"};
  QTest::newRow("defaults on a fresh generator")
      << QStringList{"10000", "0.85", "-1", "3", "500"} << 28 << kFirstDefaultLine
      << QStringList{"0.934446241645558", "0.8691671498764", "0.00591544935925556"};
  QTest::newRow("no iterations: the start point")
      << QStringList{"0", "0.85", "-1", "3", "500"} << 0 << QString() << startPoint;
  QTest::newRow("negative iterations: the start point")
      << QStringList{"-5", "0.85", "-1", "3", "500"} << 0 << QString() << startPoint;
  QTest::newRow("hexadecimal count, spaces around reals")
      << QStringList{"$2710", " 0.85 ", "-1", " 3", "500 "} << 28 << kFirstDefaultLine
      << QStringList{"0.934446241645558", "0.8691671498764", "0.00591544935925556"};
}

void TestCommand::runs() {
  QFETCH(QStringList, fields);
  QFETCH(int, moves);
  QFETCH(QString, firstLine);
  QFETCH(QStringList, results);

  setFields(fields);
  const TShownBox box = press();
  QVERIFY2(!box.shown, qPrintable(box.text));

  const QStringList lines = LogLines(form_->moveLog);
  QCOMPARE(lines.size(), moves);
  if (moves > 0) QCOMPARE(lines.front(), firstLine);
  for (TLineSeries* series : {form_->fSeries, form_->x1Series, form_->x2Series})
    QCOMPARE(series->count(), moves);
  QCOMPARE(form_->x1ResultEdit->text(), results[0]);
  QCOMPARE(form_->x2ResultEdit->text(), results[1]);
  QCOMPARE(form_->fResultEdit->text(), results[2]);
}

// Failures: the box text, what stays cleared, what survives, and the generator.
void TestCommand::failures_data() {
  QTest::addColumn<QStringList>("fields");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("draws");  // -1: the run drew; the state must have moved on

  QTest::newRow("iterations abc") << QStringList{"abc", "0.85", "-1", "3", "500"}
                                  << "'abc' is not a valid integer value." << 0;
  QTest::newRow("iterations with a trailing space")
      << QStringList{"10000 ", "0.85", "-1", "3", "500"} << "'10000 ' is not a valid integer value."
      << 0;
  QTest::newRow("iterations beyond 32 bits") << QStringList{"2147483648", "0.85", "-1", "3", "500"}
                                             << "'2147483648' is not a valid integer value." << 0;
  QTest::newRow("cooling with a comma") << QStringList{"10000", "0,85", "-1", "3", "500"}
                                        << "'0,85' is not a valid floating point value." << 0;
  QTest::newRow("empty lower bound") << QStringList{"10000", "0.85", "", "3", "500"}
                                     << "'' is not a valid floating point value." << 0;
  QTest::newRow("exponent past the readable limit")
      << QStringList{"10000", "0.85", "-1", "1E5000", "500"}
      << "'1E5000' is not a valid floating point value." << 0;
  QTest::newRow("real too large for a double")
      << QStringList{"10000", "0.85", "-1", "3", "1E400"} << "Floating point overflow." << 0;
  QTest::newRow("markup is shown as typed") << QStringList{"<b>1</b>", "0.85", "-1", "3", "500"}
                                            << "'<b>1</b>' is not a valid integer value." << 0;
  QTest::newRow("zero temperature")
      << QStringList{"10000", "0.85", "-1", "3", "0"} << "Floating point division by zero." << -1;
  QTest::newRow("huge bounds overflow the objective")
      << QStringList{"10000", "0.85", "1E200", "1E200", "500"} << "Floating point overflow." << -1;
  QTest::newRow("negative temperature drifts until e^(-D/T) overflows")
      << QStringList{"100000", "0.85", "-1", "3", "-1"} << "Floating point overflow." << -1;
}

void TestCommand::failures() {
  QFETCH(QStringList, fields);
  QFETCH(QString, message);
  QFETCH(int, draws);

  // A completed run first, so that there is output to clear and results to keep.
  press();
  QCOMPARE(LogLines(form_->moveLog).size(), 28);
  const std::uint32_t before = rng_->State();

  setFields(fields);
  const TShownBox box = press();
  QVERIFY(box.shown);
  QCOMPARE(box.text, message);

  const int lines = static_cast<int>(LogLines(form_->moveLog).size());
  for (TLineSeries* series : {form_->fSeries, form_->x1Series, form_->x2Series})
    QCOMPARE(series->count(), lines);
  QCOMPARE(form_->x1ResultEdit->text(), QStringLiteral("0.934446241645558"));
  QCOMPARE(form_->fResultEdit->text(), QStringLiteral("0.00591544935925556"));
  if (draws == 0) {
    QCOMPARE(lines, 0);
    QCOMPARE(rng_->State(), before);
  } else {
    QVERIFY(rng_->State() != before);
  }

  // The window works normally afterwards.
  setFields({"10000", "0.85", "-1", "3", "500"});
  QVERIFY(!press().shown);
  QVERIFY(!LogLines(form_->moveLog).isEmpty());
}

void TestCommand::secondPressContinuesTheSequence() {
  QVERIFY(!press().shown);
  const QString first = form_->x1ResultEdit->text();
  QVERIFY(!press().shown);
  QCOMPARE(LogLines(form_->moveLog).size(), 12);
  QVERIFY(form_->x1ResultEdit->text() != first);
  QCOMPARE(rng_->State(), StateAfter(2 * (4 + 5 * 10000)));
}

// BitBtn1 clicks hesaplabuton: the same output and generator sequence as Enter on the hidden
// button, with the focus staying on the button used.
void TestCommand::bothButtonsAreOnePath() {
  engine::TRandomSource otherRng;
  TForm1 other(otherRng);
  other.show();
  QVERIFY(QTest::qWaitForWindowExposed(&other, kHangLimitMs));

  for (int round = 0; round < 2; ++round) {
    press();
    other.calculateButton->setFocus();
    QTest::mouseClick(other.calculateButton, Qt::LeftButton);
    QVERIFY(WaitForLog(other));
    QCOMPARE(other.moveLog->toPlainText(), form_->moveLog->toPlainText());
    QCOMPARE(other.x1ResultEdit->text(), form_->x1ResultEdit->text());
    QCOMPARE(other.fResultEdit->text(), form_->fResultEdit->text());
    QCOMPARE(otherRng.State(), rng_->State());
  }
  QCOMPARE(QApplication::focusWidget(), other.calculateButton);
  QVERIFY(form_->hiddenCalculateButton->hasFocus() || !form_->isActiveWindow());
}

// T = 0 and a first candidate that is not better but exactly as good: 0 / 0.
void TestCommand::zeroTemperatureWithAnEqualCandidate() {
  for (int i = 0; i < 651; ++i) rng_->NextBelow(100);  // reach a sequence with D = 0 early
  setFields({"50", "0.85", "0", "0.5", "0"});
  const TShownBox box = press();
  QCOMPARE(box.text, QStringLiteral("Invalid floating point operation."));
  QCOMPARE(LogLines(form_->moveLog).size(), 3);  // improving moves before it stay
  QCOMPARE(form_->fSeries->count(), 3);
}

// The decimal separator comes from the regional settings and follows their changes.
void TestCommand::regionalSeparator() {
  QCOMPARE(form_->decimalSeparator(), U'.');

  QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
  QEvent change(QEvent::LocaleChange);
  QApplication::sendEvent(form_.get(), &change);
  QCOMPARE(form_->decimalSeparator(), U',');
  QCOMPARE(form_->fChart->thousandsSeparator(), U'.');

  // The default cooling text no longer reads, although the iteration count did.
  QCOMPARE(press().text, QStringLiteral("'0.85' is not a valid floating point value."));
  setFields({"10000", "0,85", "-1", "3", "500"});
  QVERIFY(!press().shown);
  QCOMPARE(
      LogLines(form_->moveLog).front(),
      QStringLiteral("X1 :0,924649800103763    X2 :0,235419782097842    f(X,Y) :38,3908236068662"));
  QCOMPARE(form_->x1ResultEdit->text(), QStringLiteral("0,934446241645558"));

  QLocale::setDefault(QLocale::c());
  QApplication::sendEvent(form_.get(), &change);
  QCOMPARE(form_->decimalSeparator(), U'.');

  // A locale set on the window itself wins over the default, until it is unset.
  form_->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
  QCOMPARE(form_->decimalSeparator(), U',');
  QCOMPARE(form_->fChart->thousandsSeparator(), U'.');
  form_->unsetLocale();
  QCOMPARE(form_->decimalSeparator(), U'.');
}

void TestCommand::errorBoxLooks() {
  form_->setLayoutDirection(Qt::RightToLeft);
  setFields({"abc", "0.85", "-1", "3", "500"});
  const TShownBox box = press();
  QVERIFY(box.shown);
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttonCount, 1);
  QVERIFY(box.okButton);
  QVERIFY(box.modal);
  QCOMPARE(box.direction, Qt::LeftToRight);
  QCOMPARE(box.title, ApplicationTitle());
  QCOMPARE(box.textFormat, Qt::PlainText);
  QVERIFY(box.okFocused);
}

// Whatever the reading order of the regional settings and whatever the text's first letter,
// the box reads left to right, shows the message as typed, and all of it when it is long,
// opening at its start when it scrolls.
void TestCommand::errorBoxReadsLeftToRight_data() {
  QTest::addColumn<QLocale>("regional");
  QTest::addColumn<QString>("typed");  // into the lower bound
  const QString longText = QStringLiteral("abcdefghij").repeated(400);
  const QString longWords = QStringLiteral("abc defgh ").repeated(400);
  const QString longRightToLeft = QStringLiteral("عربي١٢٣٤٥٦").repeated(400);
  for (const auto& [order, locale] : {std::pair{"left to right", QLocale::c()},
                                      std::pair{"right to left",
                                                QLocale(QLocale::Arabic, QLocale::Egypt)}}) {
    const auto row = [&](const char* text) {
      return &QTest::addRow("%s, %s", text, order);
    };
    *row("right-to-left first") << locale << QStringLiteral("عربي١٢");
    *row("left-to-right") << locale << QStringLiteral("abc");
    *row("markup") << locale << QStringLiteral("<b>1</b>");
    *row("4,000 letters") << locale << longText;
    *row("4,000 right-to-left letters and digits") << locale << longRightToLeft;
    *row("4,000 letters in words") << locale << longWords;
    *row("5,000 letters") << locale << QStringLiteral("abcdefghij").repeated(500);
    *row("10,000 letters, scrolling on every screen") << locale
                                                      << QStringLiteral("abcdefghij").repeated(1000);
  }
}

void TestCommand::errorBoxReadsLeftToRight() {
  QFETCH(QLocale, regional);
  QFETCH(QString, typed);
  QLocale::setDefault(regional);
  QEvent change(QEvent::LocaleChange);
  QApplication::sendEvent(form_.get(), &change);
  form_->lowerBoundEdit->setText(typed);
  form_->coolingEdit->setText(QStringLiteral("0%185").arg(QChar(form_->decimalSeparator())));
  const TShownBox box = press();
  QLocale::setDefault(QLocale::c());
  QApplication::sendEvent(form_.get(), &change);

  const QString message = QStringLiteral("'%1' is not a valid floating point value.").arg(typed);
  QVERIFY(box.shown);
  QCOMPARE(box.text, message);
  QCOMPARE(box.shownText, message);
  QCOMPARE(box.textFormat, Qt::PlainText);
  QVERIFY(box.readsLeftToRight);
  QCOMPARE(box.problem, QString());
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttonCount, 1);
  QVERIFY(box.modal);
  QVERIFY(box.okFocused);
}

// The field's text is drawn isolated from the box's own words: whatever direction marks it
// holds (an override or embedding left open, an isolate opened or closed, on any of its
// lines), they reach no further than the text itself, and the sentence reads as it does for a
// plain text. The box's text and what a user copies stay the message as it is.
void TestCommand::errorBoxIsolatesTheFieldsText_data() {
  QTest::addColumn<QString>("typed");  // into the iterations field
  QTest::addColumn<QString>("drawn");  // the field's text as drawn
  QTest::newRow("unclosed right-to-left override") << QStringLiteral("\u202Eabc") << "cba";
  QTest::newRow("override closed in the field") << QStringLiteral("\u202Eabc\u202Cdef")
                                                << "cbadef";
  QTest::newRow("unclosed right-to-left embedding") << QStringLiteral("\u202Babc def")
                                                    << "abc def";
  QTest::newRow("unclosed isolate after a right-to-left letter")
      << QStringLiteral("ع\u2067abc") << "abcع";
  QTest::newRow("a pop of no isolate, then an override")
      << QStringLiteral("x\u2069\u202Eabc") << "xcba";
  QTest::newRow("an override on the second line")
      << QStringLiteral("abc\n\u202Edef") << "abc\nfed";
  QTest::newRow("right-to-left letters and digits") << QStringLiteral("عربي١٢") << "١٢يبرع";
  QTest::newRow("the sentence's words in the field, then an override")
      << QStringLiteral("a' is not a valid \u202Eb") << "a' is not a valid b";
}

void TestCommand::errorBoxIsolatesTheFieldsText() {
  QFETCH(QString, typed);
  QFETCH(QString, drawn);
  form_->iterationsEdit->setText(typed);
  const TShownBox box = press();
  const QString message = QStringLiteral("'%1' is not a valid integer value.").arg(typed);
  QVERIFY(box.shown);
  QCOMPARE(box.text, message);
  QCOMPARE(box.shownText, message);
  QCOMPARE(box.drawnText, QStringLiteral("'%1' is not a valid integer value.").arg(drawn));
  QVERIFY(box.readsLeftToRight);
  QCOMPARE(box.problem, QString());
}

// The n-th accepted move is point n − 1 of each series and line n of the log.
void TestCommand::logLinesMatchSeriesPoints() {
  setFields({"3000", "0.85", "-1", "1", "-1E300"});  // accepts every move
  QVERIFY(!press().shown);
  const QStringList lines = LogLines(form_->moveLog);
  QCOMPARE(lines.size(), 3000);
  QCOMPARE(LogLines(*form_), 3000);
  for (int n : {0, 1, 1234, 2999}) {
    const QString expected =
        QStringLiteral("X1 :%1    X2 :%2    f(X,Y) :%3")
            .arg(QString::fromStdString(text::RealToText(form_->x1Series->value(n), U'.')),
                 QString::fromStdString(text::RealToText(form_->x2Series->value(n), U'.')),
                 QString::fromStdString(text::RealToText(form_->fSeries->value(n), U'.')));
    QCOMPARE(lines[n], expected);
    QCOMPARE(form_->fSeries->value(n),
             engine::ObjectiveF(form_->x1Series->value(n), form_->x2Series->value(n)));
  }
}

// A change of the regional settings while a long run blocks the window's input is applied as
// one between runs: "-1" in a bound then reads right to left, as "1-" does left to right.
void TestCommand::regionalChangeDuringALongRun() {
  setFields({"2000000000", "0.85", "-1", "3", "500"});
  bool changedUnderTheDialog = false;
  QTimer during;
  during.setInterval(20);
  connect(&during, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (!dialog || dialog->objectName() != QLatin1String("ProgressDialog") ||
          !dialog->isVisible())
        continue;
      if (!changedUnderTheDialog) {
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        QEvent change(QEvent::LocaleChange);
        QApplication::sendEvent(form_.get(), &change);
        changedUnderTheDialog = true;
      } else {
        dialog->reject();  // İptal
      }
    }
  });
  during.start();
  press();
  during.stop();
  QLocale::setDefault(QLocale::c());
  QVERIFY(changedUnderTheDialog);
  QCOMPARE(form_->decimalSeparator(), U'٫');

  TForm1 betweenRuns(*rng_);
  betweenRuns.applyReadingDirection(QLocale(QLocale::Arabic, QLocale::Egypt));
  TForm1 leftToRight(*rng_);
  for (const auto& [edit, reference, asLeftToRight] :
       {std::tuple{form_->lowerBoundEdit, leftToRight.lowerBoundEdit, "1-"},
        std::tuple{form_->temperatureEdit, betweenRuns.temperatureEdit, "-1"},
        std::tuple{form_->x1ResultEdit, leftToRight.x1ResultEdit, "1-"}}) {
    edit->setText(QStringLiteral("-1"));
    reference->setText(QString::fromLatin1(asLeftToRight));
    QVERIFY2(edit->grab().toImage() == reference->grab().toImage(), qPrintable(edit->objectName()));
  }
}

QTEST_MAIN(TestCommand)
#include "command_test.moc"
