/*
 * Keeps the history's entries copied from the item store, a filtered view of them and a sort
 * order, and reports each change to one observer. Fill copies store entries whose keys follow the
 * last one taken, builds their texts and collation keys, feeds them to the search index and puts
 * them into m_order and m_shown, either appended in store order or placed by binary search when
 * sorted. Remove, Refresh and the name updates edit m_entries in place, renumber the indices held
 * by m_order and m_matches, and rebuild m_shown from m_order. m_order holds indices into
 * m_entries, m_shown is the part of m_order whose m_matches flag is set, and m_rowOfKey is a
 * key-to-row table rebuilt lazily. The fruitless-query memo at namespace scope is shared by every
 * instance in the process.
 */
#include "history/historycore.h"

#include "comm/store/blaitemex.h"
#include "comm/store/detectionnames.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_map>

namespace {

// Entries of this category get no link text and are never counted as waiting for a name, in both
// BuildEntry and ApplyName.
constexpr std::uint32_t kCategorySuspicious = 20;

// Shared by every history of the process.
QString g_lastFruitlessQuery;
// Which history and which content version the memo belongs to; ApplyQuery trusts the memo only
// while both still match.
const THistoryCore* g_fruitlessCore = nullptr;
std::uint64_t g_fruitlessVersion = 0;
// Content versions are never given twice in a process: a history made where an old one was (at
// its address) must not take that one's fruitless query for its own.
std::uint64_t g_contentVersions = 0;

} // namespace

// Wording, store and names are held by reference, so they must outlive this object; the collator
// follows the system locale.
THistoryCore::THistoryCore(const IHistoryWording& wording, CBlaItemEx& store, TMapDetectionID& names,
                           std::function<std::int32_t()> maxNameAttempts)
    : m_wording(wording), m_store(store), m_names(names), m_maxNameAttempts(std::move(maxNameAttempts)),
      m_collator(QLocale::system()) {
    // Texts that differ only in case compare unequal, so they get different ranks in RankEntries
    // and a fixed order in Before.
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
    m_search.Clear();
}

// Returns the process-wide memo, so any instance reports the last fruitless query of whichever
// history recorded it.
QString THistoryCore::LastFruitlessQuery() {
    return g_lastFruitlessQuery;
}

// The fill.

void THistoryCore::Reset() {
    // Everything derived from the entries goes, both collation-key caches included; m_query,
    // m_folded, m_sortColumns and m_sorted stay, so the next fill is filtered and sorted as
    // before.
    m_entries.clear();
    m_order.clear();
    m_shown.clear();
    m_matches.clear();
    m_search.Clear();
    m_actionKeys.clear();
    m_locationKeys.clear();
    m_ranksValid = false;
    m_rowsValid = false;
    m_pendingNames = 0;
    m_lastKey = 0;
    // Records the store generation now, so Fill and FillPending can detect a later refill; with
    // m_lastKey at 0 the next fill restarts from FirstIndexAfterKey(0).
    m_generation = m_store.Generation();
    m_generationKnown = true;
    m_contentVersion = ++g_contentVersions;
    // reset=true tells the observer to drop its whole view.
    Notify(true);
}

// True when the store was refilled since Reset, or still holds an entry past the last key taken;
// before the first Reset, when the generation is unknown, only the second test counts.
bool THistoryCore::FillPending() const {
    if (m_generationKnown && m_store.Generation() != m_generation)
        return true;
    return m_store.FirstIndexAfterKey(m_lastKey) < m_store.Count();
}

