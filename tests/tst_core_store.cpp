// The item store and the detection name cache.
#include "comm/nano/messages.h"
#include "comm/store/blaitemex.h"
#include "comm/store/detectionnames.h"

#include <QString>
#include <QTest>
#include <atomic>
#include <thread>

namespace {

// Builds a test element whose identifier is the byte id repeated in every slot, so identifier[0]
// and identifier[15] both read back as id. The location keeps only the last decimal digit of id:
// id 7 gives C:\item7.exe and id 17 also gives C:\item7.exe. Different ids can therefore share a
// location, but never an identifier.
ST_BLELEMENT Element(std::uint8_t id, std::uint32_t flags = 0, std::uint32_t category = 0) {
    ST_BLELEMENT e;
    e.identifier.fill(id);
    e.location = u"C:\\item" + std::u16string(1, static_cast<char16_t>(u'0' + id % 10)) + u".exe";
    e.flags = flags;
    e.category = category;
    return e;
}

// Reads the keys back in index order through EntryAt, so a test can compare the whole key sequence
// at once.
std::vector<std::uint32_t> Keys(const CBlaItemEx& store) {
    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < store.Count(); ++i)
        keys.push_back(store.EntryAt(i)->key);
    return keys;
}

// Turns a UTF-16 view into a QString so that QCOMPARE prints both sides as readable text when they
// differ.
QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Keeps the location the loader was given, so iconFor can check which path produced the picture.
struct TestIcon final : ItemIcon {
    std::u16string location;
};

// Becomes busy only when it accepts, as the real requester does.
class FakeRequester final : public IDetectionRequester {
public:
    // When false, Send reports failure and leaves busy false, as a refused send does.
    bool accept = true;
    bool busy = false;
    // The batch the cache passed to SetInFlight; Answer hands it back as the ids the reply covers.
    std::vector<std::uint32_t> inFlight;
    // Every batch passed to Send, in call order, whether or not it was accepted.
    std::vector<std::vector<std::uint32_t>> sent;

    bool Busy() const override { return busy; }
    void SetInFlight(std::vector<std::uint32_t> batch) override { inFlight = std::move(batch); }
    bool Send(const std::vector<std::uint32_t>& batch) override {
        sent.push_back(batch);
        // Busy follows acceptance, so only an accepted batch blocks the next request until Answer
        // is called.
        busy = accept;
        return accept;
    }
    // The reply arrived (or its absence): the requester is free again.
    std::vector<std::uint32_t> Answer() {
        busy = false;
        return inFlight;
    }
};

// Wraps a brace list of id and name pairs into the reply type that ApplyReply reads.
TMapDetectionID::Names Names(std::initializer_list<std::pair<std::uint32_t, std::u16string>> names) {
    return TMapDetectionID::Names(names);
}

} // namespace

using Batches = std::vector<std::vector<std::uint32_t>>;
// Registers the nested vector type so it can be used as a QTest data column and compared with
// QCOMPARE.
Q_DECLARE_METATYPE(Batches)

class TestCoreStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Elements
    void elementCopyLimitsTexts_data();
    void elementCopyLimitsTexts();
    // Store
    void hiddenElementsAreNeverStored();
    void allHiddenPageStillEmptiesWhenResetPending();
    void keysAcrossPagesAndRestartAfterReset();
    void removingTheOnlyEntryKeepsLastKey();
    void removeMovesLaterEntriesDown();
    void outOfRangeAndUnknownKeys();
    void copyKeepsItsOwnTexts();
    void entryAddressesStayUntilRemoved();
    void busyState();
    void busyStatesBelongToTheItem();
    void firstIndexAfterKey_data();
    void firstIndexAfterKey();
    void flagsOfAnItem();
    void generationChangesWhenEmptied();
    void iconFor_data();
    void iconFor();
    void readersWhileWriting();
    void keyLookupsAfterRemovals();
    void startActionOnlyFromIdle();
    void referenceFindsTheSameItem_data();
    void referenceFindsTheSameItem();
    // Detection names
    void nameOf_data();
    void nameOf();
    void batchesInIdentifierOrder_data();
    void batchesInIdentifierOrder();
    void undefinedAfterMaxAttempts();
    void nothingSentWhileBusyOrInFlight();
    void refusedSendLeavesNothingInFlight();
    void applyReply();
};

