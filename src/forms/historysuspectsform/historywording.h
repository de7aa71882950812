#pragma once

#include "forms/suspectsform/itemdescription.h"
#include "history/historyentry.h"

#include <QHash>
#include <QString>

struct ZrunTranslationSource;

// The history's words as this module says them: translated action texts, locations in their
// ordinary form with hidden characters shown as marks, times in the user's formats, and the
// detection's link.
class THistoryWording final : public IHistoryWording {
public:
    explicit THistoryWording(const ZrunTranslationSource* translator);
    Q_DISABLE_COPY_MOVE(THistoryWording)
    ~THistoryWording() = default;

    QString ActionText(const ST_BLELEMENT& element) const override;
    QString LinkText(std::uint32_t informationId, const QString& name) const override;
    QString ShownLocation(const ST_BLELEMENT& element) const override;
    QString SearchedLocation(const ST_BLELEMENT& element) const override;
    QString TimeText(std::uint64_t fileTime) const override;
    QString PlainText(const QString& markup) const override;

    // The action text of a category, type and flags (the confirmations use it too).
    QString ActionText(std::uint32_t category, std::uint32_t itemType, std::uint32_t flags) const;
    const QString& UnknownNameText() const { return m_unknownName; }

private:
    const ZrunTranslationSource* m_translator;
    QString m_unknownName;
    TDetectionTimeFormat m_times;
    // Action texts by item type and deletion flag, translated once.
    mutable QHash<quint64, QString> m_actionTexts;
};