// Copies store entries from the first index after m_lastKey until CopyEntry fails or, once minimum
// were taken, keepGoing returns false. Example: minimum 200 with a keepGoing that already says
// false takes exactly 200 when the store has that many; no keepGoing takes everything.
std::size_t THistoryCore::Fill(std::size_t minimum, const std::function<bool()>& keepGoing) {
    // Refilled behind our back: what we hold names items of a store that is gone.
    if (!m_generationKnown || m_store.Generation() != m_generation)
        Reset();
    // first marks where this batch begins; the search, order, view and reported rows below all
    // work on indices from first on.
    const std::size_t first = m_entries.size();
    std::size_t index = m_store.FirstIndexAfterKey(m_lastKey);
    // Room for what the store holds now and half as much again, taken at once: growing by
    // doubling moved every entry inside one batch, tens of milliseconds at 65,536 entries.
    const std::size_t coming = first + (m_store.Count() - std::min(index, m_store.Count()));
    // coming is the entry count after taking every store entry from index on; std::min keeps the
    // subtraction from wrapping when index is past Count. Example: 1,000 held, index 900, Count
    // 1,500 gives coming 1,600 and room 2,400.
    if (m_entries.capacity() < coming) {
        const std::size_t room = coming + coming / 2;
        m_entries.reserve(room);
        m_order.reserve(room);
        m_shown.reserve(room);
        m_matches.reserve(room);
    }
    stBlaElements copy;
    // The loop ends when CopyEntry fails for index.
    while (m_store.CopyEntry(index, copy)) {
        THistoryEntry entry;
        BuildEntry(entry, copy.element, copy.key);
        m_entries.push_back(std::move(entry));
        // m_lastKey advances with each entry taken, so a later Fill resumes after it even if
        // entries before it have left the store.
        m_lastKey = copy.key;
        ++index;
        if (m_entries.size() - first >= minimum && keepGoing && !keepGoing())
            break;
    }
    // Nothing taken: no search, version or observer change.
    if (m_entries.size() == first)
        return 0;
    // The search learns of the new entries before it is asked to search them.
    m_search.Added(first);
    m_contentVersion = ++g_contentVersions;
    m_ranksValid = false;
    // Only the new entries are searched under the current query; earlier matches stand.
    if (FilterActive())
        m_search.SearchFrom(first, m_folded, m_matches);
    if (!m_sorted) {
        // In store order the new entries come last: the view only grows at its end.
        const std::size_t shownBefore = m_shown.size();
        for (std::size_t i = first; i < m_entries.size(); ++i) {
            m_order.push_back(static_cast<std::uint32_t>(i));
            if (!FilterActive() || m_matches[i])
                m_shown.push_back(static_cast<std::uint32_t>(i));
        }
        m_rowsValid = false;
        Notify(false, {}, shownBefore);
        return m_entries.size() - first;
    }
    // The new indices, first to last, go to Place as fresh, so none is looked for in m_order
    // first.
    std::vector<std::uint32_t> added(m_entries.size() - first);
    std::iota(added.begin(), added.end(), static_cast<std::uint32_t>(first));
    Place(added, true);
    // The view is the order's matching part, in the same order: the new matching entries go
    // where halving finds them among the shown ones, and the view is told where they went.
    std::vector<std::uint32_t> shownNew;
    for (const std::uint32_t i : added)
        if (!FilterActive() || m_matches[i])
            shownNew.push_back(i);
    std::sort(shownNew.begin(), shownNew.end(),
              [this](std::uint32_t a, std::uint32_t b) { return Before(a, b); });
    // rows are the new rows in the view, ascending; they are reported as insertedRows with reset
    // false and appendedFrom left at kNoAppend.
    std::vector<std::size_t> rows = InsertShown(shownNew);
    m_rowsValid = false;
    Change change;
    change.insertedRows = std::move(rows);
    // Calls the observer directly because Notify has no parameter for insertedRows.
    if (m_observer)
        m_observer(change);
    return m_entries.size() - first;
}

// Merges entries already sorted by Before into m_shown, which must be sorted by Before too. at[k]
// is how many shown entries Before does not put after sorted[k]. Example: shown [A,C,E] and new
// [B,D] give at [1,2], view [A,B,C,D,E] and rows [1,3].
std::vector<std::size_t> THistoryCore::InsertShown(const std::vector<std::uint32_t>& sorted) {
    std::vector<std::size_t> at(sorted.size());
    for (std::size_t k = 0; k < sorted.size(); ++k)
        at[k] = static_cast<std::size_t>(
            std::upper_bound(m_shown.begin(), m_shown.end(), sorted[k],
                             [this](std::uint32_t a, std::uint32_t b) { return Before(a, b); }) -
            m_shown.begin());
    std::size_t old = m_shown.size();
    m_shown.resize(old + sorted.size());
    std::size_t write = m_shown.size();
    // Walks back from the last new entry; every old entry at or past at[k] moves up by the number
    // of new ones still to be placed.
    for (std::size_t k = sorted.size(); k-- > 0;) {
        while (old > at[k])
            m_shown[--write] = m_shown[--old];
        m_shown[--write] = sorted[k];
    }
    // Rows in the new view: each one's place among those that stayed, plus those before it.
    std::vector<std::size_t> rows(sorted.size());
    for (std::size_t k = 0; k < sorted.size(); ++k)
        rows[k] = at[k] + k;
    return rows;
}

