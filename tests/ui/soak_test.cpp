// A long, seeded sequence of presses on the real window, with field texts that try to break it:
// empty and blank texts, tabs, both separators, lone signs, hexadecimal, huge and tiny
// exponents, 10,000-character texts, non-ASCII and right-to-left scripts, control characters,
// NUL, markup, and values that make every arithmetic fault. Now and then the regional settings
// change between presses.
//
// After every press the window must have done exactly one of two things, and agree with an
// independent replay of the same texts on a copy of the generator taken before the press:
//  - shown one error box whose text is the message the texts call for, leaving the result
//    fields as they were, the log and the charts holding the moves made before the failure
//    (none for a text that does not convert), and the generator advanced by the draws made;
//  - finished the run: the charts hold the replay's moves, the log holds one line per point,
//    built from the points' values, and the result fields show the final point, whose
//    objective value is the F shown.
//
// The replay is independent of the window, not of the product: it reads the texts with the
// product's own text::ParseIntText and ParseRealText, runs the product's engine and writes with
// RealToText. So this test checks the window's wiring (what is read, run, shown, kept or thrown
// away), not the parsing or the arithmetic: a fault there would be in the replay too. Those have
// their own tests in tests/text and tests/engine.
//
// SOAK_PRESSES sets the number of presses (300 by default), SOAK_SEED the sequence (1).
#include "engine/anneal.h"
#include "error_box.h"
#include "hang_limit.h"
#include "log_wait.h"
#include "parameter_texts.h"
#include "text/number_text.h"
#include "ui/desktop/application_title.h"
#include "ui/chart/chart.h"
#include "ui/isilislem.h"

#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Counts above this are replaced so that the soak stays fast; only the presets that make a
// negative temperature overflow use more.
constexpr int kMaxIterations = 20'000;

std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

QString Separator(char32_t separator) {
  return QString::fromUcs4(&separator, 1);
}

// What a press must do, worked out without the window.
struct TExpected {
  QString message;         // the box text; empty when the run must finish
  bool converted = false;  // all five texts converted and were stored: the run started
  std::vector<engine::TAcceptedMove> moves;
  engine::TAnnealResult result{};
  std::uint32_t state = 0;  // the generator afterwards
};

QString FaultMessage(engine::FaultKind kind) {
  switch (kind) {
    case engine::ArithmeticFault::DivisionByZero:
      return QStringLiteral("Floating point division by zero.");
    case engine::ArithmeticFault::Overflow:
      return QStringLiteral("Floating point overflow.");
    case engine::ArithmeticFault::InvalidOperation:
      return QStringLiteral("Invalid floating point operation.");
  }
  return QString();
}

// The texts in the window's order (iterations, cooling, lower, upper, temperature) converted
// and run on rng, a copy of the window's generator. The conversion and the run are the
// product's own (ReadParameters and AnnealRun, tested on their own elsewhere): this checks the
// window's wiring around them, not their arithmetic.
TExpected Replay(const QStringList& texts, char32_t separator, engine::TRandomSource rng) {
  TExpected expected;
  expected.state = rng.State();
  engine::TAnnealParams params{};
  try {
    params = ReadParameterTexts(texts, separator);
  } catch (const text::ConvertError& error) {
    expected.message = QString::fromStdString(error.message()) + QLatin1Char('.');
    return expected;
  } catch (const engine::ArithmeticFault& fault) {  // a real beyond the double range
    expected.message = FaultMessage(fault.kind());
    return expected;
  }
  expected.converted = true;
  try {
    expected.result = engine::AnnealRun(
        params, rng, [&](const engine::TAcceptedMove& move) { expected.moves.push_back(move); });
  } catch (const engine::ArithmeticFault& fault) {
    expected.message = FaultMessage(fault.kind());
  }
  expected.state = rng.State();
  return expected;
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

QString Real(double value, char32_t separator) {
  return QString::fromStdString(text::RealToText(value, separator));
}

// A field text for a failure report: control characters escaped, long texts cut.
QString Shown(const QString& text) {
  QString shown;
  for (QChar c : text.left(60)) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      shown += c;
  }
  if (text.size() > 60) shown += QStringLiteral("… (%1 characters)").arg(text.size());
  return QLatin1Char('"') + shown + QLatin1Char('"');
}

// Regional settings the soak switches between, with the decimal separator each one has.
struct TRegion {
  const char* name;
  QLocale locale;
  char32_t separator;
};

