#pragma once

#include "comm/store/blelement.h"

#include <QCollatorSortKey>
#include <QString>
#include <cstdint>
#include <memory>

// How the history words a row: translations, the time format, marks for characters that hide
// or reorder text. The window knows them; the history core only asks.
class IHistoryWording {
public:
    // Column 0 before the detection's link, marked up.
    virtual QString ActionText(const ST_BLELEMENT& element) const = 0;
    // What column 0 gets once the detection's name is known (the name as the cache has it,
    // "undefined" included), appended to the action text, marked up.
    virtual QString LinkText(std::uint32_t informationId, const QString& name) const = 0;
    // Column 1, plain text.
    virtual QString ShownLocation(const ST_BLELEMENT& element) const = 0;
    // The location a search looks in: as stored, with its hidden characters shown.
    virtual QString SearchedLocation(const ST_BLELEMENT& element) const = 0;
    // Column 2.
    virtual QString TimeText(std::uint64_t fileTime) const = 0;
    // The words of marked-up text, for searching and sorting.
    virtual QString PlainText(const QString& markup) const = 0;

protected:
    ~IHistoryWording() = default;
};

// One entry of the history as the grid shows it. Everything a cell, the search and the sort need
// is taken from the store when the entry is filled or changed, so painting never reads the store.
struct THistoryEntry {
    std::uint32_t key = 0;
    ST_BLELEMENT::Identifier identifier{};
    std::uint64_t actionTime = 0;
    std::uint32_t category = 0;
    std::uint32_t itemType = 0;
    std::uint32_t flags = 0;
    std::uint32_t informationId = 0;
    std::uint32_t detectionId = 0;
    QString actionText;  // column 0, markup included; with the link once the name is known
    QString plainAction; // its words
    QString location;    // as stored
    QString shownLocation;
    QString timeText;
    // What a search looks in, case-folded: the action's words, the location as stored and the
    // time, apart.
    QString searchText;
    // The detection's name is still on its way: the row shows the progress picture.
    bool namePending = false;

    // Collation keys of the first two sort columns, shared between entries of one text, and
    // their ranks among the distinct texts (valid while the core says so).
    std::shared_ptr<const QCollatorSortKey> actionKey;
    std::shared_ptr<const QCollatorSortKey> locationKey;
    std::uint32_t actionRank = 0;
    std::uint32_t locationRank = 0;
    // Where its searched text sits in the search buffer.
    std::uint32_t searchSegment = UINT32_MAX;

    bool Undone() const { return flags & blflags::kUndone; }
    bool Deleted() const { return flags & blflags::kDeleted; }
};