// Copies the stored fields, asks the wording for the shown texts and takes shared collation keys;
// the location key comes from the stored location text, not the shown one.
void THistoryCore::BuildEntry(THistoryEntry& entry, const ST_BLELEMENT& e, std::uint32_t key) {
    entry.key = key;
    entry.identifier = e.identifier;
    entry.actionTime = e.actionTime;
    entry.category = e.category;
    entry.itemType = e.itemType;
    entry.flags = e.flags;
    entry.informationId = e.informationId;
    entry.detectionId = e.detectionId;
    entry.location = QStringView(*e.location).toString();
    entry.shownLocation = m_wording.ShownLocation(e);
    entry.timeText = m_wording.TimeText(e.actionTime);
    entry.actionText = m_wording.ActionText(e);
    entry.locationKey = SortKeyOf(m_locationKeys, entry.location);
    // A suspicious file's text never gets a link, but its name is asked for all the same.
    if (entry.category == kCategorySuspicious) {
        // namePending stays false, so these entries are never counted or linked later; the row is
        // still queued when no name is cached.
        entry.namePending = false;
        if (m_names.NameOf(e.detectionId, m_maxNameAttempts()).empty())
            m_names.AddWaitingRow(e.detectionId, static_cast<std::int32_t>(key));
    } else if (!ApplyName(entry)) {
        // ApplyName found no name: the entry waits, is counted in m_pendingNames and is queued
        // with its key as its row; UpdateNames adds the link later.
        entry.namePending = true;
        ++m_pendingNames;
        m_names.AddWaitingRow(e.detectionId, static_cast<std::int32_t>(key));
    }
    // The searched location keeps the stored form, hidden characters shown.
    entry.plainAction = m_wording.PlainText(entry.actionText);
    // NamesChanged later rebuilds only the part of this text before its first kSeparator.
    entry.searchText =
        THistorySearch::SearchedText(entry.plainAction, m_wording.SearchedLocation(e), entry.timeText);
    entry.actionKey = SortKeyOf(m_actionKeys, entry.plainAction);
}

// Each success appends the link again, so it is called only on an entry without one: a fresh
// entry, or one still namePending.
bool THistoryCore::ApplyName(THistoryEntry& entry) {
    if (entry.category == kCategorySuspicious)
        return false;
    const std::u16string name = m_names.NameOf(entry.detectionId, m_maxNameAttempts());
    if (name.empty())
        return false;
    entry.actionText += m_wording.LinkText(entry.informationId, QString::fromStdU16String(name));
    return true;
}

// Caches one shared key per distinct text, so entries with equal texts share a pointer; Before
// compares pointers first and RankEntries groups by pointer. The caches grow until Reset.
std::shared_ptr<const QCollatorSortKey>
THistoryCore::SortKeyOf(QHash<QString, std::shared_ptr<const QCollatorSortKey>>& keys, const QString& text) {
    auto it = keys.find(text);
    if (it == keys.end())
        it = keys.insert(text, std::make_shared<const QCollatorSortKey>(m_collator.sortKey(text)));
    return *it;
}

// Binary search needs m_entries in ascending key order, which Fill keeps by taking keys after
// m_lastKey and removals keep by erasing in place.
int THistoryCore::IndexOfKey(std::uint32_t key) const {
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                     [](const THistoryEntry& e, std::uint32_t k) { return e.key < k; });
    if (it == m_entries.end() || it->key != key)
        return -1;
    return static_cast<int>(it - m_entries.begin());
}

const THistoryEntry* THistoryCore::EntryOfKey(std::uint32_t key) const {
    const int index = IndexOfKey(key);
    return index < 0 ? nullptr : &m_entries[static_cast<std::size_t>(index)];
}