// An action waits for its reply across a refresh: the item comes back busy under its new key,
// and its reply (found or not) makes it idle.
void TestCoreStore::busyStatesBelongToTheItem() {
    CBlaItemEx store;
    store.AppendPage({Element(1), Element(2), Element(3)});
    store.SetResetPending(false);
    stItemRef second;
    QVERIFY(store.RefOfKey(2, second));
    QVERIFY(store.StartAction(second, busy::kRedoing));
    // With reset pending, the next AppendPage empties the store and numbers keys from 1 again.
    // Identifier 2 therefore moves from key 2 to key 1, but its busy state must follow it.
    store.SetResetPending(true);
    store.AppendPage({Element(2), Element(3)}); // the refetch: item 2 is key 1 now
    store.SetResetPending(false);
    std::int32_t state = -1;
    QVERIFY(store.BusyStateAt(0, state));
    QCOMPARE(state, busy::kRedoing);
    QVERIFY(store.BusyStateAt(1, state));
    QCOMPARE(state, busy::kIdle);
    // The stale reference still finds the busy item by its identifier, and StartAction refuses
    // because the item is not idle.
    QVERIFY(!store.StartAction(second, busy::kRemovingOrUndoing));
    // The reply comes while a refresh has emptied the store: the item is idle when it comes back.
    store.SetResetPending(true);
    // An empty page with reset pending empties the store; Clear empties it again. After that,
    // SetBusyState finds no item for the reference and returns false.
    store.AppendPage({});
    store.Clear();
    QVERIFY(!store.SetBusyState(second, busy::kIdle));
    // When the item is appended again after being emptied, its busy state reads idle even though
    // SetBusyState failed above.
    store.AppendPage({Element(2)});
    QVERIFY(store.BusyStateAt(0, state));
    QCOMPARE(state, busy::kIdle);
    // A removed item waits for nothing: it comes back idle.
    stItemRef again;
    QVERIFY(store.RefOfKey(1, again));
    QVERIFY(store.StartAction(again, busy::kRemovingOrUndoing));
    // Removing the busy entry leaves nothing waiting. The same identifier appended again reads
    // idle.
    QVERIFY(store.Remove(1));
    store.AppendPage({Element(2)});
    QVERIFY(store.BusyStateAt(0, state));
    QCOMPARE(state, busy::kIdle);
}

// After key 4 is removed, indices 0..4 hold keys 1, 2, 3, 5, 6. FirstIndexAfterKey returns the
// index of the first entry whose key is greater than the given key, or Count when there is none.
// Key 3 gives index 3 (key 5). The removed key 4 gives the same index. Key 6 and key 99 both give
// 5, the count.
void TestCoreStore::firstIndexAfterKey_data() {
    QTest::addColumn<std::uint32_t>("key");
    QTest::addColumn<std::size_t>("index");
    QTest::newRow("before the first") << 0u << std::size_t(0);
    QTest::newRow("a key that is there") << 3u << std::size_t(3);
    QTest::newRow("a removed key") << 4u << std::size_t(3);
    QTest::newRow("the last") << 6u << std::size_t(5);
    QTest::newRow("past the last") << 99u << std::size_t(5);
}

void TestCoreStore::firstIndexAfterKey() {
    QFETCH(std::uint32_t, key);
    QFETCH(std::size_t, index);
    CBlaItemEx store;
    store.AppendPage({Element(1), Element(2), Element(3), Element(4), Element(5), Element(6)});
    QVERIFY(store.Remove(4)); // keys 1, 2, 3, 5, 6
    QCOMPARE(store.FirstIndexAfterKey(key), index);
}

void TestCoreStore::flagsOfAnItem() {
    CBlaItemEx store;
    store.AppendPage({Element(1), Element(2)});
    store.SetResetPending(false);
    stItemRef ref;
    QVERIFY(store.RefOfKey(2, ref));
    // SetFlags goes through the reference, so only the entry holding identifier 2 changes. The
    // other entry keeps flags 0.
    QVERIFY(store.SetFlags(ref, blflags::kUndone));
    QCOMPARE(store.EntryAt(1)->element.flags, blflags::kUndone);
    QCOMPARE(store.EntryAt(0)->element.flags, 0u);
    QVERIFY(store.Remove(2));
    // Once the entry is removed, the reference finds nothing and SetFlags reports failure.
    QVERIFY(!store.SetFlags(ref, 0));
}

