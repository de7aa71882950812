#include "consolelanguage.h"

#include <QLocale>

namespace {

// Spanish is the originals; English has its catalogue.
const QStringList kLanguages{QStringLiteral("es"), QStringLiteral("en")};

} // namespace

QString ConsoleLanguageFor(const QStringList& preferredLanguages) {
    for (const QString& preferred : preferredLanguages) {
        // "en-GB", "en_GB.UTF-8", "en": the language is what comes before the region.
        const QString language = preferred.section(QLatin1Char('-'), 0, 0)
                                     .section(QLatin1Char('_'), 0, 0)
                                     .section(QLatin1Char('.'), 0, 0)
                                     .toLower();
        if (kLanguages.contains(language))
            return language;
    }
    return kLanguages.first();
}

QString DesktopLanguage() {
    return ConsoleLanguageFor(QLocale::system().uiLanguages());
}