// Erases one entry, renumbers every index above it in m_order and rebuilds the whole view; the
// observer finds the removed row by comparing views.
void THistoryCore::Remove(std::uint32_t key) {
    const int found = IndexOfKey(key);
    if (found < 0)
        return;
    const auto index = static_cast<std::uint32_t>(found);
    if (m_entries[index].namePending)
        --m_pendingNames;
    // The search is told while index still names the entry.
    m_search.Removing(index);
    m_entries.erase(m_entries.begin() + index);
    if (!m_matches.empty())
        m_matches.erase(m_matches.begin() + index);
    std::erase(m_order, index);
    for (std::uint32_t& i : m_order)
        if (i > index)
            --i;
    m_contentVersion = ++g_contentVersions;
    m_ranksValid = false;
    BuildShown();
    Notify(false);
}

// Drops unknown and duplicate keys, then compacts m_entries and m_matches in one pass while
// building moved, the old-to-new index map. Example: removing indices 1 and 3 of five gives moved
// [0,gone,1,gone,2].
void THistoryCore::Remove(const std::vector<std::uint32_t>& keys) {
    std::vector<std::uint32_t> gone;
    gone.reserve(keys.size());
    for (const std::uint32_t key : keys)
        if (const int found = IndexOfKey(key); found >= 0)
            gone.push_back(static_cast<std::uint32_t>(found));
    if (gone.empty())
        return;
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    // The search gets the sorted, distinct indices before any entry moves.
    m_search.Removing(gone);
    // Where each entry goes: down by the removed ones before it; kGone for the removed.
    constexpr std::uint32_t kGone = UINT32_MAX;
    std::vector<std::uint32_t> moved(m_entries.size());
    std::size_t next = 0;
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
        if (next < gone.size() && gone[next] == i) {
            ++next;
            moved[i] = kGone;
            if (m_entries[i].namePending)
                --m_pendingNames;
            continue;
        }
        moved[i] = kept;
        if (kept != i) {
            m_entries[kept] = std::move(m_entries[i]);
            if (!m_matches.empty())
                m_matches[kept] = m_matches[i];
        }
        ++kept;
    }
    m_entries.resize(kept);
    if (!m_matches.empty())
        m_matches.resize(kept);
    // m_order loses the removed indices and maps the rest through moved, keeping their relative
    // order.
    std::erase_if(m_order, [&moved](std::uint32_t i) { return moved[i] == kGone; });
    for (std::uint32_t& i : m_order)
        i = moved[i];
    m_contentVersion = ++g_contentVersions;
    m_ranksValid = false;
    BuildShown();
    Notify(false);
}

// Does nothing when the key is unknown here, missing from the store, or the store was refilled
// since the entries were taken.
void THistoryCore::Refresh(std::uint32_t key) {
    const int found = IndexOfKey(key);
    if (found < 0)
        return;
    const int storeIndex = m_store.IndexOfKey(key);
    stBlaElements copy;
    if (m_store.Generation() != m_generation || storeIndex < 0 ||
        !m_store.CopyEntry(static_cast<std::size_t>(storeIndex), copy))
        return;
    THistoryEntry& entry = m_entries[static_cast<std::size_t>(found)];
    // The old entry's waiting count goes first, since BuildEntry counts the rebuilt entry again.
    if (entry.namePending)
        --m_pendingNames;
    // BuildEntry does not set the search segment or the ranks, so they are carried over from the
    // old entry.
    const std::uint32_t segment = entry.searchSegment;
    THistoryEntry rebuilt;
    BuildEntry(rebuilt, copy.element, key);
    rebuilt.searchSegment = segment;
    rebuilt.actionRank = entry.actionRank;
    rebuilt.locationRank = entry.locationRank;
    const bool textsChanged = rebuilt.searchText != entry.searchText;
    // Keys compare by pointer because SortKeyOf hands out one pointer per distinct text.
    const bool orderChanged =
        rebuilt.actionKey != entry.actionKey || rebuilt.locationKey != entry.locationKey;
    entry = std::move(rebuilt);
    // A changed search text goes through NamesChanged, which re-matches, re-places and rebuilds
    // the view; otherwise a changed sort key alone re-places the entry.
    if (textsChanged) {
        NamesChanged({static_cast<std::uint32_t>(found)});
    } else if (orderChanged && m_sorted) {
        Place({static_cast<std::uint32_t>(found)});
        BuildShown();
    }
    // The key is reported as changed whatever else happened.
    Notify(false, {key});
}