const std::vector<TRegion>& Regions() {
  static const std::vector<TRegion> regions = {
      {"C", QLocale::c(), U'.'},
      {"Turkish", QLocale(QLocale::Turkish, QLocale::Turkey), U','},
      {"German", QLocale(QLocale::German, QLocale::Germany), U','},
      {"Arabic", QLocale(QLocale::Arabic, QLocale::Egypt), U'\u066B'},
  };
  return regions;
}

// Field texts: valid numbers in every spelling the parsers accept, the nastiest texts we can
// think of, and parameter sets that end in each arithmetic fault.
class TNastyTexts {
 public:
  explicit TNastyTexts(std::uint64_t seed) : random_(seed) {}

  int pick(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  template <typename T, std::size_t N>
  const T& oneOf(const T (&items)[N]) {
    return items[pick(static_cast<int>(N))];
  }
  double uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }

  // The five texts of one press, with the separator of the current regional settings.
  QStringList fields(char32_t separatorCode) {
    const QString separator = Separator(separatorCode);
    QStringList texts;
    const int scenario = pick(100);
    if (scenario < 15) {
      texts = faultPreset(separator);
    } else if (scenario < 50) {
      texts = {countText(), realText(cooling(), separator), realText(bound(), separator),
               realText(bound(), separator), realText(temperature(), separator)};
    } else {
      texts = {chance(35) ? nasty(separator) : countText(),
               chance(25) ? nasty(separator) : realText(cooling(), separator),
               chance(25) ? nasty(separator) : realText(bound(), separator),
               chance(25) ? nasty(separator) : realText(bound(), separator),
               chance(25) ? nasty(separator) : realText(temperature(), separator)};
    }
    // A nasty text may still be a valid count, and a large one would only make the soak slow.
    try {
      const std::int32_t count = text::ParseIntText(texts[0].toStdString());
      if (count > kMaxIterations && scenario >= 15) texts[0] = QString::number(pick(2000));
    } catch (const text::ConvertError&) {
    }
    return texts;
  }

 private:
  // Iteration counts, mostly modest, sometimes zero or negative, in decimal or hexadecimal.
  QString countText() {
    std::int32_t count = pick(4) == 0 ? pick(200) : pick(kMaxIterations + 1);
    if (chance(8)) count = -pick(100000);
    if (chance(3)) count = chance(50) ? 0 : -2147483647 - 1;
    const QString digits = QString::number(count);
    switch (pick(8)) {
      case 0:
        return QStringLiteral("$") + QString::number(static_cast<std::uint32_t>(count), 16);
      case 1:
        return QStringLiteral("0X") +
               QString::number(static_cast<std::uint32_t>(count), 16).toUpper();
      case 2:
        return QStringLiteral("x") + QString::number(static_cast<std::uint32_t>(count), 16);
      case 3:
        return QString(pick(4) + 1, QLatin1Char(' ')) + digits;
      case 4:
        return count < 0 ? QStringLiteral("-000") + QString::number(-std::int64_t{count})
                         : QStringLiteral("+000") + digits;
      default:
        return digits;
    }
  }

  double cooling() {
    static const double values[] = {0.85, 0.5, 0.9, 0.99, 0.999, 1, 0, -0.85, -1, 2, 1e-300};
    return chance(30) ? uniform(0, 1) : oneOf(values);
  }
  double bound() {
    static const double values[] = {
        -1,    3,     0,        1,      -3,   0.5,  1e-310, -1e-310, 1e100,   -1e100,
        1e154, 1e200, -1.7e308, 5e-324, 1e-5, 1e15, -2.25,  1e77,    -1e-320, 123456789.123456789};
    return chance(75) ? uniform(-10, 10) : oneOf(values);
  }
  double temperature() {
    static const double values[] = {500,    0,     -0.0,    -1,     -500,  1e-300,
                                    1e-320, 1e300, 1.7e308, -1e300, 0.001, 5e-324};
    return chance(65) ? uniform(0, 1000) : oneOf(values);
  }

