// The command returns once the charts and the result fields are done; a long log goes on
// filling in the background. Tests that read the log wait for it first.
#pragma once

#include "ui/isilislem.h"

#include <QPlainTextEdit>
#include <QTest>

inline bool WaitForLog(const TForm1& form) {
  return QTest::qWaitFor([&form] { return !form.logFilling(); }, 600'000);
}

// The lines the log shows (the run puts several lines in one block of its document, so its
// blocks do not count them).
inline int LogLines(const TForm1& form) {
  const QString text = form.moveLog->toPlainText();
  return text.isEmpty() ? 0 : static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
}