void TestCoreStore::keyLookupsAfterRemovals() {
    CBlaItemEx store;
    // The same 50 identifiers are appended twice, so identifiers repeat. Each lookup by key must
    // still land on the entry at that key's index.
    std::vector<ST_BLELEMENT> page;
    for (int i = 1; i <= 50; ++i)
        page.push_back(Element(static_cast<std::uint8_t>(i)));
    store.AppendPage(page);
    store.SetResetPending(false);
    // Reset pending was cleared, so this page is added after the first one and takes keys 51 to
    // 100.
    store.AppendPage(page); // keys 51 to 100
    for (std::uint32_t key : {1u, 2u, 17u, 50u, 51u, 99u})
        QVERIFY(store.Remove(key));
    const std::vector<std::uint32_t> keys = Keys(store);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        QCOMPARE(store.IndexOfKey(keys[i]), static_cast<int>(i));
        ST_BLELEMENT::Identifier id{};
        QVERIFY(store.IdentifierOfKey(keys[i], id));
        QVERIFY(id == store.EntryAt(i)->element.identifier);
    }
    // Key 0, every removed key, 101 (one past the last key) and the largest value are all unknown
    // to both IndexOfKey and Remove.
    for (std::uint32_t gone : {0u, 1u, 2u, 17u, 50u, 51u, 99u, 101u, 0xFFFFFFFFu}) {
        QCOMPARE(store.IndexOfKey(gone), -1);
        QVERIFY(!store.Remove(gone));
    }
}

void TestCoreStore::startActionOnlyFromIdle() {
    CBlaItemEx store;
    store.AppendPage({Element(1), Element(2)});
    stItemRef item;
    QVERIFY(store.RefOfKey(2, item));
    QVERIFY(store.StartAction(item, busy::kRedoing));
    // A second click while the first action runs finds the item busy and changes nothing.
    QVERIFY(!store.StartAction(item, busy::kRemovingOrUndoing));
    std::int32_t state = -1;
    QVERIFY(store.BusyStateAt(1, state));
    QCOMPARE(state, busy::kRedoing);
    // Putting the item back to idle is what lets the next StartAction succeed.
    QVERIFY(store.SetBusyState(item, busy::kIdle));
    QVERIFY(store.StartAction(item, busy::kRemovingOrUndoing));
    QVERIFY(store.Remove(2));
    // A reference to a removed item cannot start an action.
    QVERIFY(!store.StartAction(item, busy::kRemovingOrUndoing));
}

// Each row rebuilds the store from the listed identifiers. The rows show how a reference is found
// after a refresh: by its identifier, not by its old key. In "its key now another item's", key 2
// holds identifier 3 and identifier 2 is gone, so the lookup gives -1.
void TestCoreStore::referenceFindsTheSameItem_data() {
    QTest::addColumn<QList<int>>("after");  // identifiers of the store after the reference was taken
    QTest::addColumn<bool>("refreshed");    // the store was emptied in between
    QTest::addColumn<int>("expectedIndex"); // where the item is now, -1 when gone
    QTest::newRow("same store") << QList<int>{1, 2, 3} << false << 1;
    QTest::newRow("refreshed, same order") << QList<int>{1, 2, 3} << true << 1;
    QTest::newRow("refreshed, an item before it gone") << QList<int>{2, 3} << true << 0;
    QTest::newRow("refreshed, moved down") << QList<int>{4, 5, 2} << true << 2;
    QTest::newRow("refreshed, its key now another item's") << QList<int>{1, 3, 9} << true << -1;
    QTest::newRow("refreshed, gone") << QList<int>{} << true << -1;
}

void TestCoreStore::referenceFindsTheSameItem() {
    QFETCH(QList<int>, after);
    QFETCH(bool, refreshed);
    QFETCH(int, expectedIndex);
    CBlaItemEx store;
    store.AppendPage({Element(1), Element(2), Element(3)});
    store.SetResetPending(false);
    stItemRef item; // the entry of identifier 2, key 2
    QVERIFY(store.RefOfKey(2, item));
    QCOMPARE(item.key, 2u);
    QVERIFY(item.identifier == Element(2).identifier);
    if (refreshed) {
        std::vector<ST_BLELEMENT> page;
        for (int id : after)
            page.push_back(Element(static_cast<std::uint8_t>(id)));
        store.SetResetPending(true);
        store.AppendPage(page);
    }
    QCOMPARE(store.IndexOfRef(item), expectedIndex);
    // SetBusyState succeeds exactly when the reference still finds its item. It sets state 1 on
    // that entry only.
    QCOMPARE(store.SetBusyState(item, 1), expectedIndex >= 0);
    for (std::size_t i = 0; i < store.Count(); ++i) {
        std::int32_t state = -1;
        QVERIFY(store.BusyStateAt(i, state));
        // Only the same item ever changes.
        QCOMPARE(state, static_cast<int>(i) == expectedIndex ? 1 : 0);
    }
    // KeyOfRef gives the item's current key, or 0 when the item is gone. In "moved down",
    // identifier 2 sits at index 2 under key 3.
    QCOMPARE(store.KeyOfRef(item), expectedIndex < 0 ? 0u : store.EntryAt(expectedIndex)->key);
}

