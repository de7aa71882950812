/*
 * Supplies fixed words for IHistoryWording so tests can compare exact strings; each method builds
 * its text straight from the entry's fields.
 */
#pragma once

// Plain words for the history core under test: what the core does with them is the test's
// business, not how the module translates and formats them.
#include "history/historyentry.h"

#include <QRegularExpression>
#include <QString>

class TestWording final : public IHistoryWording {
public:
    // Category 20 gets one fixed word; any other shows the item type in bold and flag 0x04, e.g.
    // type 201 with flags 4 gives <B>T201</B> borrado:.
    QString ActionText(const ST_BLELEMENT& e) const override {
        if (e.category == 20)
            return QStringLiteral("Sospechoso");
        return QStringLiteral("<B>T%1</B> %2:")
            .arg(e.itemType)
            .arg((e.flags & 0x04) ? u"borrado" : u"neutral");
    }
    QString LinkText(std::uint32_t informationId, const QString& name) const override {
        return QStringLiteral(" <A href=\"%1\">%2</A>")
            .arg(informationId)
            .arg(name == QLatin1String("undefined") ? QStringLiteral("Desconocido") : name);
    }
    QString ShownLocation(const ST_BLELEMENT& e) const override {
        return QStringLiteral("[") + QStringView(*e.location).toString() + QStringLiteral("]");
    }
    QString SearchedLocation(const ST_BLELEMENT& e) const override {
        return QStringView(*e.location).toString();
    }
    QString TimeText(std::uint64_t fileTime) const override {
        // Only the last three digits show, so times that are multiples of 1000 all read t0.
        return QStringLiteral("t%1").arg(fileTime % 1000);
    }
    QString PlainText(const QString& markup) const override {
        // Every tag is removed: the ActionText markup for type 201 without flag 0x04 becomes T201
        // neutral:.
        static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        return QString(markup).remove(tags);
    }
};
