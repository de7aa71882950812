// The history core without a window: the fill that follows the store by key, the search and the
// sort over entries that keep arriving, leaving and changing, and what it tells its view.
#include "comm/store/blaitemex.h"
#include "comm/store/detectionnames.h"
#include "history/historycore.h"
#include "support/historywordingfortests.h"

#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

ST_BLELEMENT Element(int n, std::uint32_t flags = 0, std::uint32_t category = 100) {
    ST_BLELEMENT e;
    e.identifier[0] = static_cast<std::uint8_t>(n);
    e.identifier[1] = static_cast<std::uint8_t>(n >> 8);
    e.identifier[15] = 0xC3;
    e.category = category;
    e.flags = flags;
    e.itemType = 201 + static_cast<std::uint32_t>(n % 3);
    e.informationId = 1000 + static_cast<std::uint32_t>(n);
    e.detectionId = 500 + static_cast<std::uint32_t>(n % 7);
    e.actionTime = 133'000'000'000'000'000ULL + static_cast<std::uint64_t>(n) * 1'000'000ULL;
    e.location = u"C:\\datos\\f" + QString::number(n).toStdU16String() + u".exe";
    return e;
}

std::vector<ST_BLELEMENT> Elements(int first, int count) {
    std::vector<ST_BLELEMENT> out;
    for (int n = first; n < first + count; ++n)
        out.push_back(Element(n));
    return out;
}

struct Fixture {
    Fixture() {
        core.SetObserver([this](const THistoryCore::Change& change) {
            ++changes;
            resets += change.reset ? 1 : 0;
            changed.insert(changed.end(), change.changedKeys.begin(), change.changedKeys.end());
        });
    }
    // A fetch: the store emptied and refilled.
    void Refill(const std::vector<ST_BLELEMENT>& elements) {
        store.SetResetPending(true);
        store.AppendPage(elements);
        if (elements.empty())
            store.Clear();
        store.SetResetPending(false);
    }
    std::size_t FillAll() { return core.Fill(1, {}); }
    QList<int> Keys() const {
        QList<int> keys;
        for (const std::uint32_t k : core.ShownKeys())
            keys << static_cast<int>(k);
        return keys;
    }
    // The numbers in the shown locations, in order.
    QList<int> Numbers() const {
        QList<int> numbers;
        for (std::size_t r = 0; r < core.ShownCount(); ++r) {
            const QString& l = core.ShownAt(r)->location;
            numbers << l.mid(l.lastIndexOf(QLatin1Char('f')) + 1).chopped(4).toInt();
        }
        return numbers;
    }

    CBlaItemEx store;
    TMapDetectionID names;
    TestWording wording;
    THistoryCore core{wording, store, names, [] { return 3; }};
    int changes = 0;
    int resets = 0;
    std::vector<std::uint32_t> changed;
};

QList<int> Range(int first, int last) {
    QList<int> out;
    for (int i = first; i <= last; ++i)
        out << i;
    return out;
}

} // namespace

class TestHistoryCore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void batchTakesItsMinimumThenWhatTimeAllows();
    void lateEntriesAreTakenWhenTheyCome();
    void removalDuringTheFillSkipsNothing();
    void storeRefilledBehindItsBackIsTakenAgain();
    void entriesTakeTheirNamesWhereverTheyAre();
    void suspiciousFilesWaitForNamesWithoutAPicture();
    void queryFindsEntriesThatComeLater();
    void fruitlessShortcutOnlyWhileNothingChanged();
    void fruitlessQueryOfAnEarlierHistoryIsNotTaken();
    void queryContainingTheSeparatorIsMatchedPartByPart();
    void sortTakesLaterEntriesInPlace_data();
    void sortTakesLaterEntriesInPlace();
    void nameMovesAnEntryInTheSort();
    void refreshTakesTheStoresFlags();
    void observerHearsResetsAndChangedKeys();
};