// Unknown keys and entries still without a name are skipped; indices of the changed ones become
// keys for the observer.
void THistoryCore::UpdateNames(const std::vector<std::uint32_t>& keys) {
    std::vector<std::uint32_t> changed;
    for (const std::uint32_t key : keys) {
        const int index = IndexOfKey(key);
        if (index < 0)
            continue;
        THistoryEntry& entry = m_entries[static_cast<std::size_t>(index)];
        if (!entry.namePending || !ApplyName(entry))
            continue;
        entry.namePending = false;
        --m_pendingNames;
        changed.push_back(static_cast<std::uint32_t>(index));
    }
    if (changed.empty())
        return;
    std::vector<std::uint32_t> changedKeys;
    for (const std::uint32_t index : changed)
        changedKeys.push_back(m_entries[index].key);
    NamesChanged(changed);
    Notify(false, std::move(changedKeys));
}

// The counter lets it return without a scan when nothing waits.
void THistoryCore::UpdateAllNames() {
    if (m_pendingNames == 0)
        return;
    std::vector<std::uint32_t> keys;
    for (const THistoryEntry& entry : m_entries)
        if (entry.namePending)
            keys.push_back(entry.key);
    UpdateNames(keys);
}

// The entries' action texts grew by their links: what a search finds of them and where the
// sort puts them follow.
void THistoryCore::NamesChanged(const std::vector<std::uint32_t>& indices) {
    // Recomputes each entry's plain action, the action part of its search text, its action key
    // and, under a query, its match flag.
    for (const std::uint32_t index : indices) {
        THistoryEntry& entry = m_entries[index];
        entry.plainAction = m_wording.PlainText(entry.actionText);
        // cut is the first separator's position; sliced(cut) keeps the separator and everything
        // after it.
        const qsizetype cut = entry.searchText.indexOf(QChar(THistorySearch::kSeparator));
        entry.searchText = entry.plainAction.toCaseFolded() + entry.searchText.sliced(cut);
        entry.actionKey = SortKeyOf(m_actionKeys, entry.plainAction);
        m_search.Changed(index);
        if (FilterActive())
            m_matches[index] = m_search.Matches(entry, m_folded) ? 1 : 0;
    }
    // Version and ranks move once for the whole batch; Place re-sorts only these indices.
    m_contentVersion = ++g_contentVersions;
    m_ranksValid = false;
    if (m_sorted)
        Place(indices);
    BuildShown();
}

// The query.

void THistoryCore::SetQuery(const QString& query) {
    // An identical query does nothing; otherwise every entry is matched again and the view is
    // reported with reset=true.
    const QString folded = query.toCaseFolded();
    if (query == m_query)
        return;
    m_query = query;
    m_folded = folded;
    ApplyQuery();
    BuildShown();
    Notify(true);
}

// With an empty query m_matches is cleared and BuildShown shows the whole order.
void THistoryCore::ApplyQuery() {
    if (!FilterActive()) {
        m_matches.clear();
        return;
    }
    // A longer form of a query that matched nothing among the very same entries matches
    // nothing either.
    const bool fruitless = !g_lastFruitlessQuery.isEmpty() && g_fruitlessCore == this &&
                           g_fruitlessVersion == m_contentVersion && m_query.contains(g_lastFruitlessQuery);
    // Example: "xyz" found nothing here at version 7; typing "xyzw" at version 7 sets every flag
    // to 0 without searching, while any fill, removal or text change moves the version and forces
    // a real search.
    if (fruitless) {
        m_matches.assign(m_entries.size(), 0);
        return;
    }
    m_search.Search(m_folded, m_matches);
    const bool none = std::none_of(m_matches.begin(), m_matches.end(), [](std::uint8_t m) { return m != 0; });
    // Only a search over some entries sets the memo and only a query that matched clears it; an
    // empty history leaves it alone.
    if (none && !m_entries.empty()) {
        g_lastFruitlessQuery = m_query;
        g_fruitlessCore = this;
        g_fruitlessVersion = m_contentVersion;
    } else if (!none) {
        g_lastFruitlessQuery.clear();
        g_fruitlessCore = nullptr;
    }
}

