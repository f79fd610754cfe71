// The five field texts read into run parameters: values, the order of conversion and the
// first failing text.
#include "parameter_texts.h"
#include "text/number_text.h"

#include <QTest>

#include <bit>
#include <cstdint>

namespace {

// The outcome of reading five texts: the parameters, or the message of the first failure.
QString Read(const QStringList& texts, char32_t separator, engine::TAnnealParams& params) {
  try {
    params = ReadParameterTexts(texts, separator);
  } catch (const text::ConvertError& error) {
    return QString::fromStdString(error.message());
  } catch (const engine::ArithmeticFault& fault) {
    return fault.kind() == engine::ArithmeticFault::Overflow ? QStringLiteral("overflow")
                                                             : QStringLiteral("other fault");
  }
  return QString();
}

std::uint64_t Bits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

}  // namespace

class TestParameters : public QObject {
  Q_OBJECT

 private slots:
  void read_data();
  void read();
};

// Fields in the window's order: iterations, cooling factor, lower bound, upper bound, start
// temperature. Every row but the first fails; where two texts fail, the earlier field is the
// one reported.
void TestParameters::read_data() {
  QTest::addColumn<QStringList>("texts");
  QTest::addColumn<uint>("separator");
  QTest::addColumn<QString>("failure");

  const uint stop = U'.';
  QTest::newRow("distinct values land in their own fields")
      << QStringList{"$10", "0.5", "-2", "3.25", "2.5E2"} << stop << QString();
  QTest::newRow("comma separator")
      << QStringList{"7", "0,5", "-2", "3,25", "2,5E2"} << uint{U','} << QString();
  QTest::newRow("iterations before everything")
      << QStringList{"x", "y", "z", "1E400", "w"} << stop << "'x' is not a valid integer value";
  QTest::newRow("cooling before the bounds") << QStringList{"1", "y", "z", "1E400", "w"} << stop
                                             << "'y' is not a valid floating point value";
  QTest::newRow("lower bound before the upper") << QStringList{"1", "0.5", "z", "u", "w"} << stop
                                                << "'z' is not a valid floating point value";
  QTest::newRow("upper bound overflows before the temperature is read")
      << QStringList{"1", "0.5", "-1", "1E400", "w"} << stop << "overflow";
  QTest::newRow("temperature last") << QStringList{"1", "0.5", "-1", "3", "w"} << stop
                                    << "'w' is not a valid floating point value";
  QTest::newRow("cooling overflows storing, bounds still bad")
      << QStringList{"1", "-1.8E308", "z", "u", "w"} << stop << "overflow";
  QTest::newRow("the other separator") << QStringList{"1", "0,85", "-1", "3", "500"} << stop
                                       << "'0,85' is not a valid floating point value";
}

void TestParameters::read() {
  QFETCH(QStringList, texts);
  QFETCH(uint, separator);
  QFETCH(QString, failure);

  engine::TAnnealParams params{-1, -1, -1, -1, -1};
  QCOMPARE(Read(texts, separator, params), failure);
  if (!failure.isEmpty()) return;

  QCOMPARE(params.Iterations, texts[0] == "$10" ? 16 : 7);
  QCOMPARE(Bits(params.CoolingFactor), Bits(0.5));
  QCOMPARE(Bits(params.LowerBound), Bits(-2.0));
  QCOMPARE(Bits(params.UpperBound), Bits(3.25));
  QCOMPARE(Bits(params.StartTemperature), Bits(250.0));
}

QTEST_MAIN(TestParameters)
#include "parameters_test.moc"
