// The progress dialog on its own: the bar's value and text, the accepted moves in the window's
// separators, and a cancel that is asked for once.
#include "hang_limit.h"
#include "ui/run/progress_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdint>

namespace {

struct TParts {
  QProgressBar* bar;
  QLabel* accepted;
  QPushButton* cancel;
};

TParts PartsOf(TProgressDialog& dialog) {
  return {dialog.findChild<QProgressBar*>(QStringLiteral("ProgressBar")),
          dialog.findChild<QLabel*>(QStringLiteral("AcceptedLabel")),
          dialog.findChild<QPushButton*>(QStringLiteral("CancelButton"))};
}

}  // namespace

class TestProgressDialog : public QObject {
  Q_OBJECT

 private slots:
  void progress_data();
  void progress();
  void cancelsOnce_data();
  void cancelsOnce();
};

// The bar counts in tenths of a per cent and shows whole per cents, the sign first.
void TestProgressDialog::progress_data() {
  QTest::addColumn<qint64>("done");
  QTest::addColumn<qint64>("iterations");
  QTest::addColumn<qint64>("accepted");
  QTest::addColumn<QChar>("decimalSeparator");
  QTest::addColumn<QChar>("thousandsSeparator");
  QTest::addColumn<int>("value");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("label");
  QTest::newRow("start") << qint64{0} << qint64{1000} << qint64{0} << QChar(u'.') << QChar(u',')
                         << 0 << "%0" << "Kabul edilen adım: 0";
  QTest::newRow("45 %") << qint64{450} << qint64{1000} << qint64{0} << QChar(u'.') << QChar(u',')
                        << 450 << "%45" << "Kabul edilen adım: 0";
  QTest::newRow("just under 100 %")
      << qint64{999'999} << qint64{1'000'000} << qint64{5} << QChar(u'.') << QChar(u',') << 999
      << "%99" << "Kabul edilen adım: 5";
  QTest::newRow("done") << qint64{2'000'000} << qint64{2'000'000} << qint64{1'234'567}
                        << QChar(u'.') << QChar(u',') << 1000 << "%100"
                        << "Kabul edilen adım: 1,234,567";
  QTest::newRow("comma decimal: full stops group")
      << qint64{1} << qint64{3} << qint64{1'234'567} << QChar(u',') << QChar(u'.') << 333 << "%33"
      << "Kabul edilen adım: 1.234.567";
  QTest::newRow("no iterations: full") << qint64{0} << qint64{0} << qint64{0} << QChar(u'.')
                                       << QChar(u',') << 1000 << "%100" << "Kabul edilen adım: 0";
  QTest::newRow("negative iterations: full")
      << qint64{0} << qint64{-5} << qint64{0} << QChar(u'.') << QChar(u',') << 1000 << "%100"
      << "Kabul edilen adım: 0";
}

void TestProgressDialog::progress() {
  QFETCH(qint64, done);
  QFETCH(qint64, iterations);
  QFETCH(qint64, accepted);
  QFETCH(QChar, decimalSeparator);
  QFETCH(QChar, thousandsSeparator);
  QFETCH(int, value);
  QFETCH(QString, text);
  QFETCH(QString, label);
  TProgressDialog dialog(nullptr, decimalSeparator.unicode(), thousandsSeparator.unicode());
  const TParts parts = PartsOf(dialog);
  QVERIFY(parts.bar && parts.accepted);
  dialog.setProgress(done, iterations, accepted);
  QCOMPARE(parts.bar->value(), value);
  QCOMPARE(parts.bar->text(), text);
  QCOMPARE(parts.accepted->text(), label);
}

// İptal, Escape and the close button each cancel once: the signal comes at the first, the
// button is disabled, and the dialog stays until the run has stopped.
void TestProgressDialog::cancelsOnce_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("İptal") << "button";
  QTest::newRow("Escape") << "escape";
  QTest::newRow("close") << "close";
}

void TestProgressDialog::cancelsOnce() {
  QFETCH(QString, how);
  TProgressDialog dialog(nullptr, U'.', U',');
  const TParts parts = PartsOf(dialog);
  QVERIFY(parts.cancel);
  QSignalSpy cancelled(&dialog, &TProgressDialog::cancelRequested);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog, kHangLimitMs));
  QVERIFY(parts.cancel->isEnabled());

  const auto ask = [&] {
    if (how == QLatin1String("button")) {
      parts.cancel->click();  // does nothing once disabled, so the slot is called directly too
      dialog.reject();
    } else if (how == QLatin1String("escape")) {
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      dialog.close();
    }
  };
  ask();
  QCOMPARE(cancelled.count(), 1);
  QVERIFY(!parts.cancel->isEnabled());
  QVERIFY(dialog.isVisible());
  ask();
  ask();
  QCOMPARE(cancelled.count(), 1);
  QVERIFY(!parts.cancel->isEnabled());
  QVERIFY(dialog.isVisible());
}

QTEST_MAIN(TestProgressDialog)
#include "progress_dialog_test.moc"
