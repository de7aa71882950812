/*
 * Builds the history's wording for the IHistoryWording interface from the item-description and
 * visible-text helpers: action texts, detection links, locations, times and plain text. Action
 * texts are cached in a mutable hash keyed by item type and deletion flag, so the const getters
 * still fill it. The unknown-name text is translated once, at construction. The time formatter
 * keeps its own per-day and per-minute texts for every entry worded through this object.
 */
#include "forms/historysuspectsform/historywording.h"

#include "comm/store/detectionnames.h"
#include "forms/suspectsform/itemdescription.h"
#include "forms/visibletext.h"
#include "i18n/utranslate.h"
#include "support/htmltext.h"
#include "support/systempath.h"

namespace {
constexpr std::uint32_t kCategorySuspicious = 20;
constexpr std::uint32_t kCategoryAction = 100;
} // namespace

THistoryWording::THistoryWording(const ZrunTranslationSource* translator)
    : m_translator(translator),
      m_unknownName(TranslateText(translator, QStringLiteral("Nombre desconocido"))) {}

QString THistoryWording::ActionText(const ST_BLELEMENT& element) const {
    return ActionText(element.category, element.itemType, element.flags);
}

QString THistoryWording::ActionText(std::uint32_t category, std::uint32_t itemType,
                                    std::uint32_t flags) const {
    // Category 20 gets one fixed text whatever the type and flags. Categories other than 20 and
    // 100 get an empty string.
    if (category == kCategorySuspicious)
        return TranslateText(m_translator, QStringLiteral("Archivo sospechoso neutralizado"));
    if (category != kCategoryAction)
        return QString();
    // The texts depend on the item type and one flag only; translating them once per kind keeps
    // the fill from asking the translator twice for every entry.
    const quint64 kind = (quint64(itemType) << 1) | ((flags & blflags::kDeleted) ? 1 : 0);
    // The key puts the type above the deletion bit, so no two kinds share an entry: type 201 gives
    // 402, or 403 when the item was deleted.
    if (const auto it = m_actionTexts.constFind(kind); it != m_actionTexts.constEnd())
        return *it;
    const QString type = TranslateText(m_translator, QStringLiteral("TYPE_") + QString::number(itemType));
    const QString format = (flags & blflags::kDeleted) ? QStringLiteral("%s eliminado/a:")
                                                       : QStringLiteral("%s neutralizado/a:");
    // The type name is escaped before it fills the translated pattern, which itself stays markup.
    const QString text = FormatText(TranslateText(m_translator, format), {EscapeHtml(type)});
    m_actionTexts.insert(kind, text);
    return text;
}

QString THistoryWording::LinkText(std::uint32_t informationId, const QString& name) const {
    // The service's undefined-name value is replaced by the placeholder translated in the
    // constructor.
    const QString shown =
        name == QString::fromStdU16String(TMapDetectionID::kUndefined) ? m_unknownName : name;
    // The name comes from the service: it is text, never markup.
    return QStringLiteral(" <A href=\"") + QString::number(informationId) + QStringLiteral("\">") +
           VisibleMarkup(shown) + QStringLiteral("</A>");
}

QString THistoryWording::ShownLocation(const ST_BLELEMENT& element) const {
    return VisibleText(QString::fromStdU16String(ExpandSystemPathString(*element.location)));
}

QString THistoryWording::SearchedLocation(const ST_BLELEMENT& element) const {
    // Unlike ShownLocation, the stored text is used as it is, without expanding system paths.
    return VisibleText(QStringView(*element.location).toString());
}

QString THistoryWording::TimeText(std::uint64_t fileTime) const {
    return m_times.Format(fileTime);
}

QString THistoryWording::PlainText(const QString& markup) const {
    return HtmlToPlainText(markup);
}
