#include "ui/desktop/application_title.h"

#include <QCoreApplication>

QString ApplicationTitle(const QString& programFile) {
  QString name = programFile.mid(programFile.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  // The first character may take two UTF-16 units; it keeps its case.
  const qsizetype first = name.isEmpty() ? 0 : (name.at(0).isHighSurrogate() ? 2 : 1);
  return name.left(first) + name.mid(first).toLower();
}

QString ApplicationTitle() {
  return ApplicationTitle(QCoreApplication::applicationFilePath());
}
