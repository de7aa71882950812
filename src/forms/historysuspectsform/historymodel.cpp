/*
 * Keeps a Qt table model in step with a THistoryCore. m_keys holds, for each row, the key of the
 * entry the views were last told about, and every role is answered by looking that key up in the
 * core. Follow takes each core change and tells the views about it in the cheapest fitting way: a
 * reset, a plain append, inserts at known positions, or Sync. Sync compares m_keys with the core's
 * current keys in three passes: rows removed, the order of rows kept, then rows added. Moves go
 * through Relayout, which remaps persistent indexes by key so that selections stay with their
 * entries. RowsChanged then repaints entries whose content changed, and SetProgressFrame repaints
 * only the picture cells of rows still waiting for a name.
 */
#include "forms/historysuspectsform/historymodel.h"

#include "controls/advstringgrid.h"

#include <QBrush>
#include <algorithm>

namespace {

// Action, location, time and the actions column; every index check and every dataChanged range
// spans columns 0 to kColumns - 1.
constexpr int kColumns = 4;
// More separate runs of rows than this come and go as one move instead: each run of its own
// costs the views a pass over all their rows.
constexpr std::size_t kMostRuns = 16;

// An inclusive range of row numbers.
struct Run {
    int first;
    int last;
};

// Consecutive rows as runs, in ascending order.
std::vector<Run> RunsOf(const std::vector<int>& rows) {
    std::vector<Run> runs;
    for (const int row : rows) {
        // A row one past the current run's end extends that run; any other row starts a new one.
        // Rows {2,3,4,8,9} give [2..4] and [8..9]. A repeated row starts a one-row run of its own,
        // so callers pass sorted, distinct rows.
        if (!runs.empty() && runs.back().last + 1 == row)
            runs.back().last = row;
        else
            runs.push_back({row, row});
    }
    return runs;
}

// Returns 0 when both lists are empty. Relayout and Sync index tables by key and size them to this
// plus one, so every key of the old view and of the new view has a slot.
std::uint32_t MaxKey(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::uint32_t most = 0;
    for (const std::uint32_t k : a)
        most = std::max(most, k);
    for (const std::uint32_t k : b)
        most = std::max(most, k);
    return most;
}

} // namespace

const QColor THistoryModel::kUndoneColour(0xC7, 0xE3, 0x9A); // 0x9AE3C7
const QColor THistoryModel::kBandEven(0xE9, 0xE8, 0xE8);     // 0xE8E8E9
const QColor THistoryModel::kBandOdd(Qt::white);

// Starts from the core's current keys, so the views see the core's view without waiting for a
// first change.
THistoryModel::THistoryModel(const THistoryCore& core, QObject* parent)
    : QAbstractTableModel(parent), m_core(core), m_keys(core.ShownKeys()) {
    setObjectName(QStringLiteral("HistoryModel"));
}

// The second argument also names the fourth column for screen readers, in data and in headerData.
// All four header sections are reported changed.
void THistoryModel::SetHeaderTexts(const QStringList& texts, const QString& actionsColumnName) {
    m_headers = texts;
    m_actionsColumnName = actionsColumnName;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

// Negative or out-of-range rows give 0, which EntryOfRow and the form both treat as no entry.
std::uint32_t THistoryModel::KeyOfRow(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_keys.size() ? m_keys[static_cast<std::size_t>(row)]
                                                                     : 0;
}

const THistoryEntry* THistoryModel::EntryOfRow(int row) const {
    const std::uint32_t key = KeyOfRow(row);
    // Null when the row has no key or the core no longer resolves the key.
    return key ? m_core.EntryOfKey(key) : nullptr;
}

int THistoryModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(m_keys.size());
}

int THistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant THistoryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const THistoryEntry* entry = EntryOfRow(index.row());
    // A row whose key no longer resolves answers nothing, whatever the role.
    if (!entry)
        return QVariant();
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Columns 0 to 2 show action, location and time; the actions column has no text of its
        // own.
        return col == 0 ? entry->actionText
                        : (col == 1 ? entry->shownLocation : (col == 2 ? entry->timeText : QString()));
    case TAdvGridModel::PlainTextRole:
        // Like display, but the action comes from plainAction, the text without markup.
        return col == 0 ? entry->plainAction
                        : (col == 1 ? entry->shownLocation : (col == 2 ? entry->timeText : QString()));
    case Qt::AccessibleTextRole:
        // An undone row looks green; heard, it must say so, or Enter would surprise.
        if (col == 0)
            return entry->Undone() && !m_undoneText.isEmpty()
                       ? entry->plainAction + QStringLiteral(", ") + m_undoneText
                       : entry->plainAction;
        // The actions column has no text, so a screen reader hears the column's name instead.
        return col == 1 ? entry->shownLocation : (col == 2 ? entry->timeText : m_actionsColumnName);
    case TAdvGridModel::MarkupRole:
        // Only the action column is drawn as markup.
        return col == 0;
    case TAdvGridModel::ImageIndexRole:
        // Column 0 of a row still waiting for its name shows progress frame m_frame; -1 asks for
        // no picture.
        return col == 0 && entry->namePending ? m_frame : -1;
    case Qt::BackgroundRole:
        // Grid rows count from 1 below the header: the first data row is an odd one.
        return QBrush(entry->Undone() ? kUndoneColour : ((index.row() + 1) % 2 == 0 ? kBandEven : kBandOdd));
    default:
        return QVariant();
    }
}

QVariant THistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside 0..3 are left to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString text = section < m_headers.size() ? m_headers.at(section) : QString();
    if (role == Qt::DisplayRole)
        return text;
    if (role == Qt::AccessibleTextRole)
        return text.isEmpty() ? m_actionsColumnName : text;
    return QVariant();
}

Qt::ItemFlags THistoryModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void THistoryModel::Follow(const THistoryCore::Change& change) {
    // A reset replaces every key at once; views drop their persistent indexes, so nothing needs
    // remapping.
    if (change.reset) {
        beginResetModel();
        m_keys = m_core.ShownKeys();
        endResetModel();
        return;
    }
    // appendedFrom equal to the current row count means every old row is unchanged and new rows
    // follow them.
    if (change.appendedFrom == m_keys.size()) {
        // Rows added at the end, nothing before them changed: no need to compare whole views.
        const auto first = static_cast<int>(m_keys.size());
        const auto last = static_cast<int>(m_core.ShownCount()) - 1;
        if (last >= first) {
            if (m_keys.capacity() < static_cast<std::size_t>(last) + 1)
                m_keys.reserve(static_cast<std::size_t>(last + 1) * 3 / 2);
            beginInsertRows(QModelIndex(), first, last);
            for (int row = first; row <= last; ++row)
                m_keys.push_back(m_core.ShownAt(static_cast<std::size_t>(row))->key);
            endInsertRows();
        }
    } else if (!change.insertedRows.empty()) {
        // Rows slotted in at known positions of the new view, with no removals or moves.
        Insert(change.insertedRows);
    } else {
        // Anything else: the core's whole key list is copied into the reused m_target buffer and
        // compared with m_keys.
        m_core.ShownKeys(m_target);
        Sync(m_target);
    }
    // Runs only after m_keys matches the core, because RowsChanged asks the core for current row
    // numbers.
    RowsChanged(change.changedKeys);
}

// Keys that are not shown now (negative row) are skipped. Rows are sorted and deduplicated, then
// grouped, so keys at rows 5, 3, 4 and 9 give two dataChanged signals: [3..5] and [9..9].
void THistoryModel::RowsChanged(const std::vector<std::uint32_t>& keys) {
    if (keys.empty() || m_keys.empty())
        return;
    std::vector<int> rows;
    for (const std::uint32_t key : keys) {
        const int row = m_core.RowOfKey(key);
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const Run& run : RunsOf(rows))
        Q_EMIT dataChanged(index(run.first, 0), index(run.last, kColumns - 1));
}

