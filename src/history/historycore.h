#pragma once

#include "history/historyentry.h"
#include "history/historysearch.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CBlaItemEx;
class TMapDetectionID;

// What the history shows, apart from any window: the entries taken from the item store, in the
// store's order; the query and the entries that hold it; the sort and the order it gives; and
// how far the fill has come. The view is the entries in that order that hold the query.
//
// The fill follows the store by key: it takes the entries whose keys come after the last one it
// took, so that entries arriving late, or leaving while it fills, are neither skipped nor shift
// their neighbours. An entry is taken once per store generation; a store emptied and refilled
// behind its back (a refresh) is taken again from its first entry.
//
// Every change is reported to the observer, so that a view of it (the grid's model) follows:
// with `reset` when nothing of the old view carries over, otherwise with the keys of the entries
// whose texts or state changed (added, removed and moved entries are found by comparing views).
class THistoryCore final {
public:
    struct Change {
        bool reset = false;
        std::vector<std::uint32_t> changedKeys;
        // When only rows were added at the end of the view: the first of them (nothing before
        // it changed). kNoAppend otherwise.
        std::size_t appendedFrom = kNoAppend;
        // When only rows came, in their places: their rows in the new view, ascending.
        std::vector<std::size_t> insertedRows;
    };
    static constexpr std::size_t kNoAppend = static_cast<std::size_t>(-1);
    using Observer = std::function<void(const Change&)>;

    THistoryCore(const IHistoryWording& wording, CBlaItemEx& store, TMapDetectionID& names,
                 std::function<std::int32_t()> maxNameAttempts);
    Q_DISABLE_COPY_MOVE(THistoryCore)

    void SetObserver(Observer observer) { m_observer = std::move(observer); }

    // The fill.

    // The store was (or is about to be) filled again: the entries go; the next fill starts from
    // the store's first entry. The query and the sort stay.
    void Reset();
    // Entries of the store not taken yet (or a store refilled since).
    bool FillPending() const;
    // Takes entries from the store: at least `minimum` (while there are any), then more while
    // keepGoing() says so (all of them without it). The number taken.
    std::size_t Fill(std::size_t minimum, const std::function<bool()>& keepGoing);
    // The entry with that key left the store.
    void Remove(std::uint32_t key);
    // Several entries left the store: one pass and one change for all of them.
    void Remove(const std::vector<std::uint32_t>& keys);
    // The store's entry with that key changed (its flags, after a reply of the service).
    void Refresh(std::uint32_t key);
    // The detection names of these entries (of every entry still waiting when all) may have
    // come: their links and texts follow the name cache.
    void UpdateNames(const std::vector<std::uint32_t>& keys);
    void UpdateAllNames();
    // Entries still waiting for their detection's name.
    std::size_t PendingNames() const { return m_pendingNames; }

    // The query, as typed; an empty one shows every entry.
    void SetQuery(const QString& query);
    const QString& Query() const { return m_query; }
    bool FilterActive() const { return !m_query.isEmpty(); }
    // The last query, exactly as typed, that matched nothing among every entry there was
    // (shared by all histories of the process); empty after one that matched.
    static QString LastFruitlessQuery();

    // The sort: column 0 (action), 1 (location as stored) or 2 (time) first, then the others in
    // the order they were clicked. Entries filled later take their place in it.
    void SortBy(int column, bool descending);
    bool Sorted() const { return m_sorted; }
    bool Descending() const { return m_descending; }
    QList<int> SortColumns() const { return m_sortColumns; }

    // The view.
    std::size_t ShownCount() const { return m_shown.size(); }
    const THistoryEntry* ShownAt(std::size_t row) const;
    std::vector<std::uint32_t> ShownKeys() const;
    // The same into a vector kept by the caller (no new allocation once it is large enough).
    void ShownKeys(std::vector<std::uint32_t>& keys) const;
    // The row that shows the key, -1 for none.
    int RowOfKey(std::uint32_t key) const;
    const THistoryEntry* EntryOfKey(std::uint32_t key) const;
    std::size_t EntryCount() const { return m_entries.size(); }
    const std::vector<THistoryEntry>& Entries() const { return m_entries; }
    // The store generation the entries belong to.
    std::uint64_t Generation() const { return m_generation; }

private:
    void BuildEntry(THistoryEntry& entry, const ST_BLELEMENT& element, std::uint32_t key);
    // Gives the entry its link when its name is known; true when its texts changed.
    bool ApplyName(THistoryEntry& entry);
    void SetTexts(THistoryEntry& entry);
    std::shared_ptr<const QCollatorSortKey>
    SortKeyOf(QHash<QString, std::shared_ptr<const QCollatorSortKey>>& keys, const QString& text);
    int IndexOfKey(std::uint32_t key) const;
    bool Before(std::uint32_t a, std::uint32_t b) const;
    void RankEntries();
    void SortAll();
    // Puts these entries into the order where the sort wants them: new ones (fresh), or ones
    // whose place may have changed.
    void Place(std::vector<std::uint32_t> indices, bool fresh = false);
    void ApplyQuery();
    void BuildShown();
    // Puts these entries (in the sort's order) into the view; their rows there.
    std::vector<std::size_t> InsertShown(const std::vector<std::uint32_t>& sorted);
    void Notify(bool reset, std::vector<std::uint32_t> changedKeys = {},
                std::size_t appendedFrom = kNoAppend);
    void NamesChanged(const std::vector<std::uint32_t>& indices);

    const IHistoryWording& m_wording;
    CBlaItemEx& m_store;
    TMapDetectionID& m_names;
    std::function<std::int32_t()> m_maxNameAttempts;
    Observer m_observer;

    std::vector<THistoryEntry> m_entries; // in store order, keys ascending
    std::uint64_t m_generation = 0;
    bool m_generationKnown = false;
    std::uint32_t m_lastKey = 0;
    std::size_t m_pendingNames = 0;

    THistorySearch m_search{m_entries};
    QString m_query;
    QString m_folded;
    THistorySearch::Hits m_matches;
    // Bumped whenever entries come, go or change their texts: a query that matched nothing
    // matches nothing longer only while it does not move.
    std::uint64_t m_contentVersion = 0;

    QList<int> m_sortColumns{0, 1, 2};
    bool m_sorted = false;
    bool m_descending = true;
    bool m_ranksValid = false;
    QCollator m_collator;
    QHash<QString, std::shared_ptr<const QCollatorSortKey>> m_actionKeys;
    QHash<QString, std::shared_ptr<const QCollatorSortKey>> m_locationKeys;

    std::vector<std::uint32_t> m_order;  // entry indices in the sort's order (store order unsorted)
    std::vector<std::uint32_t> m_shown;  // the ones that hold the query
    std::vector<std::uint8_t> m_scratch; // per entry, for a pass over the order
    mutable std::vector<std::int32_t> m_rowOfKey;
    mutable bool m_rowsValid = false;
};
