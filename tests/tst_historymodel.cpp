// The history core and the grid's model over it, walked at random through what a history lives
// through while it fills: pages arriving late, fill batches, refreshes (with the view told at
// once or only when the next batch finds the store refilled), removals whose news comes late,
// undo and redo replies, names arriving, searches typed and cleared, header clicks and row
// selections. After every step the view is compared with a plain reading of the store: every
// entry shown once (or once among the matches), in the order of the sort, with its own text,
// colour, link or progress picture, and the selection on the entry it was put on.
//
// ZRUN_HISTORY_SEEDS sets how many walks (1000 by default); a failure names its seed and steps,
// and ZRUN_HISTORY_SEED=<n> walks that one alone.
#include "comm/store/blaitemex.h"
#include "comm/store/detectionnames.h"
#include "controls/advstringgrid.h"
#include "forms/historysuspectsform/historymodel.h"
#include "history/historycore.h"
#include "support/historywordingfortests.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QCollator>
#include <QItemSelectionModel>
#include <QLocale>
#include <QTest>
#include <algorithm>
#include <memory>
#include <random>
#include <set>

namespace {

// Steps per walk before the final fill to the end; Run stops earlier at the first problem.
constexpr int kSteps = 70;
// Detection ids run from 500 to 507, few enough that several entries share a name and one reply
// reaches many rows.
constexpr std::uint32_t kDetections = 8;
// Queries are drawn at random. The empty string clears the search. "F2" can only match locations
// such as f2.exe or f25.exe through case folding. "zzz" matches nothing.
const QStringList kQueries{QString(),
                           QStringLiteral("f1"),
                           QStringLiteral("F2"),
                           QStringLiteral("t3"),
                           QStringLiteral("neutral"),
                           QStringLiteral("borrado"),
                           QStringLiteral("n50"),
                           QStringLiteral("desconocido"),
                           QStringLiteral("zzz"),
                           QStringLiteral("[c:"),
                           QStringLiteral("f1"),
                           QString()};

// The low two identifier bytes hold n, e.g. n = 300 gives 0x2C and 0x01, so identifiers differ
// while n stays below 65536.
ST_BLELEMENT ElementOf(int n, std::mt19937& random) {
    ST_BLELEMENT e;
    e.identifier[0] = static_cast<std::uint8_t>(n);
    e.identifier[1] = static_cast<std::uint8_t>(n >> 8);
    e.identifier[15] = 0x7E;
    // About one entry in six has category 20, which ExpectedAction treats as never waiting for a
    // name.
    e.category = random() % 6 == 0 ? 20 : 100;
    e.itemType = 201 + random() % 3;
    // One entry in five is undone, one in five is deleted, and the rest carry no flags.
    const unsigned kind = random() % 5;
    e.flags = kind == 0 ? blflags::kUndone : (kind == 1 ? blflags::kDeleted : 0);
    // Ids from 500 to 507, matching kDetections.
    e.detectionId = 500 + random() % kDetections;
    e.informationId = 1000 + static_cast<std::uint32_t>(n);
    // Times and locations repeat, so that the sort's later keys decide too.
    e.actionTime = 133'000'000'000'000'000ULL + (random() % 40) * 1'000'000ULL;
    e.location = u"C:\\datos\\f" + QString::number(random() % 30).toStdU16String() + u".exe";
    return e;
}

// One random walk. m_store plays the window's store, m_service holds what the service would hand
// back on a refresh, and m_core with m_model and m_selection is the view under test. Each Step
// changes one of them, and Check compares the view with a plain reading of the store.
class Walk {
public:
    explicit Walk(std::uint32_t seed, bool testModel) : m_random(seed) {
        // Every change the core reports reaches the model at once. A reset forgets the selected
        // key, so the selection check only follows a key chosen after the last reset.
        m_core.SetObserver([this](const THistoryCore::Change& change) {
            m_model.Follow(change);
            if (change.reset)
                m_selectedKey = 0;
        });
        // The tester is built only when asked, since it checks every model signal and slows the
        // walk.
        if (testModel)
            m_tester = std::make_unique<QAbstractItemModelTester>(
                &m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Before orders action and location text with this collator, case-sensitive.
        m_collator.setCaseSensitivity(Qt::CaseSensitive);
    }

    // Returns the first problem found; m_steps then ends with the step that caused it.
    QString Run() {
        for (int i = 0; i < kSteps; ++i) {
            Step();
            const QString problem = Check();
            if (!problem.isEmpty())
                return problem;
        }
        // At the end, with every batch run: the whole store is shown.
        m_steps << QStringLiteral("fill to the end");
        m_core.Fill(1, {});
        return Check();
    }
    const QStringList& Steps() const { return m_steps; }

private:
    // n must be above zero, or the modulo divides by zero; the callers check for an empty store or
    // model first.
    int Pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

    // Two steps in three first deliver removals held back. The switch then picks one of twelve
    // cases; pages, batches and queries are each twice as likely as the rest.
    void Step() {
        // The news of removals reaches the view a step or two late.
        if (Pick(3) != 0)
            FlushRemovals();
        switch (Pick(12)) {
        case 0:
        case 1: {
            // Pages of 1 to 15 entries go both to the store and to m_service, so a later refresh
            // rebuilds the same entries.
            const int count = 1 + Pick(15);
            std::vector<ST_BLELEMENT> page;
            for (int i = 0; i < count; ++i) {
                page.push_back(ElementOf(m_next++, m_random));
                m_service.push_back(page.back());
            }
            m_store.AppendPage(page);
            m_steps << QStringLiteral("page of %1").arg(count);
            break;
        }
        case 2:
        case 3: {
            // The callback answers true the first more times it is asked, e.g. more = 2 gives
            // true, true, then false; two walks in three pass 0.
            const std::size_t minimum = 1 + static_cast<std::size_t>(Pick(40));
            int more = Pick(3) == 0 ? Pick(20) : 0;
            m_core.Fill(minimum, [&more] { return more-- > 0; });
            m_steps << QStringLiteral("batch of at least %1").arg(minimum);
            break;
        }
        case 4: {
            // A refresh: the store emptied and filled again with what the service has.
            m_store.SetResetPending(true);
            m_store.AppendPage(m_service);
            if (m_service.empty())
                m_store.Clear();
            m_store.SetResetPending(false);
            // Half the time the core is told at once. Otherwise it finds the refilled store only
            // at its next batch, and Check skips the store comparison until the generations match.
            const bool told = Pick(2) == 0;
            if (told)
                m_core.Reset();
            m_steps << (told ? QStringLiteral("refresh") : QStringLiteral("refresh, the view not told yet"));
            break;
        }
        case 5: {
            // Pick needs at least one entry.
            if (m_store.Count() == 0)
                break;
            const stBlaElements* entry =
                m_store.EntryAt(static_cast<std::size_t>(Pick(static_cast<int>(m_store.Count()))));
            // Key and identifier are read before Remove, and entry is not used after it.
            const std::uint32_t key = entry->key;
            const auto id = entry->element.identifier;
            // The entry is dropped from m_service too, so no refresh brings it back.
            std::erase_if(m_service, [&](const ST_BLELEMENT& e) { return e.identifier == id; });
            m_store.Remove(key);
            // The news reaches the view now, or a step or more later.
            if (Pick(2) == 0) {
                m_core.Remove(key);
            } else {
                // Held-back removals all belong to one generation. A list from an older generation
                // is flushed first, which drops it, before a removal of the current generation
                // starts a new list.
                if (!m_lateRemovals.empty() && m_lateGeneration != m_core.Generation())
                    FlushRemovals();
                if (m_lateRemovals.empty())
                    m_lateGeneration = m_core.Generation();
                m_lateRemovals.push_back(key);
            }
            m_steps << QStringLiteral("remove key %1").arg(key);
            break;
        }
        case 6: {
            if (m_store.Count() == 0)
                break;
            const stBlaElements* entry =
                m_store.EntryAt(static_cast<std::size_t>(Pick(static_cast<int>(m_store.Count()))));
            const std::uint32_t key = entry->key;
            // One try in three fails and changes nothing in the store, the service or the view.
            if (Pick(3) == 0) {
                m_steps << QStringLiteral("undo or redo of key %1 fails").arg(key);
                break;
            }
            // The undone flag is toggled through the item reference in the store and on the
            // matching identifier in m_service; Refresh then has the core rebuild that one entry.
            stItemRef ref;
            m_store.RefOfKey(key, ref);
            const std::uint32_t flags = entry->element.flags ^ blflags::kUndone;
            m_store.SetFlags(ref, flags);
            for (ST_BLELEMENT& e : m_service)
                if (e.identifier == ref.identifier)
                    e.flags = flags;
            m_core.Refresh(key);
            m_steps << QStringLiteral("undo or redo of key %1").arg(key);
            break;
        }
        case 7: {
            // A reply of names: some known, some given up; the rows that wait on them are told.
            std::vector<std::uint32_t> ids;
            // A name given up on never comes later, and one that came stays.
            for (std::uint32_t id = 500; id < 500 + kDetections; ++id)
                if (Pick(3) == 0 && m_names[id].name.empty() && m_names[id].attempts < 3) {
                    // One in four of the picked ids is given up by reaching the limit of three
                    // attempts, the limit both ExpectedAction and the core's lambda use; the rest
                    // get the name N<id>.
                    if (Pick(4) == 0)
                        m_names[id].attempts = 3;
                    else
                        m_names[id].name = u"N" + QString::number(id).toStdU16String();
                    ids.push_back(id);
                }
            // Only entries the core already holds are told, in shuffled order, so the core cannot
            // rely on the order of keys.
            std::vector<std::uint32_t> keys;
            for (const THistoryEntry& e : m_core.Entries())
                if (std::find(ids.begin(), ids.end(), e.detectionId) != ids.end())
                    keys.push_back(e.key);
            std::shuffle(keys.begin(), keys.end(), m_random);
            // One reply in four is told as a change of every name instead.
            if (Pick(4) == 0)
                m_core.UpdateAllNames();
            else
                m_core.UpdateNames(keys);
            m_steps << QStringLiteral("names of %1 detections").arg(ids.size());
            break;
        }
        case 8:
        case 9: {
            // "f1" and the empty query are twice as likely as the others, since each is listed
            // twice.
            const QString query = kQueries.at(Pick(static_cast<int>(kQueries.size())));
            m_core.SetQuery(query);
            m_steps << QStringLiteral("query \"%1\"").arg(query);
            break;
        }
        case 10: {
            // Column 0 is the action text, 1 the location and 2 the time, as Before compares them.
            const int column = Pick(3);
            const bool descending = Pick(2) == 0;
            m_core.SortBy(column, descending);
            m_steps << QStringLiteral("sort by %1%2")
                           .arg(column)
                           .arg(descending ? QStringLiteral(", descending") : QString());
            break;
        }
        default: {
            // Pick needs at least one row.
            if (m_model.rowCount() == 0)
                break;
            const int row = Pick(m_model.rowCount());
            // The row's key is kept so Check can find the row again after sorts, searches and
            // removals move it.
            m_selection.select(m_model.index(row, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_selectedKey = m_model.KeyOfRow(row);
            m_steps << QStringLiteral("select row %1 (key %2)").arg(row).arg(m_selectedKey);
            break;
        }
        }
    }

    // Delivers the removals held back, as the window would.
    void FlushRemovals() {
        // The window drops news of a generation its view no longer holds.
        if (m_core.Generation() != m_lateGeneration && !m_lateRemovals.empty()) {
            m_steps << QStringLiteral("%1 removals of a store the view no longer holds")
                           .arg(m_lateRemovals.size());
            m_lateRemovals.clear();
        }
        // One at a time, or several told together as a run of removals is.
        if (m_lateRemovals.size() > 1 && Pick(2) == 0) {
            m_core.Remove(m_lateRemovals);
            m_steps << QStringLiteral("%1 removals told together").arg(m_lateRemovals.size());
        } else {
            for (const std::uint32_t key : m_lateRemovals)
                m_core.Remove(key);
            if (!m_lateRemovals.empty())
                m_steps << QStringLiteral("%1 removals told").arg(m_lateRemovals.size());
        }
        m_lateRemovals.clear();
    }

    // Category 20 returns the action text alone and never waits. Otherwise NameOf with the limit 3
    // gives the name; an empty name marks the row pending and adds no link.
    QString ExpectedAction(const ST_BLELEMENT& e, bool& pending) const {
        QString text = m_wording.ActionText(e);
        pending = false;
        if (e.category == 20)
            return text;
        const std::u16string name = m_names.NameOf(e.detectionId, 3);
        if (name.empty())
            pending = true;
        else
            text += m_wording.LinkText(e.informationId, QString::fromStdU16String(name));
        return text;
    }

    // Case-folded substring search over the action's plain text, the location and the time text;
    // an empty query matches every entry.
    bool Matches(const THistoryEntry& e) const {
        const QString q = m_core.Query().toCaseFolded();
        if (q.isEmpty())
            return true;
        return e.plainAction.toCaseFolded().contains(q) || e.location.toCaseFolded().contains(q) ||
               e.timeText.toCaseFolded().contains(q);
    }

    // The order of the sort, read plainly: each column compared as text or time, ties by key.
    bool Before(const THistoryEntry& a, const THistoryEntry& b) const {
        // The first column that differs decides. Descending reverses both that result and the tie
        // on key, e.g. two equal entries with keys 3 and 7 put 7 first when descending.
        for (const int column : m_core.SortColumns()) {
            int c = 0;
            if (column == 0)
                c = m_collator.compare(a.plainAction, b.plainAction);
            else if (column == 1)
                c = m_collator.compare(a.location, b.location);
            else
                c = a.actionTime < b.actionTime ? -1 : (a.actionTime > b.actionTime ? 1 : 0);
            if (c != 0)
                return m_core.Descending() ? c > 0 : c < 0;
        }
        return m_core.Descending() ? a.key > b.key : a.key < b.key;
    }

    // Returns an empty string when the view agrees, else the first disagreement found.
    QString Check() {
        const std::size_t shown = m_core.ShownCount();
        if (static_cast<std::size_t>(m_model.rowCount()) != shown)
            return QStringLiteral("the model has %1 rows, the view %2").arg(m_model.rowCount()).arg(shown);
        std::set<std::uint32_t> keys;
        for (std::size_t row = 0; row < shown; ++row) {
            const THistoryEntry* e = m_core.ShownAt(row);
            if (m_model.KeyOfRow(static_cast<int>(row)) != e->key)
                return QStringLiteral("model row %1 shows key %2, the view %3")
                    .arg(row)
                    .arg(m_model.KeyOfRow(static_cast<int>(row)))
                    .arg(e->key);
            if (!keys.insert(e->key).second)
                return QStringLiteral("key %1 shown twice").arg(e->key);
            if (!Matches(*e))
                return QStringLiteral("key %1 does not hold the query").arg(e->key);
            if (row > 0) {
                const THistoryEntry* before = m_core.ShownAt(row - 1);
                // A sorted view needs no row to come before its predecessor; an unsorted view
                // needs keys rising.
                const bool inOrder = m_core.Sorted() ? !Before(*e, *before) : before->key < e->key;
                if (!inOrder)
                    return QStringLiteral("key %1 comes before key %2 out of order")
                        .arg(before->key)
                        .arg(e->key);
            }
            // What the grid paints of it.
            const QModelIndex first = m_model.index(static_cast<int>(row), 0);
            const QColor colour = first.data(Qt::BackgroundRole).value<QBrush>().color();
            // Green exactly when the entry is undone.
            const bool green = colour == THistoryModel::kUndoneColour;
            if (green != e->Undone())
                return QStringLiteral("key %1 has the wrong colour").arg(e->key);
            // A picture (image index 0 or above) exactly when the name is pending.
            if (first.data(Qt::DisplayRole).toString() != e->actionText ||
                (first.data(TAdvGridModel::ImageIndexRole).toInt() >= 0) != e->namePending)
                return QStringLiteral("key %1: the model paints another text or picture").arg(e->key);
        }
        // Against the store, once the view belongs to the store's generation.
        if (m_core.Generation() == m_store.Generation()) {
            std::set<std::uint32_t> inStore;
            for (std::size_t i = 0; i < m_store.Count(); ++i) {
                const stBlaElements* entry = m_store.EntryAt(i);
                inStore.insert(entry->key);
                const THistoryEntry* e = m_core.EntryOfKey(entry->key);
                // Entries the core has not taken yet are skipped here.
                if (!e)
                    continue;
                bool pending = false;
                const QString action = ExpectedAction(entry->element, pending);
                // Flags and location are compared as well as the action text and its pending
                // state.
                if (e->actionText != action || e->namePending != pending ||
                    e->flags != entry->element.flags ||
                    e->location != QStringView(*entry->element.location).toString())
                    return QStringLiteral(
                               "key %1 shows \"%2\" (pending %3), the store says \"%4\" (pending %5)")
                        .arg(entry->key)
                        .arg(e->actionText)
                        .arg(e->namePending)
                        .arg(action)
                        .arg(pending);
                // Once no fill is pending, every entry holding the query must be shown.
                if (!m_core.FillPending() && Matches(*e) && !keys.count(entry->key))
                    return QStringLiteral("key %1 holds the query but is not shown").arg(entry->key);
            }
            // A shown key missing from the store is allowed only while its removal is still held
            // back.
            for (const std::uint32_t key : keys)
                if (!inStore.count(key) &&
                    std::find(m_lateRemovals.begin(), m_lateRemovals.end(), key) == m_lateRemovals.end())
                    return QStringLiteral("key %1 is shown but not in the store").arg(key);
            if (!m_core.FillPending()) {
                for (std::size_t i = 0; i < m_store.Count(); ++i)
                    if (!m_core.EntryOfKey(m_store.EntryAt(i)->key))
                        return QStringLiteral("key %1 was never taken").arg(m_store.EntryAt(i)->key);
            }
        }
        // The selection stays on the entry it was put on while that is shown.
        const QModelIndexList selected = m_selection.selectedRows();
        // Key 0 means nothing was selected since the last reset, so nothing is checked.
        if (m_selectedKey != 0) {
            const int row = m_core.RowOfKey(m_selectedKey);
            if (row >= 0 && (selected.size() != 1 || selected.first().row() != row))
                return QStringLiteral("the selection left key %1").arg(m_selectedKey);
            if (row < 0 && !selected.isEmpty())
                return QStringLiteral("the selection is on a row although key %1 went").arg(m_selectedKey);
        }
        return QString();
    }

    std::mt19937 m_random;
    CBlaItemEx m_store;
    TMapDetectionID m_names;
    TestWording m_wording;
    // Members are built in declaration order: m_store, m_names and m_wording exist before m_core,
    // m_core before m_model, and m_model before m_selection and m_tester. The lambda hands the
    // core the attempt limit 3 that ExpectedAction also uses.
    THistoryCore m_core{m_wording, m_store, m_names, [] { return 3; }};
    THistoryModel m_model{m_core};
    QItemSelectionModel m_selection{&m_model};
    // Declared after m_model, so it is destroyed first.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QCollator m_collator{QLocale::system()};
    // Entries the service holds, the source of every refresh.
    std::vector<ST_BLELEMENT> m_service;
    // Removals done in the store whose news has not reached the core; m_lateGeneration keeps the
    // core's generation when the first of them was held back.
    std::vector<std::uint32_t> m_lateRemovals;
    std::uint64_t m_lateGeneration = 0;
    // 0 when no row was selected since the last reset.
    std::uint32_t m_selectedKey = 0;
    // The next entry number; it starts at 1 and only grows, so each ElementOf call gets a new n.
    int m_next = 1;
    // A description of each step, reported with a failure.
    QStringList m_steps;
};

} // namespace

class TestHistoryModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void randomWalks();
};

void TestHistoryModel::randomWalks() {
    // A value that is set but is not a number reads as 0 and runs no walk.
    const int seeds = qEnvironmentVariableIsSet("ZRUN_HISTORY_SEEDS")
                          ? qEnvironmentVariableIntValue("ZRUN_HISTORY_SEEDS")
                          : 1000;
    const bool one = qEnvironmentVariableIsSet("ZRUN_HISTORY_SEED");
    const int first = one ? qEnvironmentVariableIntValue("ZRUN_HISTORY_SEED") : 1;
    const int last = one ? first : seeds;
    for (int seed = first; seed <= last; ++seed) {
        // The model tester checks every signal; on the first walks only, for the time it takes.
        Walk walk(static_cast<std::uint32_t>(seed), seed <= 100 || one);
        const QString problem = walk.Run();
        // The tester reports through QtTest, so its failures show up here; QFAIL adds the seed and
        // the steps taken so far.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(
                QStringLiteral("seed %1, after: %2").arg(seed).arg(walk.Steps().join(QStringLiteral("; ")))));
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("seed %1: %2\nsteps: %3")
                                                   .arg(seed)
                                                   .arg(problem, walk.Steps().join(QStringLiteral("; ")))));
    }
}

// No widgets are needed: the model and selection model run without a GUI application.
QTEST_GUILESS_MAIN(TestHistoryModel)
#include "tst_historymodel.moc"