void THistoryModel::SetProgressFrame(int frame, int firstRow, int lastRow) {
    m_frame = frame;
    firstRow = std::max(firstRow, 0);
    // With no rows, lastRow becomes -1 and nothing is emitted.
    lastRow = std::min(lastRow, static_cast<int>(m_keys.size()) - 1);
    // Only the rows that show the picture, and only its cell.
    int runStart = -1;
    // The loop goes one past lastRow so that a run reaching lastRow is also closed. Pending rows
    // 3, 4 and 6 within 2..6 give ranges 3..4 and 6..6, and only the ImageIndexRole of column 0 is
    // reported.
    for (int row = firstRow; row <= lastRow + 1; ++row) {
        const THistoryEntry* entry = row <= lastRow ? EntryOfRow(row) : nullptr;
        const bool pending = entry && entry->namePending;
        if (pending && runStart < 0)
            runStart = row;
        if (!pending && runStart >= 0) {
            Q_EMIT dataChanged(index(runStart, 0), index(row - 1, 0), {TAdvGridModel::ImageIndexRole});
            runStart = -1;
        }
    }
}

// Rows that came in their places (ascending rows of the new view), nothing else changed.
void THistoryModel::Insert(const std::vector<std::size_t>& rows) {
    // m_keys is still the old view here. With up to kMostRuns runs, each run is inserted in
    // ascending order; every earlier row, old or new, is already in place, so a run's rows in the
    // new view are also its rows now.
    std::vector<int> came(rows.begin(), rows.end());
    const std::vector<Run> runs = RunsOf(came);
    if (runs.size() <= kMostRuns) {
        for (const Run& run : runs) {
            beginInsertRows(QModelIndex(), run.first, run.last);
            for (int row = run.first; row <= run.last; ++row)
                m_keys.insert(m_keys.begin() + row, m_core.ShownAt(static_cast<std::size_t>(row))->key);
            endInsertRows();
        }
        return;
    }
    // Appended together, then moved into place. Where an old row goes is the count of new rows
    // before it: no need to look every key up.
    const std::size_t old = m_keys.size();
    const int first = static_cast<int>(old);
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (const std::size_t row : rows)
        m_keys.push_back(m_core.ShownAt(row)->key);
    endInsertRows();
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Maps a row after the append to its row in the final view. With rows {1,3} and old 3, old
    // rows 0, 1 and 2 go to 0, 2 and 4, and appended rows 3 and 4 go to 1 and 3.
    auto newRowOf = [&rows, old](std::size_t row) -> std::size_t {
        if (row >= old)
            return rows[row - old]; // one of the appended rows
        // The old rows keep their order: row r goes after the new rows that come before it.
        std::size_t lo = 0, hi = rows.size();
        // lo ends as the count of new rows placed before old row r. The mid-th new row lies before
        // r's final slot exactly when rows[mid] <= r + mid, and this test is monotonic in mid.
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (rows[mid] <= row + mid)
                lo = mid + 1;
            else
                hi = mid;
        }
        return row + lo;
    };
    // Persistent indexes are moved between layoutAboutToBeChanged and layoutChanged, while m_keys
    // still has the appended order they refer to.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to << createIndex(static_cast<int>(newRowOf(static_cast<std::size_t>(index.row()))), index.column());
    changePersistentIndexList(from, to);
    m_target.resize(m_keys.size());
    std::size_t next = 0, kept = 0;
    for (std::size_t row = 0; row < m_target.size(); ++row)
        m_target[row] = next < rows.size() && rows[next] == row ? m_keys[old + next++] : m_keys[kept++];
    m_keys.swap(m_target);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// keys is the new order for the views. A persistent index whose key is not in it becomes invalid,