// A copied element keeps at most 32767 UTF-16 units of each text. One unit over the limit, or far
// over it, is cut to exactly 32767.
void TestCoreStore::elementCopyLimitsTexts_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");
    QTest::newRow("one below the limit") << 32766 << 32766;
    QTest::newRow("at the limit") << 32767 << 32767;
    QTest::newRow("one above the limit") << 32768 << 32767;
    QTest::newRow("far above the limit") << 100000 << 32767;
}

void TestCoreStore::elementCopyLimitsTexts() {
    QFETCH(int, length);
    QFETCH(int, kept);
    ST_BLELEMENT source;
    source.location = std::u16string(static_cast<std::size_t>(length), u'a');
    source.containerLocation = std::u16string(static_cast<std::size_t>(length), u'b');
    // The copy, the assignment and the move below all apply the same cap.
    const ST_BLELEMENT copy = source;
    QCOMPARE(copy.location->size(), std::size_t(kept));
    QCOMPARE(copy.containerLocation->size(), std::size_t(kept));
    // Cut or whole, a copy shares the source's units instead of copying them.
    QVERIFY(copy.location.SharesBlockWith(source.location));
    QVERIFY(copy.containerLocation.SharesBlockWith(source.containerLocation));
    QVERIFY(!copy.location.SharesBlockWith(copy.containerLocation));
    // The source keeps its full text; only the copy is cut.
    QCOMPARE(source.location->size(), std::size_t(length));
    ST_BLELEMENT assigned;
    assigned = source;
    QCOMPARE(assigned.location->size(), std::size_t(kept));
    // Even a move yields the capped length, not the source's full one.
    const ST_BLELEMENT moved = std::move(source);
    QCOMPARE(moved.location->size(), std::size_t(kept));

    // An absent container location stays absent in the copy. It is not turned into an empty
    // string.
    ST_BLELEMENT missing;
    missing.location = u"x";
    const ST_BLELEMENT copyOfMissing = missing;
    QVERIFY(copyOfMissing.location.has_value());
    QVERIFY(!copyOfMissing.containerLocation.has_value());
}

void TestCoreStore::hiddenElementsAreNeverStored() {
    CBlaItemEx store;
    // Element 2 carries flag 0x400 (with 0x80) and is dropped. Element 3 carries only 0x04 and is
    // kept.
    store.AppendPage({Element(1), Element(2, 0x400 | 0x80), Element(3, 0x04)});
    QCOMPARE(store.Count(), std::size_t(2));
    QVERIFY(store.EntryAt(0)->element.identifier[0] == 1);
    QVERIFY(store.EntryAt(1)->element.identifier[0] == 3);
    // Keys count stored entries only, so element 3 takes key 2 rather than 3.
    QCOMPARE(Keys(store), (std::vector<std::uint32_t>{1, 2}));
}

void TestCoreStore::allHiddenPageStillEmptiesWhenResetPending() {
    CBlaItemEx store;
    // A new store starts with reset pending set.
    QVERIFY(store.ResetPending()); // a new store empties itself with the first page
    store.AppendPage({Element(1), Element(2)});
    store.SetResetPending(true);
    // Every element of this page carries 0x400, so nothing is appended. The pending reset still
    // empties the store and sets LastKey back to 0.
    store.AppendPage({Element(3, 0x400), Element(4, 0x400)});
    QCOMPARE(store.Count(), std::size_t(0));
    QCOMPARE(store.LastKey(), 0u);
}

