// The application's title, the name its error boxes carry.
#pragma once

#include <QString>

// The title a program file name gives: the name without its folder, cut at its first full stop,
// every character after the first in lower case. "/opt/ABC.DEF.EXE" gives "Abc".
QString ApplicationTitle(const QString& programFile);

// The title of the running program, from the file it was started from. Needs the application
// object.
QString ApplicationTitle();