  // A valid spelling of value: general, fixed or scientific, now and then with a plus sign and
  // spaces around it.
  QString realText(double value, const QString& separator) {
    QString spelled;
    switch (pick(6)) {
      case 0:
        spelled = std::fabs(value) < 1e20 ? QString::number(value, 'f', pick(8))
                                          : QString::number(value, 'g', 17);
        break;
      case 1:
        spelled = QString::number(value, 'e', pick(18));
        break;
      case 2:
        spelled = QString::number(value, 'E', pick(18));
        break;
      default:
        spelled = QString::number(value, 'g', 1 + pick(17));
        break;
    }
    spelled.replace(QLatin1Char('.'), separator);
    if (chance(10) && !spelled.startsWith(QLatin1Char('-'))) spelled.prepend(QLatin1Char('+'));
    if (chance(15)) spelled.prepend(QString(pick(3) + 1, QLatin1Char(' ')));
    if (chance(15)) spelled.append(QString(pick(3) + 1, QLatin1Char(' ')));
    return spelled;
  }

  // Parameter sets that end in a fault: division by zero, 0/0, overflow of the objective, of
  // the exponential, of a stored temperature, of a candidate, and of a parsed real.
  QStringList faultPreset(const QString& separator) {
    const QString cooling = QStringLiteral("0") + separator + QStringLiteral("85");
    switch (pick(8)) {
      case 0:
        return {countText(), cooling, QStringLiteral("-1"), QStringLiteral("3"),
                QStringLiteral("0")};
      case 1:
        return {QStringLiteral("50"), cooling, QStringLiteral("0"), QStringLiteral("0"),
                QStringLiteral("0")};
      case 2:
        return {countText(), cooling, QStringLiteral("1E200"), QStringLiteral("1E200"),
                QStringLiteral("500")};
      case 3:
        return {QStringLiteral("100000"), cooling, QStringLiteral("-1"), QStringLiteral("3"),
                QStringLiteral("-1")};
      case 4:
        return {countText(), QStringLiteral("1E308"), QStringLiteral("-1"), QStringLiteral("3"),
                QStringLiteral("10")};
      case 5:
        return {QStringLiteral("10"), cooling, QStringLiteral("-1") + separator + "7E308",
                QStringLiteral("-1") + separator + "7E308", QStringLiteral("500")};
      case 6:
        return {QStringLiteral("0"), cooling, QStringLiteral("1E200"), QStringLiteral("3"),
                QStringLiteral("500")};
      default:
        return {countText(), cooling, QStringLiteral("-1"), QStringLiteral("3"),
                oneOf({"1E400", "-1E309", "1E4999", "1.8E308"})};
    }
  }

  QString digits(int count) {
    QString text(count, QLatin1Char('0'));
    for (QChar& c : text) c = QLatin1Char(static_cast<char>('0' + pick(10)));
    return text;
  }