void TestCoreStore::keysAcrossPagesAndRestartAfterReset() {
    CBlaItemEx store;
    store.AppendPage({Element(1), Element(2)});
    store.SetResetPending(false); // the paging clears it after the first page
    // Reset pending is cleared, so the page is appended. The hidden element 4 takes no key, so
    // element 5 gets key 4.
    store.AppendPage({Element(3), Element(4, 0x400), Element(5)});
    QCOMPARE(Keys(store), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    QCOMPARE(store.LastKey(), 4u);

    store.SetResetPending(true); // the next fetch
    // A pending reset drops the earlier entries and numbers the new page from key 1.
    store.AppendPage({Element(6)});
    QCOMPARE(Keys(store), (std::vector<std::uint32_t>{1}));
    QVERIFY(store.EntryAt(0)->element.identifier[0] == 6);
}

void TestCoreStore::removingTheOnlyEntryKeepsLastKey() {
    CBlaItemEx store;
    store.AppendPage({Element(1)});
    // Cleared so that the next AppendPage adds to the store instead of emptying it.
    store.SetResetPending(false);
    QVERIFY(store.Remove(1));
    QCOMPARE(store.Count(), std::size_t(0));
    // Removing the last entry keeps LastKey, so the next page continues at key 2 instead of
    // reusing key 1. Only Clear sets LastKey back to 0.
    QCOMPARE(store.LastKey(), 1u);
    store.AppendPage({Element(2)});
    QCOMPARE(Keys(store), (std::vector<std::uint32_t>{2}));

    store.Clear();
    QCOMPARE(store.LastKey(), 0u);
}

void TestCoreStore::removeMovesLaterEntriesDown() {
    CBlaItemEx store;
    store.AppendPage({Element(1), Element(2), Element(3)});
    // Removing key 2 moves key 3 down to index 1; its key does not change. A second Remove of the
    // same key fails.
    QVERIFY(store.Remove(2));
    QVERIFY(!store.Remove(2));
    QCOMPARE(Keys(store), (std::vector<std::uint32_t>{1, 3}));
    QCOMPARE(store.IndexOfKey(3), 1);
    QCOMPARE(store.IndexOfKey(2), -1);
}

void TestCoreStore::outOfRangeAndUnknownKeys() {
    CBlaItemEx store;
    store.AppendPage({Element(7)});
    QCOMPARE(store.IndexOfKey(0), -1);
    QCOMPARE(store.IndexOfKey(2), -1);

    // The output is filled with 0xFF first, to show that a failed lookup overwrites it with a
    // value-initialised identifier.
    ST_BLELEMENT::Identifier identifier;
    identifier.fill(0xFF);
    QVERIFY(!store.IdentifierOfKey(2, identifier));
    QVERIFY(identifier == ST_BLELEMENT::Identifier{});
    QVERIFY(store.IdentifierOfKey(1, identifier));
    QCOMPARE(identifier[15], std::uint8_t(7));

    // CopyEntry, BusyStateAt, SetBusyStateAt and IconFor take an index. With one entry, index 1 is
    // out of range. Unlike IdentifierOfKey, the failed CopyEntry and BusyStateAt leave their
    // outputs untouched (99 and 5).
    stBlaElements copy;
    copy.key = 99;
    QVERIFY(!store.CopyEntry(1, copy));
    QCOMPARE(copy.key, 99u);
    QVERIFY(!store.EntryAt(1));
    std::int32_t busy = 5;
    QVERIFY(!store.BusyStateAt(1, busy));
    QCOMPARE(busy, 5);
    QVERIFY(!store.SetBusyStateAt(1, 2));
    QVERIFY(!store.IconFor(1));
}

void TestCoreStore::copyKeepsItsOwnTexts() {
    CBlaItemEx store;
    std::vector<ST_BLELEMENT> page{Element(1)};
    page[0].containerLocation = u"C:\\box.zip";
    store.AppendPage(page);
    // The store holds its own element, so this change to the caller's page is not seen in the
    // entry.
    page[0].location = u"changed by the caller";

    stBlaElements copy;
    QVERIFY(store.CopyEntry(0, copy));
    QCOMPARE(copy.key, 1u);
    // The copy must stay readable after its entry is removed.
    QVERIFY(store.Remove(1)); // the copy outlives its entry
    QCOMPARE(Q(*copy.element.location), QStringLiteral("C:\\item1.exe"));
    QCOMPARE(Q(*copy.element.containerLocation), QStringLiteral("C:\\box.zip"));
}

void TestCoreStore::entryAddressesStayUntilRemoved() {
    CBlaItemEx store;
    store.AppendPage({Element(1), Element(2)});
    store.SetResetPending(false);
    // The entry's address is kept across 5000 appended elements and the removal of an entry before
    // it. Entries are not moved when the store grows.
    const stBlaElements* second = store.EntryAt(1);
    for (int page = 0; page < 50; ++page)
        store.AppendPage(std::vector<ST_BLELEMENT>(100, Element(3)));
    QVERIFY(store.Remove(1));
    // After the earlier entry is removed, the same object becomes index 0 and keeps key 2 and its
    // texts.
    QCOMPARE(store.EntryAt(0), second);
    QCOMPARE(second->key, 2u);
    QCOMPARE(Q(*second->element.location), QStringLiteral("C:\\item2.exe"));
}

void TestCoreStore::busyState() {
    CBlaItemEx store;
    store.AppendPage({Element(1), Element(2)});
    // Busy state set by index. The other entry keeps 0, and CopyEntry carries the value into the
    // copy.
    QVERIFY(store.SetBusyStateAt(1, 3));
    std::int32_t state = -1;
    QVERIFY(store.BusyStateAt(1, state));
    QCOMPARE(state, 3);
    QVERIFY(store.BusyStateAt(0, state));
    QCOMPARE(state, 0);
    stBlaElements copy;
    QVERIFY(store.CopyEntry(1, copy));
    QCOMPARE(copy.busyState, 3);
}

void TestCoreStore::generationChangesWhenEmptied() {
    CBlaItemEx store;
    store.AppendPage({Element(1), Element(2)});
    store.SetResetPending(false);
    const std::uint64_t first = store.Generation();
    store.AppendPage({Element(3)});
    QVERIFY(store.Remove(1));
    // Appending and removing leave the generation alone.
    QCOMPARE(store.Generation(), first);
    store.SetResetPending(true);
    // An empty page with reset pending empties the store and changes the generation. Clear changes
    // it again.
    store.AppendPage({});
    const std::uint64_t second = store.Generation();
    QVERIFY(second != first);
    store.Clear();
    QVERIFY(store.Generation() != second);
}

// An icon is loaded unless flag 0x04 is set and the category has any of the bits 0x64. Category 20
// (0x14) has 0x04 and category 100 is 0x64 itself, so neither loads. Category 0x83 has none of
// those bits and loads. Flag 0x80 alone loads whatever the category.
void TestCoreStore::iconFor_data() {
    QTest::addColumn<quint32>("category");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<bool>("loads");
    QTest::newRow("neutralised element") << 20u << 0u << true;
    QTest::newRow("deleted, category 20 has bit 0x04") << 20u << 0x04u << false;
    QTest::newRow("deleted, category 100") << 100u << 0x04u << false;
    QTest::newRow("deleted, category 0x20") << 0x20u << 0x04u << false;
    QTest::newRow("deleted, category 0x40") << 0x40u << 0x04u << false;
    QTest::newRow("deleted, category without bits 0x64") << 0x83u << 0x04u << true;
    QTest::newRow("undone, category 100") << 100u << 0x80u << true;
}

void TestCoreStore::iconFor() {
    QFETCH(quint32, category);
    QFETCH(quint32, flags);
    QFETCH(bool, loads);
    CBlaItemEx store;
    int loaded = 0;
    // Counts loader calls and records the location each icon was made for.
    store.SetIconLoader([&loaded](const std::u16string& location) {
        ++loaded;
        auto icon = std::make_shared<TestIcon>();
        icon->location = location;
        return icon;
    });
    store.AppendPage({Element(1, flags, category)});
    const std::shared_ptr<ItemIcon> first = store.IconFor(0);
    const std::shared_ptr<ItemIcon> second = store.IconFor(0);
    // The second IconFor reuses the first result, so the loader runs at most once. When no icon is
    // loaded, both calls return null and the loader never runs.
    QCOMPARE(loaded, loads ? 1 : 0);
    QCOMPARE(bool(first), loads);
    QCOMPARE(first, second);
    if (loads) {
        QCOMPARE(Q(static_cast<TestIcon*>(first.get())->location), QStringLiteral("C:\\item1.exe"));
        stBlaElements copy;
        QVERIFY(store.CopyEntry(0, copy));
        QCOMPARE(copy.icon, first); // the duplicate is the same picture
    }
}

// Readers on another thread walk the store while the owner appends and removes; run under
// the sanitizers this shows that every operation holds the lock.
void TestCoreStore::readersWhileWriting() {
    CBlaItemEx store;
    store.SetResetPending(false);
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    // For every index below Count, the reader copies the entry and counts any copy with key 0 or
    // no location as broken. CopyEntry may fail when an index goes out of range between Count and
    // the call; that case is not counted.
    std::thread reader([&] {
        while (!done.load()) {
            for (std::size_t i = 0; i < store.Count(); ++i) {
                stBlaElements copy;
                if (store.CopyEntry(i, copy) && (copy.key == 0 || !copy.element.location))
                    ++broken;
            }
        }
    });
    // Each round appends three entries and removes the middle one, whose key is LastKey minus 1.
    // Clear runs in rounds 25, 75, 125 and 175.
    for (int round = 0; round < 200; ++round) {
        store.AppendPage({Element(1), Element(2), Element(3)});
        store.Remove(store.LastKey() - 1);
        if (round % 50 == 25)
            store.Clear();
    }
    done.store(true);
    reader.join();
    QCOMPARE(broken.load(), 0);
    QCOMPARE(store.LastKey(), 72u); // 24 rounds after the last clear
    // After the clear in round 175, rounds 176 to 199 each keep two of their three entries: 24
    // times 2 gives 48.
    QCOMPARE(store.Count(), std::size_t(48));
}

// NameOf returns a received name whatever the attempt count. Without a name it returns empty while
// attempts remain or a request is in flight. It returns "undefined" only when all attempts are
// used, none is in flight and no name came. An identifier not in the cache gives empty.
void TestCoreStore::nameOf_data() {
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name received") << 1 << QStringLiteral("Trojan.X") << false << QStringLiteral("Trojan.X");
    QTest::newRow("name received after the last attempt")
        << 3 << QStringLiteral("Adware.Y") << false << QStringLiteral("Adware.Y");
    QTest::newRow("never asked") << 0 << QString() << false << QString();
    QTest::newRow("attempts left") << 2 << QString() << false << QString();
    QTest::newRow("attempts used up") << 3 << QString() << false << QStringLiteral("undefined");
    QTest::newRow("last attempt in flight") << 3 << QString() << true << QString();
}

void TestCoreStore::nameOf() {
    QFETCH(int, attempts);
    QFETCH(QString, name);
    QFETCH(bool, requested);
    QFETCH(QString, expected);
    TMapDetectionID cache;
    // AddWaitingRow creates the entry. The fields are then set through operator[] to put it in
    // each state.
    cache.AddWaitingRow(500, 1);
    cache[500].attempts = attempts;
    cache[500].name = name.toStdU16String();
    cache[500].requested = requested;
    QCOMPARE(Q(cache.NameOf(500, 3)), expected);
    QCOMPARE(Q(cache.NameOf(501, 3)), QString()); // not in the cache
}

// Identifiers are added as 30, 10, 50, 20, 40 but are sent in ascending order, cut into batches of
// batchSize. A size of 0 or below behaves as 1.
void TestCoreStore::batchesInIdentifierOrder_data() {
    QTest::addColumn<int>("batchSize");
    QTest::addColumn<Batches>("batches");
    const Batches oneByOne{{10}, {20}, {30}, {40}, {50}};
    QTest::newRow("batch size 1") << 1 << oneByOne;
    QTest::newRow("batch size 0 counts as 1") << 0 << oneByOne;
    QTest::newRow("negative batch size counts as 1") << -4 << oneByOne;
    QTest::newRow("batch size 2") << 2 << Batches{{10, 20}, {30, 40}, {50}};
    QTest::newRow("batch larger than the cache") << 100 << Batches{{10, 20, 30, 40, 50}};
}

// Each reply frees the requester and asks for the next batch, until every name came.
void TestCoreStore::batchesInIdentifierOrder() {
    QFETCH(int, batchSize);
    QFETCH(Batches, batches);
    TMapDetectionID cache;
    for (std::uint32_t id : {30u, 10u, 50u, 20u, 40u})
        cache.AddWaitingRow(id, static_cast<std::int32_t>(id));
    FakeRequester requester;
    // RequestDetectionNames returns true while a batch is in flight, so the loop ends when nothing
    // is left to ask.
    bool inFlight = cache.RequestDetectionNames(requester, batchSize, 3);
    while (inFlight) {
        const std::vector<std::uint32_t> answered = requester.Answer();
        TMapDetectionID::Names reply;
        for (std::uint32_t id : answered)
            reply.push_back({id, u"name"});
        // The reply names every identifier of the answered batch, so each one is done after one
        // attempt.
        cache.ApplyReply(answered, &reply, {});
        inFlight = cache.RequestDetectionNames(requester, batchSize, 3);
    }
    QCOMPARE(requester.sent, batches);
    for (const auto& [id, entry] : cache)
        QCOMPARE(entry.attempts, 1);
}

void TestCoreStore::undefinedAfterMaxAttempts() {
    TMapDetectionID cache;
    cache.AddWaitingRow(500, 1);
    FakeRequester requester;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // Each request counts an attempt. The empty reply below leaves the name missing.
        QVERIFY(cache.RequestDetectionNames(requester, 5, 2));
        // While the request is out, NameOf gives empty even on the last attempt.
        QCOMPARE(Q(cache.NameOf(500, 2)), QString()); // in flight
        const TMapDetectionID::Names nothing;
        cache.ApplyReply(requester.Answer(), &nothing, {});
    }
    QCOMPARE(cache[500].attempts, 2);
    // With both attempts used, no third batch is sent and the call reports nothing in flight.
    QVERIFY(!cache.RequestDetectionNames(requester, 5, 2));
    QCOMPARE(requester.sent.size(), std::size_t(2));
    QCOMPARE(Q(cache.NameOf(500, 2)), QStringLiteral("undefined"));
}

