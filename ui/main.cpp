#include "engine/anneal.h"
#include "ui/desktop/application_title.h"
#include "ui/isilislem.h"
#include "ui/desktop/toolkit_translation.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[]) {
  engine::TRandomSource rng;  // state 0, for the whole process
  QApplication app(argc, argv);
  // The title names the error boxes; it is not set as the display name, which some platforms
  // would append to the window caption.
  QApplication::setApplicationName(ApplicationTitle());
  // Lets desktops match the window with the installed desktop entry (and its icon).
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.isilislem.isilislem"));
  // Menus, buttons and other texts of the toolkit in the user's language.
  InstallToolkitTranslation(QLocale());
  TForm1 form1(rng);
  form1.show();
  return app.exec();
}