  QString nasty(const QString& separator) {
    static const char16_t* const blanks[] = {u" ", u"   ", u"\t", u"\t1", u"1\t", u" \t ", u"\t\t"};
    static const char16_t* const separators[] = {
        u".",  u",",    u"1.5",  u"1,5", u"1.000,5", u"1,000.5", u"..",
        u",,", u"1..5", u"1,,5", u".5",  u",5",      u"5.",      u"5,",
        u"-.", u"+,",   u".E1",  u",e1", u"1.5.5",   u"0.85",    u"0,85"};
    static const char16_t* const signs[] = {u"+",  u"-",  u"+-1", u"--1",     u"-+", u"+ 1",
                                            u"- ", u"++", u" -",  u"\u22121", u"1-", u"-0"};
    static const char16_t* const hex[] = {
        u"$FF",       u"$ff",        u"0x10", u"0X1f",      u"x7FFF",      u"X10",         u"$",
        u"0x",        u"x",          u"X",    u"$FFFFFFFF", u"$100000000", u"0x000000001", u"-$1",
        u"$-1",       u"0x1p3",      u"$G",   u"#FF",       u"&HFF",       u"0b101",       u"$ 1",
        u"$80000000", u"0x7fffffff", u"00x1", u"0xx1",      u"$$1"};
    static const char16_t* const exponents[] = {u"1E4999",
                                                u"1E5000",
                                                u"1E-400",
                                                u"1E-5000",
                                                u"-1E4999",
                                                u"1e4932",
                                                u"1E4931",
                                                u"9E4931",
                                                u"1E-4950",
                                                u"4.9E-324",
                                                u"2.4E-324",
                                                u"1.8E308",
                                                u"1.7976931348623157E308",
                                                u"1E308",
                                                u"1E309",
                                                u"E5",
                                                u"1E",
                                                u"1e+",
                                                u"1E+-1",
                                                u"1E1E1",
                                                u"e",
                                                u"1E499",
                                                u"1E500",
                                                u"1E5001",
                                                u"1E-4999",
                                                u"0E4999",
                                                u"0.0001E-5000",
                                                u"1E 5",
                                                u"1 E5",
                                                u"1E-",
                                                u"-E1",
                                                u"1E0000000000000000005",
                                                u"1E49990"};
    static const char16_t* const scripts[] = {u"\u0661\u0662\u0663",
                                              u"\u0661\u066B\u0665",
                                              u"\u06F1\u06F2\u06F3",
                                              u"مرحبا",
                                              u"שלום",
                                              u"İ",
                                              u"ı",
                                              u"Sıfır Şeker Ğ",
                                              u"１２３",
                                              u"1\u200F",
                                              u"\u200E5",
                                              u"\u202E321",
                                              u"𝟙𝟚",
                                              u"😀",
                                              u"e\u0301",
                                              u"\uFEFF1",
                                              u"1\u00A0",
                                              u"\u20061",
                                              u"٣٫١٤",
                                              u"1\u066B5",
                                              u"\u05D0\u05D1 12",
                                              u"\u200F-1",
                                              u"1\u2028"};
    static const char16_t* const controls[] = {u"\x01", u"1\n2",   u"\r",  u"1\r\n", u"\x1B[31m1",
                                               u"\x7F", u"\u0085", u"\b1", u"1\x0B", u"\x0C"};
    static const char16_t* const markup[] = {u"<b>1</b>", u"&amp;", u"%s",   u"%1", u"'", u"''",
                                             u"\"",       u"\\",    u"%n%n", u"{}", u"<", u"&#48;"};
    switch (pick(14)) {
      case 0:
        return QString();
      case 1:
        return QString::fromUtf16(oneOf(blanks));
      case 2:
        return QString::fromUtf16(oneOf(separators)) + (chance(30) ? separator : QString());
      case 3:
        return QString::fromUtf16(oneOf(signs));
      case 4:
        return QString::fromUtf16(oneOf(hex));
      case 5: {
        QString text = QString::fromUtf16(oneOf(exponents));
        if (chance(50)) text.replace(QLatin1Char('.'), separator);
        return text;
      }
      case 6:
        switch (pick(7)) {
          case 0:
            return digits(10'000);
          case 1:
            return QString(10'000, QLatin1Char(' '));
          case 2:
            return QString(9'999, QLatin1Char('0')) + QLatin1Char(static_cast<char>('1' + pick(9)));
          case 3:
            return QString(9'999, QLatin1Char(' ')) + QLatin1Char(static_cast<char>('1' + pick(9)));
          case 4:
            return QStringLiteral("0") + separator + QString(9'997, QLatin1Char('0')) +
                   QLatin1Char('1');
          case 5:
            return QStringLiteral("1") + separator + digits(9'998);
          default: {
            QString text = digits(10'000);
            for (int i = 0; i < 50; ++i) text[pick(10'000)] = QLatin1Char(' ');
            return text;
          }
        }
      case 7:
        return QString::fromUtf16(oneOf(scripts));
      case 8:
        return QString::fromUtf16(oneOf(controls));
      case 9: {  // NUL inside, at the start or at the end of a number
        const QString number = QStringLiteral("12");
        const int at = pick(3);
        return number.left(at) + QChar(u'\0') + number.mid(at);
      }
      case 10:
        return QString::fromUtf16(oneOf(markup));
      case 11: {
        QString text;
        for (int i = pick(20) + 1; i > 0; --i)
          text += QLatin1Char(static_cast<char>(32 + pick(95)));
        return text;
      }
      case 12:  // a valid number with the other separator
        return realText(uniform(-10, 10), separator == QStringLiteral(".") ? QStringLiteral(",")
                                                                           : QStringLiteral("."));
      default:
        return realText(uniform(-1e6, 1e6), separator);
    }
  }

  std::mt19937_64 random_;
};

// The kind of a press's outcome, for the summary at the end.
QString Outcome(const TExpected& expected) {
  if (expected.message.endsWith(QLatin1String("integer value.")))
    return QStringLiteral("count text does not convert");
  if (expected.message.endsWith(QLatin1String("floating point value.")))
    return QStringLiteral("real text does not convert");
  if (!expected.converted) return QStringLiteral("parsed real overflows");
  const QString moves = expected.moves.empty()         ? QStringLiteral(", no move")
                        : expected.moves.size() < 1000 ? QStringLiteral(", 1 to 999 moves")
                                                       : QStringLiteral(", 1000 moves or more");
  return (expected.message.isEmpty() ? QStringLiteral("run finished") : expected.message) + moves;
}

// Counts the message boxes that open, so that a press can be seen to show exactly one.
class TBoxCounter : public QObject {
 public:
  TBoxCounter() { qApp->installEventFilter(this); }
  int take() { return std::exchange(count_, 0); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

}  // namespace

class TestSoak : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void nastyPresses();
  void textWithNul_data();
  void textWithNul();

 private:
  QList<QLineEdit*> fields() const;
  TShownBox press(int n);
  void check(const TExpected& expected, const TShownBox& box, const QStringList& resultsBefore,
             char32_t separator);

  std::unique_ptr<engine::TRandomSource> rng_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TErrorBoxCloser> boxes_;
  std::unique_ptr<TBoxCounter> boxCount_;
};

// The offscreen platform warns each time a message box opens; thousands of those say nothing.
QtMessageHandler gPreviousHandler = nullptr;

void TestSoak::initTestCase() {
  gPreviousHandler = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message != QLatin1String("This plugin does not support propagateSizeHints()"))
          gPreviousHandler(type, context, message);
      });
}

void TestSoak::init() {
  QLocale::setDefault(QLocale::c());
  rng_ = std::make_unique<engine::TRandomSource>();
  form_ = std::make_unique<TForm1>(*rng_);
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get(), kHangLimitMs));
  boxes_ = std::make_unique<TErrorBoxCloser>();
  boxCount_ = std::make_unique<TBoxCounter>();
}

void TestSoak::cleanup() {
  boxCount_.reset();
  boxes_.reset();
  form_.reset();
  rng_.reset();
  QLocale::setDefault(QLocale::system());
  QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

QList<QLineEdit*> TestSoak::fields() const {
  return {form_->iterationsEdit, form_->coolingEdit, form_->lowerBoundEdit, form_->upperBoundEdit,
          form_->temperatureEdit};
}

// Enter (now and then Space) on the hidden button and clicks on the visible one, in turn.
TShownBox TestSoak::press(int n) {
  if (n % 2 == 0) {
    form_->hiddenCalculateButton->setFocus();
    QTest::keyClick(form_->hiddenCalculateButton, n % 10 == 4 ? Qt::Key_Space : Qt::Key_Return);
  } else {
    QTest::mouseClick(form_->calculateButton, Qt::LeftButton);
  }
  if (!WaitForLog(*form_)) qWarning("the log did not fill");
  return boxes_->take();
}

void TestSoak::check(const TExpected& expected, const TShownBox& box,
                     const QStringList& resultsBefore, char32_t separator) {
  QCOMPARE(boxCount_->take(), expected.message.isEmpty() ? 0 : 1);
  QCOMPARE(box.shown, !expected.message.isEmpty());
  QCOMPARE(box.text, expected.message);
  if (box.shown) {
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttonCount, 1);
    QCOMPARE(box.title, ApplicationTitle());
  }
  QVERIFY(!QApplication::activeModalWidget());
  QCOMPARE(rng_->State(), expected.state);

  // The charts hold the moves, in order; each point's F is the objective at its X1, X2.
  const int count = static_cast<int>(expected.moves.size());
  QCOMPARE(form_->fSeries->count(), count);
  QCOMPARE(form_->x1Series->count(), count);
  QCOMPARE(form_->x2Series->count(), count);
  const auto f = form_->fSeries->values();
  const auto x1 = form_->x1Series->values();
  const auto x2 = form_->x2Series->values();
  for (int i = 0; i < count; ++i) {
    const engine::TAcceptedMove& move = expected.moves[i];
    if (!SameBits(f[i], move.F) || !SameBits(x1[i], move.X1) || !SameBits(x2[i], move.X2))
      QFAIL(qPrintable(QStringLiteral("point %1 differs from the replay").arg(i)));
    if (!SameBits(engine::ObjectiveF(x1[i], x2[i]), f[i]))
      QFAIL(qPrintable(QStringLiteral("point %1: F is not the objective at X1, X2").arg(i)));
  }

  // The log holds one line per point, written from the points' values.
  std::string log;
  for (int i = 0; i < count; ++i) {
    if (i > 0) log += '\n';
    log += "X1 :" + text::RealToText(x1[i], separator) +
           "    X2 :" + text::RealToText(x2[i], separator) +
           "    f(X,Y) :" + text::RealToText(f[i], separator);
  }
  QCOMPARE(form_->moveLog->toPlainText(), QString::fromStdString(log));

  // A finished run shows its end point, which is the last accepted one; a failure leaves the
  // result fields alone.
  const QStringList results = {form_->x1ResultEdit->text(), form_->x2ResultEdit->text(),
                               form_->fResultEdit->text()};
  if (!expected.message.isEmpty()) {
    QCOMPARE(results, resultsBefore);
    return;
  }
  const engine::TAcceptedMove end =
      count > 0 ? engine::TAcceptedMove{x1[count - 1], x2[count - 1], f[count - 1]}
                : engine::TAcceptedMove{expected.result.X1, expected.result.X2, expected.result.F};
  QVERIFY(SameBits(engine::ObjectiveF(end.X1, end.X2), end.F));
  QCOMPARE(results,
           (QStringList{Real(end.X1, separator), Real(end.X2, separator), Real(end.F, separator)}));
}

void TestSoak::nastyPresses() {
  const int presses = static_cast<int>(EnvironmentNumber("SOAK_PRESSES", 300));
  const std::uint64_t seed = EnvironmentNumber("SOAK_SEED", 1);
  qInfo("%d presses, seed %llu", presses, static_cast<unsigned long long>(seed));

  TNastyTexts nasty(seed);
  const TRegion* region = &Regions().front();
  int boxesShown = 0, runsFinished = 0, localeChanges = 0;
  QMap<QString, int> outcomes;
  for (int n = 0; n < presses; ++n) {
    if (nasty.chance(5)) {
      region = &Regions()[nasty.pick(static_cast<int>(Regions().size()))];
      QLocale::setDefault(region->locale);
      QEvent change(QEvent::LocaleChange);
      QApplication::sendEvent(form_.get(), &change);
      QCOMPARE(form_->decimalSeparator(), region->separator);
      ++localeChanges;
    }
    const QStringList texts = nasty.fields(region->separator);
    QStringList shownTexts;
    for (int i = 0; i < 5; ++i) {
      fields()[i]->setText(texts[i]);
      shownTexts << fields()[i]->text();
    }
    const QStringList resultsBefore = {form_->x1ResultEdit->text(), form_->x2ResultEdit->text(),
                                       form_->fResultEdit->text()};
    const TExpected expected = Replay(shownTexts, region->separator, *rng_);

    const TShownBox box = press(n);
    check(expected, box, resultsBefore, region->separator);
    if (QTest::currentTestFailed()) {
      QString texts;
      for (const QString& text : shownTexts) texts += QLatin1Char(' ') + Shown(text);
      qWarning("press %d of seed %llu, %s settings, texts%s", n,
               static_cast<unsigned long long>(seed), region->name, qPrintable(texts));
      return;
    }
    box.shown ? ++boxesShown : ++runsFinished;
    ++outcomes[Outcome(expected)];

    // Let the charts and the log paint what they now hold, one tab page after another.
    if (n % 7 == 0) form_->pages->setCurrentIndex((n / 7) % 4);
    QCoreApplication::processEvents();
  }
  qInfo("%d runs finished, %d error boxes, %d changes of the regional settings", runsFinished,
        boxesShown, localeChanges);
  for (auto it = outcomes.begin(); it != outcomes.end(); ++it) qInfo() << it.key() << it.value();
}

// A pasted text may hold NUL characters; the box quotes the whole text all the same.
void TestSoak::textWithNul_data() {
  QTest::addColumn<int>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");

  const QString nul(QChar(u'\0'));
  QTest::newRow("iterations, NUL inside") << 0 << QStringLiteral("1") + nul + QStringLiteral("0")
                                          << QStringLiteral("' is not a valid integer value.");
  QTest::newRow("temperature, NUL first")
      << 4 << nul + QStringLiteral("500")
      << QStringLiteral("' is not a valid floating point value.");
  QTest::newRow("lower bound, NUL last")
      << 2 << QStringLiteral("-1") + nul
      << QStringLiteral("' is not a valid floating point value.");
}

void TestSoak::textWithNul() {
  QFETCH(int, field);
  QFETCH(QString, text);
  QFETCH(QString, message);

  fields()[field]->setText(text);
  QCOMPARE(fields()[field]->text(), text);
  const TShownBox box = press(0);
  QCOMPARE(box.text, QLatin1Char('\'') + text + message);
  QCOMPARE(rng_->State(), 0u);
}

QTEST_MAIN(TestSoak)
#include "soak_test.moc"