void TestCoreStore::nothingSentWhileBusyOrInFlight() {
    TMapDetectionID cache;
    cache.AddWaitingRow(1, 1);
    FakeRequester requester;
    requester.busy = true;
    // A busy requester gets no batch, yet the call still returns true.
    QVERIFY(cache.RequestDetectionNames(requester, 1, 3));
    QVERIFY(requester.sent.empty());

    requester.busy = false;
    // An entry still marked requested also blocks sending. The waiting entry 2 is not sent and
    // gets no attempt counted.
    cache[1].requested = true; // a request whose reply has not been handled yet
    cache.AddWaitingRow(2, 2);
    QVERIFY(cache.RequestDetectionNames(requester, 1, 3));
    QVERIFY(requester.sent.empty());
    QCOMPARE(cache[2].attempts, 0);

    // Nothing left to ask for: no request.
    TMapDetectionID done;
    // operator[] makes an entry that already has a name and no waiting rows, so there is nothing
    // to ask and the call returns false.
    done[5].name = u"Known";
    QVERIFY(!done.RequestDetectionNames(requester, 1, 3));
    QVERIFY(requester.sent.empty());
}

void TestCoreStore::refusedSendLeavesNothingInFlight() {
    TMapDetectionID cache;
    cache.AddWaitingRow(10, 1);
    cache.AddWaitingRow(20, 2);
    FakeRequester requester;
    requester.accept = false;
    // A refused send makes the call return false. No entry stays requested and the requester ends
    // with no in-flight batch. The attempt is still counted and the waiting rows are kept.
    QVERIFY(!cache.RequestDetectionNames(requester, 5, 3));
    QVERIFY(requester.inFlight.empty());
    QVERIFY(!requester.Busy());
    QVERIFY(!cache[10].requested && !cache[20].requested);
    QCOMPARE(cache[10].attempts, 1);
    QCOMPARE(cache[10].waitingRows.size(), std::size_t(1)); // still waiting for the name

    // The same names are asked for again on the next call.
    requester.accept = true;
    QVERIFY(cache.RequestDetectionNames(requester, 5, 3));
    // The refused batch and the accepted retry are the same batch; only the retry is in flight.
    QCOMPARE(requester.sent, (Batches{{10, 20}, {10, 20}}));
    QCOMPARE(requester.inFlight, (std::vector<std::uint32_t>{10, 20}));
    QVERIFY(requester.Busy());
}

