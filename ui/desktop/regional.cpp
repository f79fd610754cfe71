/*
 * Reads a locale's two number separators as single code points, with a default wherever a setting
 * is empty.
 */
#include "ui/desktop/regional.h"

namespace {

char32_t FirstCharacter(const QString& setting, char32_t fallback) {
  // toUcs4 joins surrogate pairs, so a character beyond sixteen bits comes back as one code point.
  const QList<uint> characters = setting.toUcs4();
  return characters.isEmpty() ? fallback : static_cast<char32_t>(characters.front());
}

}  // namespace

TSeparators RegionalSeparators(const QLocale& locale) {
  return {FirstCharacter(locale.decimalPoint(), U'.'),
          FirstCharacter(locale.groupSeparator(), U',')};
}
