#pragma once

#include "history/historyentry.h"

#include <QHash>
#include <QString>
#include <bitset>
#include <cstdint>
#include <vector>

// The history's search: which entries hold a query, as a literal, ignoring case, in the words of
// their action, their location as stored or their time as shown.
//
// An action or a location shared by many entries is kept once and tested once; the times of all
// entries are kept in one buffer, in entry order, so that a keystroke is one scan of one text
// rather than one per entry. Results of recent queries are kept while the entries do not change,
// and a longer query only tests the entries the shorter one found while they are few.
class THistorySearch final {
public:
    using Hits = std::vector<std::uint8_t>; // per entry, 1 where it matches

    explicit THistorySearch(std::vector<THistoryEntry>& entries) : m_entries(entries) {}
    Q_DISABLE_COPY_MOVE(THistorySearch)

    // The entries went (a reset).
    void Clear();
    // Entries from first on are new.
    void Added(std::size_t first);
    // The texts of entry index changed.
    void Changed(std::size_t index);
    // Entry index is about to go; later entries move down one.
    void Removing(std::size_t index);
    // The same for several entries at once (their indices ascending), in one pass.
    void Removing(const std::vector<std::uint32_t>& indices);

    // Whether the entry holds the folded query.
    bool Matches(const THistoryEntry& entry, const QString& folded) const;
    // Every entry, for the folded query.
    void Search(const QString& folded, Hits& out);
    // The entries from first on, for the folded query (the rest of out stays).
    void SearchFrom(std::size_t first, const QString& folded, Hits& out) const;

    // The separator between the parts of a searched text: a query holding it is matched part by
    // part.
    static constexpr char16_t kSeparator = 0xFFFF;
    static QString SearchedText(const QString& plainAction, const QString& searchedLocation,
                                const QString& timeText);

private:
    void EnsureBuffer();
    void ClearBuffer();
    void AppendSegment(std::size_t index);
    void DropSegment(std::size_t index);
    // Distinct texts of one part (actions, locations), each with its number.
    struct Parts {
        QHash<QString, std::uint32_t> ids;
        std::vector<QString> texts;
        std::uint32_t IdOf(QStringView part);
        void Clear();
        // Per text, whether it holds the folded query.
        std::vector<std::uint8_t> Hits(const QString& folded) const;
    };
    void ScanAll(const QString& folded, Hits& out);
    void Refine(const QString& folded, Hits& out);

    std::vector<THistoryEntry>& m_entries;
    // The buffer: segment s is m_buffer[m_offsets[s], m_offsets[s + 1]) and belongs to entry
    // m_segmentEntry[s] (kNone once that entry's text changed or it went).
    QString m_buffer;
    std::vector<std::size_t> m_offsets;
    std::vector<std::uint32_t> m_segmentEntry;
    std::vector<std::uint32_t> m_segmentAction;
    std::vector<std::uint32_t> m_segmentLocation;
    // Every character the buffer holds (or held: a dropped segment leaves its characters).
    std::bitset<65536> m_bufferChars;
    bool BufferMayHold(const QString& folded) const;
    Parts m_actionParts;
    Parts m_locationParts;
    std::size_t m_deadChars = 0;
    bool m_bufferValid = false;

    // The last whole search: its folded query and result, exact while nothing changed since.
    QString m_lastQuery;
    bool m_lastExact = false;
    std::size_t m_lastHits = 0;
    std::uint64_t m_version = 0;
    struct Cached {
        QString folded;
        Hits matches;
    };
    std::vector<Cached> m_cache;
    std::uint64_t m_cacheVersion = 0;

    static constexpr std::uint32_t kNone = UINT32_MAX;
};
