// The number separators of a locale, the user's regional settings.
#pragma once

#include <QLocale>

struct TSeparators {
  char32_t decimal;    // the first character of the decimal point, or "." when there is none
  char32_t thousands;  // the first character of the group separator, or "," when there is none
};

TSeparators RegionalSeparators(const QLocale& locale);