// The sort.

void THistoryCore::RankEntries() {
    if (m_ranksValid)
        return;
    // Entries share the key of a shared text: only the distinct keys are sorted.
    auto rank = [&](auto keyOf, auto setRank) {
        // Grouping by pointer sorts each distinct text once however many entries share it.
        std::unordered_map<const QCollatorSortKey*, std::uint32_t> slotOf;
        std::vector<const QCollatorSortKey*> keys;
        std::vector<std::uint32_t> slots(m_entries.size());
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const QCollatorSortKey* key = keyOf(m_entries[i]);
            const auto [it, added] = slotOf.emplace(key, static_cast<std::uint32_t>(keys.size()));
            if (added)
                keys.push_back(key);
            slots[i] = it->second;
        }
        std::vector<std::uint32_t> order(keys.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return keys[a]->compare(*keys[b]) < 0; });
        std::vector<std::uint32_t> rankOf(keys.size());
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Distinct pointers may still compare equal; this test gives them one rank.
            if (i > 0 && keys[order[i - 1]]->compare(*keys[order[i]]) != 0)
                ++value;
            rankOf[order[i]] = value;
        }
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            setRank(m_entries[i], rankOf[slots[i]]);
    };
    rank([](const THistoryEntry& e) { return e.actionKey.get(); },
         [](THistoryEntry& e, std::uint32_t v) { e.actionRank = v; });
    rank([](const THistoryEntry& e) { return e.locationKey.get(); },
         [](THistoryEntry& e, std::uint32_t v) { e.locationRank = v; });
    m_ranksValid = true;
}

// Columns outside 0 to 2 are ignored. The clicked column moves to the front and the others keep
// their order, so [0,1,2] clicking 2 gives [2,0,1]; m_descending covers every column and the key
// tie-break.
void THistoryCore::SortBy(int column, bool descending) {
    if (column < 0 || column > 2)
        return;
    m_sortColumns.removeAll(column);
    m_sortColumns.prepend(column);
    m_sorted = true;
    m_descending = descending;
    SortAll();
    BuildShown();
    Notify(true);
}

// Entries equal on all three keys keep the order of their keys, so that every view of the same
// entries agrees.
bool THistoryCore::Before(std::uint32_t a, std::uint32_t b) const {
    // Compares collation keys and times directly, so it needs no RankEntries; equal pointers skip
    // compare.
    const THistoryEntry& x = m_entries[a];
    const THistoryEntry& y = m_entries[b];
    for (const int column : m_sortColumns) {
        int c = 0;
        if (column == 0)
            c = x.actionKey == y.actionKey ? 0 : x.actionKey->compare(*y.actionKey);
        else if (column == 1)
            c = x.locationKey == y.locationKey ? 0 : x.locationKey->compare(*y.locationKey);
        else
            c = x.actionTime < y.actionTime ? -1 : (x.actionTime > y.actionTime ? 1 : 0);
        if (c != 0)
            return m_descending ? c > 0 : c < 0;
    }
    return m_descending ? x.key > y.key : x.key < y.key;
}

// m_sortColumns always holds 0, 1 and 2 once each, so each item's array is the three column values
// in priority order plus the key. Example: [2,0,1] gives (time, action rank, location rank, key).
void THistoryCore::SortAll() {
    // Each entry's collation order is ranked once; the sort compares numbers.
    RankEntries();
    struct Item {
        std::array<std::uint64_t, 4> keys;
        std::uint32_t index;
    };
    auto keyOf = [](const THistoryEntry& e, int c) -> std::uint64_t {
        return c == 0 ? e.actionRank : (c == 1 ? e.locationRank : e.actionTime);
    };
    std::vector<Item> items(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const THistoryEntry& e = m_entries[i];
        items[i] = {
            {keyOf(e, m_sortColumns[0]), keyOf(e, m_sortColumns[1]), keyOf(e, m_sortColumns[2]), e.key},
            static_cast<std::uint32_t>(i)};
    }
    // Descending reverses the whole comparison, key tie-break included, as Before does.
    if (m_descending)
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.keys > b.keys; });
    else
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.keys < b.keys; });
    m_order.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        m_order[i] = items[i].index;
}

