/*
 * Derives the texts the suspects window shows for an element: display names from its location and
 * container, hints, block descriptions, the information link and the confirmation reason. It also
 * formats action times in the user's locale. Names and paths go through escaping helpers before
 * they enter markup. TDetectionTimeFormat reads the locale, zone and formats once and memoises
 * each day's and minute's text, while FormatDetectionTime builds a fresh formatter on each call.
 */
#include "forms/suspectsform/itemdescription.h"

#include "comm/store/blelement.h"
#include "forms/visibletext.h"
#include "i18n/utranslate.h"
#include "support/htmltext.h"
#include "support/systempath.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace {

constexpr std::uint32_t kCategorySentToLab = 20;

// Seconds between 1601-01-01 and 1970-01-01, in 100 ns units.
constexpr std::uint64_t kFileTimeToUnixEpoch = 116444736000000000ULL;

QString Text(const ElementText& text) {
    // An absent text reads as an empty string.
    return text ? QStringView(*text).toString() : QString();
}

struct TypeTexts {
    const char* description;
    const char* reason;
};

TypeTexts TextsOfType(std::uint32_t itemType) {
    // Three item types have texts of their own; every other type, unknown ones included, gets the
    // general pair. The strings are keys for the translator.
    switch (itemType) {
    case 201:
        return {"Está bloqueado por ser <b>una aplicación publicitaria</b>.",
                "%s, bloqueado por ser <b>una aplicación publicitaria</b>."};
    case 202:
        return {"Está bloqueado por ser <b>una barra de herramientas</b>.",
                "%s, bloqueado por ser <b>una barra de herramientas</b>."};
    case 203:
        return {"Está bloqueado por ser <b>una herramienta de administración de red</b>.",
                "%s, bloqueado por ser <b>una herramienta de administración de red</b>."};
    default:
        return {"Está bloqueado por ser un programa posiblemente no deseado.",
                "%s, bloqueado por ser un programa posiblemente no deseado."};
    }
}

QString TimeWithoutSeconds(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Some locales put seconds even in their short form.
    format.remove(QLatin1String(":ss"));
    format.remove(QLatin1String(".ss"));
    format.remove(QLatin1String(":s"));
    return format;
}

} // namespace

QString FileNamePart(const QString& path) {
    // A path of this machine may use the slash.
    const qsizetype cut = std::max({path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')),
                                    path.lastIndexOf(QLatin1Char('/'))});
    return cut < 0 ? path : path.mid(cut + 1);
}

QString DisplayName(const ST_BLELEMENT& element) {
    const QString location = Text(element.location);
    const QString container = Text(element.containerLocation);
    if (container.isEmpty())
        return FileNamePart(location);
    // The location should begin with its container; when it is shorter, there is no inner part.
    const QString inner = container.size() < location.size() ? location.mid(container.size()) : QString();
    return FileNamePart(container) + inner;
}

QString ShownName(const ZrunTranslationSource* translator, const ST_BLELEMENT& element) {
    const QString name = DisplayName(element);
    if (!name.isEmpty())
        return name;
    return TranslateText(translator, QStringLiteral("Desconocido"));
}

TDetectionTimeFormat::TDetectionTimeFormat()
    : m_locale(QLocale::system()), m_zone(QTimeZone::systemTimeZone()),
      m_dateFormat(m_locale.dateFormat(QLocale::ShortFormat)), m_timeFormat(TimeWithoutSeconds(m_locale)) {}