void TestHistoryCore::batchTakesItsMinimumThenWhatTimeAllows() {
    Fixture f;
    f.Refill(Elements(1, 100));
    f.core.Reset();
    QCOMPARE(f.core.Fill(40, [] { return false; }), std::size_t(40));
    QVERIFY(f.core.FillPending());
    int more = 5;
    QCOMPARE(f.core.Fill(40, [&more] { return more-- > 0; }), std::size_t(45));
    QCOMPARE(f.core.Fill(40, {}), std::size_t(15));
    QVERIFY(!f.core.FillPending());
    QCOMPARE(f.core.Fill(40, {}), std::size_t(0));
    QCOMPARE(f.Keys(), Range(1, 100));
}

void TestHistoryCore::lateEntriesAreTakenWhenTheyCome() {
    Fixture f;
    f.Refill(Elements(1, 10));
    f.core.Reset();
    QCOMPARE(f.core.Fill(40, [] { return false; }), std::size_t(10));
    QVERIFY(!f.core.FillPending());
    // Later pages, and later kinds, after the fill had caught up with the store.
    f.store.AppendPage(Elements(11, 30));
    QVERIFY(f.core.FillPending());
    f.FillAll();
    f.store.AppendPage(Elements(41, 5));
    f.FillAll();
    QCOMPARE(f.Keys(), Range(1, 45));
    QCOMPARE(f.Numbers(), Range(1, 45));
}

void TestHistoryCore::removalDuringTheFillSkipsNothing() {
    Fixture f;
    f.Refill(Elements(1, 100));
    f.core.Reset();
    f.core.Fill(40, [] { return false; });
    // One taken already, one not yet: neither shifts the others, even while the news of the
    // removal is still on its way when the next batch runs.
    for (std::uint32_t key : {5u, 60u})
        QVERIFY(f.store.Remove(key));
    f.core.Fill(10, [] { return false; });
    for (std::uint32_t key : {5u, 60u})
        f.core.Remove(key);
    f.FillAll();
    QList<int> expected = Range(1, 100);
    expected.removeAll(5);
    expected.removeAll(60);
    QCOMPARE(f.Keys(), expected);
    QCOMPARE(f.Numbers(), expected);
}

void TestHistoryCore::storeRefilledBehindItsBackIsTakenAgain() {
    Fixture f;
    f.Refill(Elements(1, 20));
    f.core.Reset();
    f.FillAll();
    // A refresh empties and refills the store before the reset reaches the view: keys start
    // again, and entry 3 of the new store is another item.
    f.Refill(Elements(101, 5));
    QVERIFY(f.core.FillPending());
    QVERIFY(f.core.Generation() != f.store.Generation());
    f.FillAll();
    QCOMPARE(f.Keys(), Range(1, 5));
    QCOMPARE(f.Numbers(), Range(101, 105));
    QCOMPARE(f.core.Generation(), f.store.Generation());
}

void TestHistoryCore::entriesTakeTheirNamesWhereverTheyAre() {
    Fixture f;
    f.Refill(Elements(1, 14));
    f.core.Reset();
    f.FillAll();
    QCOMPARE(f.core.PendingNames(), std::size_t(14));
    f.core.SetQuery(QStringLiteral("f1.exe"));
    QCOMPARE(f.Keys(), QList<int>{1});
    // The names of every detection come while the search hides all but one entry.
    for (std::uint32_t id = 500; id < 507; ++id)
        f.names[id].name = u"W32/N" + QString::number(id).toStdU16String();
    std::vector<std::uint32_t> keys;
    for (std::uint32_t k = 1; k <= 14; ++k)
        keys.push_back(k);
    f.core.UpdateNames(keys);
    QCOMPARE(f.core.PendingNames(), std::size_t(0));
    f.core.SetQuery(QString());
    for (std::size_t r = 0; r < f.core.ShownCount(); ++r) {
        const THistoryEntry* e = f.core.ShownAt(r);
        QVERIFY(!e->namePending);
        QVERIFY2(e->actionText.endsWith(QStringLiteral("\">W32/N%1</A>").arg(e->detectionId)),
                 qPrintable(e->actionText));
        QVERIFY(e->plainAction.contains(QStringLiteral("W32/N")));
    }
    // The names can be searched for now.
    f.core.SetQuery(QStringLiteral("w32/n501"));
    QCOMPARE(f.Keys(), (QList<int>{1, 8}));
}