// Unsorted, fresh indices are appended and others only when m_scratch shows them absent from
// m_order; sorted, non-fresh ones leave m_order first and all are merged back as InsertShown does.
void THistoryCore::Place(std::vector<std::uint32_t> indices, bool fresh) {
    if (indices.empty())
        return;
    if (!m_sorted) {
        // Store order: new entries come last, in key order; an entry already placed stays.
        if (fresh) {
            m_order.insert(m_order.end(), indices.begin(), indices.end());
            return;
        }
        m_scratch.assign(m_entries.size(), 0);
        for (const std::uint32_t i : m_order)
            m_scratch[i] = 1;
        for (const std::uint32_t i : indices)
            if (!m_scratch[i])
                m_order.push_back(i);
        return;
    }
    // Entries that move leave their places first; new ones have none.
    if (!fresh) {
        m_scratch.assign(m_entries.size(), 0);
        for (const std::uint32_t i : indices)
            m_scratch[i] = 1;
        // The remaining order stays sorted by Before, which the binary search below needs.
        std::erase_if(m_order, [this](std::uint32_t i) { return m_scratch[i] != 0; });
    }
    std::sort(indices.begin(), indices.end(),
              [this](std::uint32_t a, std::uint32_t b) { return Before(a, b); });
    // Where each goes among those that stay, found by halving; then one pass from the end moves
    // every entry to its new place, with no second copy of the order.
    std::vector<std::size_t> at(indices.size());
    for (std::size_t k = 0; k < indices.size(); ++k)
        at[k] = static_cast<std::size_t>(
            std::upper_bound(m_order.begin(), m_order.end(), indices[k],
                             [this](std::uint32_t a, std::uint32_t b) { return Before(a, b); }) -
            m_order.begin());
    std::size_t old = m_order.size();
    m_order.resize(old + indices.size());
    std::size_t write = m_order.size();
    for (std::size_t k = indices.size(); k-- > 0;) {
        while (old > at[k])
            m_order[--write] = m_order[--old];
        m_order[--write] = indices[k];
    }
}

// The view.

void THistoryCore::BuildShown() {
    // RowOfKey rebuilds its table on its next call.
    m_rowsValid = false;
    if (!FilterActive()) {
        m_shown = m_order;
        return;
    }
    m_shown.clear();
    // Indices past the end of m_matches count as not matching.
    for (const std::uint32_t i : m_order)
        if (i < m_matches.size() && m_matches[i])
            m_shown.push_back(i);
}

// A row past the view gives nullptr.
const THistoryEntry* THistoryCore::ShownAt(std::size_t row) const {
    return row < m_shown.size() ? &m_entries[m_shown[row]] : nullptr;
}

std::vector<std::uint32_t> THistoryCore::ShownKeys() const {
    std::vector<std::uint32_t> keys;
    ShownKeys(keys);
    return keys;
}

// Resizing the caller's vector keeps its capacity between calls.
void THistoryCore::ShownKeys(std::vector<std::uint32_t>& keys) const {
    keys.resize(m_shown.size());
    for (std::size_t i = 0; i < m_shown.size(); ++i)
        keys[i] = m_entries[m_shown[i]].key;
}

// The table is indexed by key and sized by the last entry's key, the largest, with -1 for keys not
// shown; mutable members let this const call rebuild it. Example: keys 3, 7, 9 with 7 and 9 shown
// give ten slots, [7]=0 and [9]=1.
int THistoryCore::RowOfKey(std::uint32_t key) const {
    if (!m_rowsValid) {
        m_rowOfKey.assign(m_entries.empty() ? 0 : static_cast<std::size_t>(m_entries.back().key) + 1, -1);
        for (std::size_t row = 0; row < m_shown.size(); ++row)
            m_rowOfKey[m_entries[m_shown[row]].key] = static_cast<std::int32_t>(row);
        m_rowsValid = true;
    }
    return key < m_rowOfKey.size() ? m_rowOfKey[key] : -1;
}

// Every report except Fill's sorted insert goes through here, with insertedRows left empty.
void THistoryCore::Notify(bool reset, std::vector<std::uint32_t> changedKeys, std::size_t appendedFrom) {
    if (m_observer)
        m_observer(Change{reset, std::move(changedKeys), appendedFrom, {}});
}