QString TDetectionTimeFormat::Format(std::uint64_t fileTime) const {
    // Integer division truncates toward the epoch on both sides: 10000 units past it give 1 ms,
    // and 10000 units before it give -1 ms.
    const qint64 msecs = fileTime >= kFileTimeToUnixEpoch
                             ? static_cast<qint64>((fileTime - kFileTimeToUnixEpoch) / 10000)
                             : -static_cast<qint64>((kFileTimeToUnixEpoch - fileTime) / 10000);
    // The zone's own rules rather than the C library's local time, which looks at the system's
    // time zone file again for every conversion.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, m_zone);
    // Many actions share a day and a minute of the day: each is worded once.
    const QDate date = local.date();
    // Days are keyed by Julian day and times by minute of the day (14:05 is 845), so each distinct
    // day and minute is formatted once per formatter.
    auto day = m_days.constFind(date.toJulianDay());
    if (day == m_days.constEnd())
        day = m_days.insert(date.toJulianDay(), m_locale.toString(date, m_dateFormat));
    const QTime time = local.time();
    const int minute = time.hour() * 60 + time.minute();
    auto clock = m_minutes.constFind(minute);
    if (clock == m_minutes.constEnd())
        clock = m_minutes.insert(minute, m_locale.toString(QTime(time.hour(), time.minute()), m_timeFormat));
    return *day + QLatin1Char(' ') + *clock;
}

QString FormatDetectionTime(std::uint64_t fileTime) {
    // A fresh formatter is built per call, so nothing is cached between calls and the system
    // locale and zone are read each time.
    return TDetectionTimeFormat().Format(fileTime);
}

QString ItemHintText(const ST_BLELEMENT& element, const ZrunTranslationSource* translator) {
    const QString location = QString::fromStdU16String(ExpandSystemPathString(*element.location));
    // An empty expanded location falls back to ShownName, which supplies a placeholder when the
    // name is empty too.
    if (location.isEmpty())
        return VisibleMarkup(ShortenMiddle(ShownName(translator, element), kLongestHintText)) +
               QLatin1String("<BR>") +
               EscapeHtml(TranslateText(translator, QStringLiteral("Ubicación desconocida"))) +
               QLatin1String("<BR>") + EscapeHtml(FormatDetectionTime(element.actionTime));
    return VisibleMarkup(ShortenMiddle(DisplayName(element), kLongestHintText)) + QLatin1String("<BR>") +
           VisibleMarkup(ShortenMiddle(location, kLongestHintText)) + QLatin1String("<BR>") +
           EscapeHtml(FormatDetectionTime(element.actionTime));
}

QString DescriptionText(const ZrunTranslationSource* translator, const ST_BLELEMENT& element,
                        const QString& labName) {
    // Category 20 ignores the item type; the lab name is escaped before it fills the pattern.
    if (element.category == kCategorySentToLab) {
        return FormatText(
            TranslateText(translator, QStringLiteral("Está bloqueado porque <b>podría estar infectado por "
                                                     "un virus</b> y se ha enviado al laboratorio de %s "
                                                     "para analizarlo en detalle.")),
            {VisibleMarkup(labName)});
    }
    return TranslateText(translator, QString::fromUtf8(TextsOfType(element.itemType).description));
}

QString WhyBlockedLink(const ZrunTranslationSource* translator, const ST_BLELEMENT& element) {
    // Only the link's label is translated; the pattern itself is not. The anchor is the bare
    // decimal id.
    return FormatText(QStringLiteral("<a href=\"%d\">%s</a>"),
                      {QString::number(element.informationId),
                       TranslateText(translator, QStringLiteral("¿Por qué lo hemos bloqueado?"))});
}

QString ConfirmationReason(const ZrunTranslationSource* translator, const ST_BLELEMENT& element) {
    return FormatText(TranslateText(translator, QString::fromUtf8(TextsOfType(element.itemType).reason)),
                      {VisibleMarkup(ShownName(translator, element))});
}

bool ParseDetectionAnchor(const QString& anchor, std::uint32_t& number) {
    bool ok = false;
    // Blanks around the number are trimmed, so " 42 " gives 42. "#", an empty text or a value
    // beyond the uint range fails and leaves number as it was.
    const uint value = anchor.trimmed().toUInt(&ok, 10);
    if (!ok)
        return false;
    number = value;
    return true;
}