void TestHistoryCore::suspiciousFilesWaitForNamesWithoutAPicture() {
    Fixture f;
    f.Refill({Element(1, 0, 20), Element(2)});
    f.core.Reset();
    f.FillAll();
    QVERIFY(!f.core.ShownAt(0)->namePending);
    QVERIFY(f.core.ShownAt(1)->namePending);
    // Both wait for their names in the cache.
    QCOMPARE(f.names[501].waitingRows.size(), std::size_t(1));
    QCOMPARE(f.names[502].waitingRows.size(), std::size_t(1));
    f.names[501].name = u"Sus";
    f.core.UpdateAllNames();
    QCOMPARE(f.core.ShownAt(0)->actionText, QStringLiteral("Sospechoso"));
}

void TestHistoryCore::queryFindsEntriesThatComeLater() {
    Fixture f;
    // Typed while nothing was there yet: it stays applied.
    f.core.SetQuery(QStringLiteral("F2"));
    f.Refill(Elements(1, 30));
    f.core.Reset();
    f.core.Fill(10, [] { return false; });
    QCOMPARE(f.Numbers(), (QList<int>{2}));
    f.FillAll();
    QCOMPARE(f.Numbers(), (QList<int>{2, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
    QVERIFY(f.core.FilterActive());
}

void TestHistoryCore::fruitlessShortcutOnlyWhileNothingChanged() {
    Fixture f;
    f.Refill(Elements(1, 10));
    f.core.Reset();
    f.FillAll();
    f.core.SetQuery(QStringLiteral("f15"));
    QCOMPARE(f.core.ShownCount(), std::size_t(0));
    QCOMPARE(THistoryCore::LastFruitlessQuery(), QStringLiteral("f15"));
    // A longer query: nothing to search, the same answer.
    f.core.SetQuery(QStringLiteral("f15."));
    QCOMPARE(f.core.ShownCount(), std::size_t(0));
    QCOMPARE(THistoryCore::LastFruitlessQuery(), QStringLiteral("f15"));
    // More entries came: the longer query is searched again, among them too.
    f.store.AppendPage(Elements(11, 10));
    f.FillAll();
    QCOMPARE(f.Numbers(), (QList<int>{15}));
    f.core.SetQuery(QStringLiteral("f15.e"));
    QCOMPARE(f.Numbers(), (QList<int>{15}));
    QVERIFY(THistoryCore::LastFruitlessQuery().isEmpty());
}

void TestHistoryCore::fruitlessQueryOfAnEarlierHistoryIsNotTaken() {
    // One history closed, another made in its place: the same address, the same number of
    // changes, but other entries.
    auto fixture = std::make_unique<std::optional<Fixture>>();
    auto walk = [&](int first) {
        fixture->emplace();
        Fixture& f = **fixture;
        f.Refill(Elements(first, 10));
        f.core.Reset();
        f.FillAll();
        f.core.SetQuery(QStringLiteral("f15."));
        return f.Numbers();
    };
    QCOMPARE(walk(1), QList<int>{});
    const THistoryCore* before = &(**fixture).core;
    QCOMPARE(walk(11), (QList<int>{15}));
    QCOMPARE(&(**fixture).core, before);
}

void TestHistoryCore::queryContainingTheSeparatorIsMatchedPartByPart() {
    Fixture f;
    f.Refill(Elements(1, 3));
    f.core.Reset();
    f.FillAll();
    // The end of the action and the start of the location, joined by the separator, are no match.
    f.core.SetQuery(QStringLiteral("neutral:") + QChar(THistorySearch::kSeparator) + QStringLiteral("c:"));
    QCOMPARE(f.core.ShownCount(), std::size_t(0));
    f.core.SetQuery(QStringLiteral("neutral:"));
    QCOMPARE(f.core.ShownCount(), std::size_t(3));
}

void TestHistoryCore::sortTakesLaterEntriesInPlace_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("query");
    QTest::newRow("time, newest first") << 2 << true << QString();
    QTest::newRow("time, oldest first") << 2 << false << QString();
    QTest::newRow("location, descending") << 1 << true << QString();
    QTest::newRow("action, ascending, searched") << 0 << false << QStringLiteral("f1");
}

void TestHistoryCore::sortTakesLaterEntriesInPlace() {
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QString, query);
    Fixture f;
    std::vector<ST_BLELEMENT> elements = Elements(1, 60);
    std::reverse(elements.begin() + 20, elements.end()); // arriving out of time order
    f.Refill(elements);
    f.core.Reset();
    f.core.SetQuery(query);
    f.core.Fill(15, [] { return false; });
    f.core.SortBy(column, descending);
    f.core.Fill(7, [] { return false; });
    f.core.Fill(3, [] { return false; });
    f.FillAll();
    // The same as sorting everything at the end.
    const QList<int> placed = f.Keys();
    f.core.SortBy(column, !descending);
    f.core.SortBy(column, descending);
    QCOMPARE(f.Keys(), placed);
    QVERIFY(!placed.isEmpty());
}

void TestHistoryCore::nameMovesAnEntryInTheSort() {
    Fixture f;
    f.Refill({Element(3), Element(6)}); // type 201, names of 503 and 506 pending
    f.core.Reset();
    f.FillAll();
    f.core.SortBy(2, true); // by time
    f.core.SortBy(0, true); // by action, equal here, then by time: newest first
    QCOMPARE(f.Numbers(), (QList<int>{6, 3}));
    // The names make the actions differ: descending, the older entry goes first now.
    f.names[503].name = u"Z";
    f.names[506].name = u"A";
    f.core.UpdateAllNames();
    QCOMPARE(f.Numbers(), (QList<int>{3, 6}));
}

void TestHistoryCore::refreshTakesTheStoresFlags() {
    Fixture f;
    f.Refill(Elements(1, 3));
    f.core.Reset();
    f.FillAll();
    stItemRef ref;
    QVERIFY(f.store.RefOfKey(2, ref));
    QVERIFY(f.store.SetFlags(ref, 0x80));
    QVERIFY(!f.core.EntryOfKey(2)->Undone());
    f.changed.clear();
    f.core.Refresh(2);
    QVERIFY(f.core.EntryOfKey(2)->Undone());
    QCOMPARE(f.changed, (std::vector<std::uint32_t>{2}));
}

void TestHistoryCore::observerHearsResetsAndChangedKeys() {
    Fixture f;
    f.Refill(Elements(1, 5));
    f.core.Reset();
    QCOMPARE(f.resets, 1);
    f.FillAll();
    QCOMPARE(f.resets, 1); // added rows are found by the view, not a new view
    f.core.SetQuery(QStringLiteral("f"));
    f.core.SortBy(2, true);
    QCOMPARE(f.resets, 3);
    f.names[501].name = u"N";
    f.changed.clear();
    f.core.UpdateNames({1, 2, 3, 4, 5});
    std::vector<std::uint32_t> changed = f.changed;
    std::sort(changed.begin(), changed.end());
    QCOMPARE(changed, (std::vector<std::uint32_t>{1}));
}

QTEST_GUILESS_MAIN(TestHistoryCore)
#include "tst_historycore.moc"
