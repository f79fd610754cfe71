// The command returns once the charts and the result fields are done; a long log goes on
// filling in the background. Tests that read the log wait for it first.
#pragma once

#include "ui/isilislem.h"

#include <QTest>

inline bool WaitForLog(const TForm1& form) {
  return QTest::qWaitFor([&form] { return !form.logFilling(); }, 600'000);
}