void TestCoreStore::applyReply() {
    TMapDetectionID cache;
    cache.AddWaitingRow(10, 1);
    cache.AddWaitingRow(10, 2);
    cache.AddWaitingRow(20, 3);
    cache.AddWaitingRow(30, 4);
    FakeRequester requester;
    // Identifier 10 waits for rows 1 and 2, 20 for row 3, and 30 for row 4. With batch size 2, the
    // batch is {10, 20}.
    QVERIFY(cache.RequestDetectionNames(requester, 2, 3));

    std::vector<std::int32_t> notified;
    const TMapDetectionID::Names reply = Names({{10, u"Trojan.X"}, {99, u"Not asked"}, {30, u"Early"}});
    cache.ApplyReply(requester.Answer(), &reply, [&](std::int32_t key) { notified.push_back(key); });

    // Every row of the requested identifiers is released, named or not: 1 and 2 for 10, and 3 for
    // 20, which got no name. Row 4 is not released because 30 was not in the request.
    QCOMPARE(notified, (std::vector<std::int32_t>{1, 2, 3}));
    QCOMPARE(Q(cache.NameOf(10, 3)), QStringLiteral("Trojan.X"));
    // A name for an identifier in the cache is kept even though it was not asked for. An
    // identifier not in the cache is not added.
    QCOMPARE(Q(cache.NameOf(30, 3)), QStringLiteral("Early")); // in the cache, so kept
    QVERIFY(cache.find(99) == cache.end());                    // not in the cache: ignored
    QVERIFY(!cache[10].requested && !cache[20].requested);
    QVERIFY(cache[10].waitingRows.empty() && cache[20].waitingRows.empty());
    QCOMPARE(cache[30].waitingRows.size(), std::size_t(1)); // not part of the request

    // No reply at all still releases the rows of the request.
    QVERIFY(cache.RequestDetectionNames(requester, 2, 3));
    QCOMPARE(requester.inFlight, (std::vector<std::uint32_t>{20}));
    notified.clear();
    cache.ApplyReply(requester.Answer(), nullptr, [&](std::int32_t key) { notified.push_back(key); });
    QVERIFY(notified.empty()); // row 3 was already released
    QVERIFY(!cache[20].requested);
    // Identifier 20 has used 2 of its 3 attempts, so its name still reads empty, not "undefined".
    QCOMPARE(Q(cache.NameOf(20, 3)), QString());

    // A received name is not taken back by a later empty one.
    const TMapDetectionID::Names empty = Names({{10, u""}});
    // An empty name in a reply does not replace one already received.
    cache.ApplyReply({10}, &empty, {});
    QCOMPARE(Q(cache.NameOf(10, 3)), QStringLiteral("Trojan.X"));
}

QTEST_GUILESS_MAIN(TestCoreStore)
#include "tst_core_store.moc"
