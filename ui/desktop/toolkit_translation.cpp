/*
 * Sets the application's layout to left to right, then loads and installs Qt's qtbase translation
 * for a locale if one is found.
 */
#include "ui/desktop/toolkit_translation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallToolkitTranslation(const QLocale& locale) {
  // A translation of a right-to-left language would otherwise mirror every widget.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  // Parented to the application object, which keeps it alive while installed; when loading or
  // installing fails it is deleted below instead.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator)) {
    return true;
  }
  delete translator;
  return false;
}
