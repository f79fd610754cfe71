// The toolkit's own texts (context menus, dialog buttons, the tab bar's scroll buttons) in the
// user's language, from the translations that Qt ships (qtbase_<language>.qm, Debian's
// qt6-translations-l10n). The program's own texts are Turkish and stay as they are.
#pragma once

class QLocale;

// Installs Qt's translation for the first of locale's interface languages that has one, from
// QLibraryInfo::TranslationsPath. The layout stays left to right whatever the language: the
// window is laid out as designed and sets the reading direction of its fields itself. Returns
// whether a translation was installed; without one the toolkit speaks English.
bool InstallToolkitTranslation(const QLocale& locale);