// and every other index moves to the row its key takes.
void THistoryModel::Relayout(std::vector<std::uint32_t> keys) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::int32_t>& rowOf = m_rowOf;
    // Sized from both lists, so looking up any old key stays inside the table.
    rowOf.assign(static_cast<std::size_t>(MaxKey(keys, m_keys)) + 1, -1);
    for (std::size_t row = 0; row < keys.size(); ++row)
        rowOf[keys[row]] = static_cast<std::int32_t>(row);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from) {
        const std::int32_t row = rowOf[m_keys[static_cast<std::size_t>(old.row())]];
        to << (row >= 0 ? createIndex(row, old.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    // m_keys takes the new order only after the indexes were remapped against the old one.
    m_keys = std::move(keys);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Tells the views how the rows they know become target: the rows that went, then the order of
// those that stay, then the rows that came.
void THistoryModel::Sync(const std::vector<std::uint32_t>& target) {
    if (target == m_keys)
        return;
    // targetRow maps each key to its row in target, or -1 when target does not have it.
    const std::size_t slots = static_cast<std::size_t>(MaxKey(target, m_keys)) + 1;
    std::vector<std::int32_t>& targetRow = m_targetRow;
    targetRow.assign(slots, -1);
    for (std::size_t row = 0; row < target.size(); ++row)
        targetRow[target[row]] = static_cast<std::int32_t>(row);

    // 1. Rows that went.
    std::vector<int> gone;
    for (std::size_t row = 0; row < m_keys.size(); ++row)
        if (targetRow[m_keys[row]] < 0)
            gone.push_back(static_cast<int>(row));
    if (!gone.empty()) {
        const std::vector<Run> runs = RunsOf(gone);
        if (runs.size() <= kMostRuns) {
            // Runs are removed from last to first, so the row numbers of runs not yet removed stay
            // valid: [8..9] goes before [2..4], which is then still at 2..4.
            for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
                beginRemoveRows(QModelIndex(), run->first, run->last);
                m_keys.erase(m_keys.begin() + run->first, m_keys.begin() + run->last + 1);
                endRemoveRows();
            }
        } else {
            // Moved to the end together, then dropped there.
            std::vector<std::uint32_t> keys;
            keys.reserve(m_keys.size());
            for (const std::uint32_t k : m_keys)
                if (targetRow[k] >= 0)
                    keys.push_back(k);
            const auto staying = static_cast<int>(keys.size());
            for (const std::uint32_t k : m_keys)
                if (targetRow[k] < 0)
                    keys.push_back(k);
            Relayout(std::move(keys));
            beginRemoveRows(QModelIndex(), staying, static_cast<int>(m_keys.size()) - 1);
            m_keys.resize(static_cast<std::size_t>(staying));
            endRemoveRows();
        }
    }

    // 2. The order of the rows that stay.
    std::vector<std::uint8_t>& known = m_known;
    // known marks the keys left after the removals; staying is target's order restricted to those
    // keys.
    known.assign(slots, 0);
    for (const std::uint32_t k : m_keys)
        known[k] = 1;
    std::vector<std::uint32_t> staying;
    staying.reserve(m_keys.size());
    for (const std::uint32_t k : target)
        if (known[k])
            staying.push_back(k);
    // Reorders only when the kept rows are not already in target's order.
    if (staying != m_keys)
        Relayout(std::move(staying));

    // 3. Rows that came: each run goes where the target has it, the runs before it being in place.
    std::vector<int> came;
    // Rows of target whose keys the views do not know yet.
    for (std::size_t row = 0; row < target.size(); ++row)
        if (!known[target[row]])
            came.push_back(static_cast<int>(row));
    if (came.empty())
        return;
    const std::vector<Run> runs = RunsOf(came);
    if (runs.size() <= kMostRuns) {
        // In ascending order, each run's first row is both its target position and a valid insert
        // position, since everything before it is already in place.
        for (const Run& run : runs) {
            beginInsertRows(QModelIndex(), run.first, run.last);
            m_keys.insert(m_keys.begin() + run.first, target.begin() + run.first,
                          target.begin() + run.last + 1);
            endInsertRows();
        }
        return;
    }
    // Appended together, then moved into place.
    const int first = static_cast<int>(m_keys.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(came.size()) - 1);
    for (const int row : came)
        m_keys.push_back(target[static_cast<std::size_t>(row)]);
    endInsertRows();
    Relayout(target);
}
