#pragma once

#include <QString>
#include <QStringList>

// The language the console speaks when its command line does not name one: the first of the
// desktop's preferred languages that the console has texts for, else its Spanish originals.
QString ConsoleLanguageFor(const QStringList& preferredLanguages);
// The same for the desktop the console runs on (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
QString DesktopLanguage();
