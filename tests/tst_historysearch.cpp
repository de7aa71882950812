// Searching and sorting the action history window, by real keys in EditSearch and real clicks
// on the grid's header.
#include "support/historyfixture.h"

#include <QLabel>
#include <array>
#include <climits>

using namespace history;

namespace {

// One day in the ticks this fixture's action times use: 86,400 seconds times the 10,000,000 ticks
// a second that the sort test also multiplies by. Adding it to one element moves that element's
// shown date to the next day, so a query on a date can single it out.
constexpr std::uint64_t kOneDay = 864'000'000'000ULL;
// Compared with each sent request's payload name to find the request whose reply supplies a
// detection name for a shown row.
const std::u16string kGetInfo = u"class CMsgModAvIemGetInfo *";

// Four rows whose names, locations and times tell them apart.
std::vector<ST_BLELEMENT> Named(Window& h, const QStringList& names) {
    // Builds one element per name with keys 1 upward and writes each name into slot 500 plus the
    // key. The name test replies for slot 510 and then finds the new name on key 10, which follows
    // the same offset.
    std::vector<ST_BLELEMENT> out;
    for (int i = 0; i < names.size(); ++i) {
        out.push_back(Element(i + 1));
        h.names()[500 + static_cast<std::uint32_t>(i) + 1].name = names[i].toStdU16String();
    }
    return out;
}

// Grid row 0 is skipped because the model row is the grid row minus one, so grid row r reads model
// row r-1. A key that no grid row shows gives an invalid QColor, which never equals kGreen.
QColor ColourOfKey(Window& h, int key) {
    for (int r = 1; r < h.grid()->RowCount(); ++r)
        if (h.w->KeyOfGridRow(r) == key)
            return h.grid()->model()->index(r - 1, 0).data(Qt::BackgroundRole).value<QBrush>().color();
    return QColor();
}

const QColor kGreen(0xC7, 0xE3, 0x9A);

// What a search over every shown row from scratch finds: read from the grid with no search
// applied, in the order it shows the rows.
struct Reference {
    // Keys in the order the grid showed them. A test may replace this list by hand, or remove a
    // key from it, to match what the window should show.
    QList<int> order;
    // The three searchable columns of each key, case-folded and joined with newlines, so a query
    // without a newline can only match inside one column.
    QHash<int, QString> texts;

    void Read(Window& h) {
        order.clear();
        texts.clear();
        for (int r = 1; r < h.grid()->RowCount(); ++r) {
            const int key = h.w->KeyOfGridRow(r);
            // Rows that carry no entry report key -1 and take no part in the search.
            if (key == -1)
                continue;
            order << key;
            texts[key] = (h.Text(0, r) + QLatin1Char('\n') + h.Text(1, r) + QLatin1Char('\n') + h.Text(2, r))
                             .toCaseFolded();
        }
    }
    // Keeps the shown order and drops keys above maxKey. This lets a test compare against the rows
    // loaded so far while a fill is still running, for example up to key 40 after one batch.
    QList<int> Find(const QString& query, int maxKey = INT_MAX) const {
        QList<int> keys;
        const QString folded = query.toCaseFolded();
        for (int key : order)
            if (key <= maxKey && texts.value(key).contains(folded))
                keys << key;
        return keys;
    }
};

// Types text key by key; after each key the grid lists exactly what a fresh search finds.
void TypeChecked(Window& h, const Reference& ref, const QString& text) {
    h.search()->setFocus();
    for (const QChar c : text) {
        // Typing one character at a time makes the window update the filter after every key, not
        // once for the whole string.
        QTest::keyClicks(h.search(), QString(c));
        // Compared after every keystroke, so each intermediate query such as "i", "it" and "ite"
        // is checked, not only the final one.
        QCOMPARE(h.Keys(), ref.Find(h.search()->text()));
    }
}

void DeleteChecked(Window& h, const Reference& ref, int count) {
    h.search()->setFocus();
    for (int i = 0; i < count; ++i) {
        // Each backspace widens the query by one character. The comparison then checks that rows
        // hidden earlier come back in their shown order.
        QTest::keyClick(h.search(), Qt::Key_Backspace);
        QCOMPARE(h.Keys(), ref.Find(h.search()->text()));
    }
}

} // namespace

class TestHistorySearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hintComesAndGoesWithTheFocus();
    void hintGoesBeforeTheFirstKeyOfAnInactiveWindow_data();
    void hintGoesBeforeTheFirstKeyOfAnInactiveWindow();
    void matches_data();
    void matches();
    void clearingTheSearchShowsEveryRowWithItsColour();
    void fruitlessShortcut_data();
    void fruitlessShortcut();
    void shortcutIsOffWhileFilling();
    void queryIsKeptAcrossAReset();
    void selectionFollowsTheSearch_data();
    void selectionFollowsTheSearch();
    void removingTheLastSearchRowShowsNoActions();
    void removedWhileHiddenNeverComesBack();
    void sorts_data();
    void sorts();
    void sortInsideASearchReordersOnlyTheMatches();
    void deletingBackAndTypingAnotherQuery();
    void batchArrivingBetweenKeystrokes();
    void sortBetweenKeystrokes();
    void nameArrivingBetweenKeystrokes();
    void rowRemovedWhileASearchIsApplied();
};

void TestHistorySearch::hintComesAndGoesWithTheFocus() {
    Window h;
    h.LoadAll(Elements(3));
    const QString hint = QStringLiteral("Escribe aquí la palabra a buscar");
    h.search()->setFocus();
    // Focus changes reach the widget through the event loop, so the check is retried until the
    // focus has moved.
    QTRY_VERIFY(h.search()->hasFocus());
    QCOMPARE(h.search()->text(), QString());
    QVERIFY(!h.search()->font().italic());
    QVERIFY(!h.w->FilterActive());
    h.grid()->setFocus();
    QTRY_VERIFY(!h.search()->hasFocus());
    // Without focus and with no query, the edit shows this hint in italics. The hint text must not
    // act as a filter, so all three rows stay listed.
    QCOMPARE(h.search()->text(), hint);
    QVERIFY(h.search()->font().italic());
    QVERIFY(!h.w->FilterActive());
    QCOMPARE(h.Keys(), (QList<int>{1, 2, 3}));
}

void TestHistorySearch::hintGoesBeforeTheFirstKeyOfAnInactiveWindow_data() {
    QTest::addColumn<bool>("click");
    QTest::newRow("clicked, then typed") << true;
    QTest::newRow("typed") << false;
}

void TestHistorySearch::hintGoesBeforeTheFirstKeyOfAnInactiveWindow() {
    QFETCH(bool, click);
    Window h;
    h.LoadAll(Elements(12));
    // Another window is active, as when no window manager activates the history on a click:
    // no focus event comes.
    QWidget other;
    other.show();
    other.activateWindow();
    // The wait ends only once the history window has lost activation. Otherwise the keys below
    // could arrive with a normal focus event and the case would not be tested.
    QTRY_VERIFY(!h.w->isActiveWindow());
    if (click)
        QTest::mouseClick(h.search(), Qt::LeftButton);
    QTest::keyClicks(h.search(), QStringLiteral("item1"));
    QCOMPARE(h.search()->text(), QStringLiteral("item1"));
    QVERIFY(!h.search()->font().italic());
    // Twelve elements: "item1" matches key 1 and keys 10 to 12, listed in grid order.
    QCOMPARE(h.Keys(), (QList<int>{1, 10, 11, 12}));
}

void TestHistorySearch::matches_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("keys");
    QTest::newRow("upper case finds a name") << "VIRUS" << QList<int>{1};
    QTest::newRow("backslash in a location") << "ana\\item2" << QList<int>{2};
    QTest::newRow("double quote taken literally") << "\"hi\"" << QList<int>{3};
    QTest::newRow("quote at the start") << "\"h" << QList<int>{3};
    QTest::newRow("location as stored") << "\\device\\harddiskvolume1" << QList<int>{4};
    QTest::newRow("action text") << "neutralizado/a: v" << QList<int>{1};
    QTest::newRow("link target is not searched") << "1002" << QList<int>{};
    QTest::newRow("one letter many times a row") << "e" << QList<int>{1, 2, 3, 4};
    QTest::newRow("nothing") << "zzz" << QList<int>{};
}

void TestHistorySearch::matches() {
    QFETCH(QString, query);
    QFETCH(QList<int>, keys);
    Window h;
    // Names with case, a slash and literal double quotes. The fourth element gets a device-style
    // location, so the queries in the data table exercise names, locations and backslashes.
    auto elements = Named(h, {"Virus.Alpha", "Trj/B", "Say \"hi\" now", "Adw/D"});
    elements[3].location = u"\\Device\\HarddiskVolume1\\x\\d.exe";
    h.LoadAll(elements);
    h.Type(query);
    QCOMPARE(h.Keys(), keys.isEmpty() ? QList<int>{} : keys);
    // The empty-result indicator must appear exactly when no key matches.
    QCOMPARE(h.EmptyShown(), keys.isEmpty());
    QVERIFY(h.w->FilterActive());
}

void TestHistorySearch::clearingTheSearchShowsEveryRowWithItsColour() {
    Window h;
    auto elements = Elements(4);
    // The flag on key 3 is what the later checks expect to colour its row kGreen.
    elements[2].flags = 0x80;
    elements[2].actionTime += kOneDay;
    h.LoadAll(elements);
    // The date as shown finds the rows of that day only.
    const QString date = h.Text(2, 3).section(QLatin1Char(' '), 0, 0);
    h.Type(date);
    QCOMPARE(h.Keys(), (QList<int>{3}));
    QCOMPARE(ColourOfKey(h, 3), kGreen);
    h.ClearSearch();
    QVERIFY(!h.w->FilterActive());
    QCOMPARE(h.Keys(), (QList<int>{1, 2, 3, 4}));
    // Clearing must restore each row's own background: key 3 stays green and key 1 does not take
    // its colour.
    QCOMPARE(ColourOfKey(h, 3), kGreen);
    QVERIFY(ColourOfKey(h, 1) != kGreen);
    QVERIFY(!h.EmptyShown());
}

void TestHistorySearch::fruitlessShortcut_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("more");
    QTest::addColumn<QString>("fruitless");
    // The shortcut does not search, so the query that matched nothing stays the shorter one; a
    // search that finds nothing makes its own query the one.
    QTest::newRow("longer query takes the shortcut") << "zzz"
                                                     << "q"
                                                     << "zzz";
    // "xABC" contains "abc" only when case is ignored. The shortcut does not apply, a real search
    // runs, finds nothing, and "xABC" becomes the remembered query.
    QTest::newRow("shortcut is case-sensitive") << "abc"
                                                << ""
                                                << "xABC";
}

void TestHistorySearch::fruitlessShortcut() {
    QFETCH(QString, first);
    QFETCH(QString, more);
    QFETCH(QString, fruitless);
    Window h;
    h.LoadAll(Elements(3));
    h.search()->setFocus();
    // Setting the whole text at once yields a single change, so "first" is the only query
    // searched.
    h.search()->setText(first); // at once: no shorter query matches nothing first
    // A row count of 1 means only the header row remains.
    QCOMPARE(h.grid()->RowCount(), 1);
    QCOMPARE(THistorySuspectsForm::LastFruitlessQuery(), first);
    if (more.isEmpty()) {
        h.search()->setText(QStringLiteral("xABC")); // one change, no shorter query before it
    } else {
        h.Type(more);
    }
    QCOMPARE(THistorySuspectsForm::LastFruitlessQuery(), fruitless);
    QCOMPARE(h.grid()->RowCount(), 1);
    QVERIFY(h.EmptyShown());
    // A query that no longer holds it is scanned again and finds its rows.
    h.ClearSearch();
    // "item" does not contain the remembered fruitless query, so it is searched in full and the
    // remembered query is forgotten.
    h.Type(QStringLiteral("item"));
    QCOMPARE(h.Keys(), (QList<int>{1, 2, 3}));
    QVERIFY(THistorySuspectsForm::LastFruitlessQuery().isEmpty());
}

void TestHistorySearch::shortcutIsOffWhileFilling() {
    Window h;
    // With a zero time budget, each fill batch loads forty entries, so 41 elements need two
    // batches.
    h.w->SetFillBudgetMs(0); // forty entries a batch
    h.Load(Elements(41));
    h.Tick();
    QCOMPARE(h.w->KeyOfGridRow(40), 40);
    QVERIFY(h.w->FillInProgress());
    h.Type(QStringLiteral("item41"));
    // Only keys 1 to 40 are loaded yet, so "item41" matches nothing so far.
    QCOMPARE(h.Keys(), QList<int>{});
    // Not everything was searched yet: no "nothing found".
    QVERIFY(h.child<QLabel>("lblEmptyText")->text() != QStringLiteral("No hay acciones"));
    // "item41." extends a query that found nothing. It must still be searched, because the
    // fruitless result was reached before every row was in.
    h.Type(QStringLiteral("."));
    // The next batch brings the entry that matches.
    h.Tick();
    // The second batch loads key 41, and the applied query must pick it up without another
    // keystroke.
    QCOMPARE(h.Keys(), (QList<int>{41}));
    QVERIFY(!h.EmptyShown());
}

void TestHistorySearch::queryIsKeptAcrossAReset() {
    Window h;
    h.LoadAll(Elements(3));
    h.Type(QStringLiteral("ITEM2"));
    QCOMPARE(h.Keys(), (QList<int>{2}));
    // Reloading the same elements must reapply the stored query instead of showing every row.
    h.LoadAll(Elements(3));
    QCOMPARE(h.search()->text(), QStringLiteral("ITEM2"));
    QVERIFY(h.w->FilterActive());
    QCOMPARE(h.Keys(), (QList<int>{2}));
}

void TestHistorySearch::selectionFollowsTheSearch_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("key");
    QTest::newRow("row still there") << "item" << 2 << 2;
    // Key 3 is the only match and moves up to row 1, so the selection falls back to row 1.
    QTest::newRow("row gone: row 1") << "item3" << 1 << 3;
    // Key 2 was moved a day, so the date of key 1 matches keys 1 and 3. Row 2 now holds key 3, and
    // the selection stays on row 2 with that new entry.
    QTest::newRow("another entry on the row") << "date of row 1" << 2 << 3;
}

void TestHistorySearch::selectionFollowsTheSearch() {
    QFETCH(QString, query);
    QFETCH(int, row);
    QFETCH(int, key);
    Window h;
    auto elements = Elements(3);
    elements[1].actionTime += kOneDay;
    h.LoadAll(elements);
    if (query == QLatin1String("date of row 1"))
        query = h.Text(2, 1).section(QLatin1Char(' '), 0, 0);
    h.ClickRow(2);
    QCOMPARE(h.w->SelectedKey(), 2);
    h.search()->setFocus();
    h.search()->setText(query);
    QCOMPARE(h.w->SelectedRow(), row);
    QCOMPARE(h.w->SelectedKey(), key);
    QCOMPARE(h.w->SelectedKey(), h.w->KeyOfGridRow(row));
    // The row-actions panel must sit in column 3 of whichever row ends up selected.
    QCOMPARE(h.grid()->CellControl(3, row), h.child<QWidget>("pnlRowActions"));
}

void TestHistorySearch::removingTheLastSearchRowShowsNoActions() {
    Window h;
    h.LoadAll(Elements(3));
    h.Type(QStringLiteral("item2"));
    QCOMPARE(h.Keys(), (QList<int>{2}));
    // Removal takes two steps: the entry leaves the store, then the window is told through the
    // posted message and the pumped events.
    QVERIFY(h.store()->Remove(2));
    h.Post(h.messages().WM_REMOVEHISTORYITEM, 2);
    h.f.Pump(2);
    QVERIFY(h.EmptyShown());
    // With no rows left, no key stays selected.
    QCOMPARE(h.w->SelectedKey(), -1);
}

void TestHistorySearch::removedWhileHiddenNeverComesBack() {
    Window h;
    h.LoadAll(Elements(4));
    h.Type(QStringLiteral("item3"));
    QCOMPARE(h.Keys(), (QList<int>{3}));
    QVERIFY(h.store()->Remove(2));
    h.Post(h.messages().WM_REMOVEHISTORYITEM, 2);
    h.f.Pump(2);
    // The other match keeps showing its own entry.
    QCOMPARE(h.Keys(), (QList<int>{3}));
    QCOMPARE(h.Text(1, 1), QStringLiteral("C:\\Users\\ana\\item3.exe"));
    h.ClearSearch();
    // Key 2 does not come back when the search is cleared.
    QCOMPARE(h.Keys(), (QList<int>{1, 3, 4}));
}

void TestHistorySearch::sorts_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("sortColumns");
    // Names B A B A; times in the order 2, 1, 4, 3 (latest first); locations item1 to item4.
    QTest::newRow("time descending") << QList<int>{2} << QList<int>{2, 1, 4, 3} << QList<int>{2, 0, 1};
    QTest::newRow("column 2 then 0: text, ties by time")
        << QList<int>{2, 0} << QList<int>{1, 3, 2, 4} << QList<int>{0, 2, 1};
    QTest::newRow("column 0: ties by location")
        << QList<int>{0} << QList<int>{3, 1, 4, 2} << QList<int>{0, 1, 2};
    QTest::newRow("same header twice reverses")
        << QList<int>{0, 0} << QList<int>{2, 4, 1, 3} << QList<int>{0, 1, 2};
    QTest::newRow("column 3 never sorts") << QList<int>{3} << QList<int>{1, 2, 3, 4} << QList<int>{0, 1, 2};
    QTest::newRow("location descending") << QList<int>{1} << QList<int>{4, 3, 2, 1} << QList<int>{1, 0, 2};
}

void TestHistorySearch::sorts() {
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, sortColumns);
    Window h;
    auto elements = Named(h, {"B", "A", "B", "A"});
    // The flag on key 2 is the one the colour checks below expect to see as kGreen after any
    // reordering.
    elements[1].flags = 0x80;
    const std::array<std::uint64_t, 4> seconds{3, 4, 1, 2};
    for (std::size_t i = 0; i < elements.size(); ++i)
        elements[i].actionTime = 133'000'000'000'000'000ULL + seconds[i] * 10'000'000ULL;
    h.LoadAll(elements);
    for (int c : clicks)
        h.ClickHeader(c);
    QCOMPARE(h.Keys(), keys);
    QCOMPARE(h.w->SortColumns(), sortColumns);
    // Row decorations follow their entries; the selection stays on its grid row.
    QCOMPARE(ColourOfKey(h, 2), kGreen);
    QVERIFY(ColourOfKey(h, 1) != kGreen);
    // Grid row 1 stays selected, so the selected key becomes whichever key the sort puts first.
    QCOMPARE(h.w->SelectedRow(), 1);
    QCOMPARE(h.w->SelectedKey(), keys.first());
}

void TestHistorySearch::sortInsideASearchReordersOnlyTheMatches() {
    Window h;
    h.LoadAll(Named(h, {"B", "A", "B", "A"}));
    // Case-insensitive "b" matches only the two "B" names, keys 1 and 3.
    h.Type(QStringLiteral("b"));
    QCOMPARE(h.Keys(), (QList<int>{1, 3}));
    h.ClickHeader(1);
    // A first click on column 1 sorts locations descending, so item3 comes before item1.
    QCOMPARE(h.Keys(), (QList<int>{3, 1}));
    // The sort stays applied: the rows the search hid take their places in it.
    h.ClearSearch();
    // After the search is cleared, the location sort is still applied to every row.
    QCOMPARE(h.Keys(), (QList<int>{4, 3, 2, 1}));
}

void TestHistorySearch::deletingBackAndTypingAnotherQuery() {
    Window h;
    auto elements = Elements(30);
    // Key 12 is flagged so that its colour can be checked after a result that was given back
    // without a search.
    elements[11].flags = 0x80;
    h.LoadAll(elements);
    Reference ref;
    ref.Read(h);
    TypeChecked(h, ref, QStringLiteral("item1"));
    DeleteChecked(h, ref, 4);
    // Four backspaces leave "i". "tem2" then makes "item2", and one backspace after it gives
    // "item".
    TypeChecked(h, ref, QStringLiteral("tem2"));
    DeleteChecked(h, ref, 1);
    // Typing "1" returns to "item1", a query already seen earlier in this test.
    TypeChecked(h, ref, QStringLiteral("1"));
    // A result given back without a search still colours its own entries.
    QCOMPARE(ColourOfKey(h, 12), kGreen);
    QVERIFY(ColourOfKey(h, 11) != kGreen);
    DeleteChecked(h, ref, 1);
    // "item5.EXE" checks that matching ignores case in the file extension.
    TypeChecked(h, ref, QStringLiteral("5.EXE"));
}

void TestHistorySearch::batchArrivingBetweenKeystrokes() {
    Window h;
    h.w->SetFillBudgetMs(0); // forty entries a batch
    h.Load(Elements(50));
    h.Tick();
    QCOMPARE(h.w->KeyOfGridRow(40), 40);
    QVERIFY(h.w->FillInProgress());
    Reference ref;
    ref.Read(h);
    // The list is emptied, then keys 1 to 50 are listed in the order they are expected to load.
    // Texts exist only for the 40 rows read, which is why these queries are compared with maxKey
    // 40.
    ref.order = Reference().order;
    for (int key = 1; key <= 50; ++key)
        ref.order << key;
    h.search()->setFocus();
    QList<std::pair<QString, QList<int>>> seen;
    auto key = [&](const QString& text) {
        if (text.isEmpty())
            QTest::keyClick(h.search(), Qt::Key_Backspace);
        else
            QTest::keyClicks(h.search(), text);
        // Records the query and the shown keys after each key, for comparison once the reference
        // can be built.
        seen.append({h.search()->text(), h.Keys()});
    };
    key(QStringLiteral("i"));
    key(QStringLiteral("t"));
    key(QStringLiteral("e"));
    key(QStringLiteral("m"));
    key(QStringLiteral("4"));
    QVERIFY(h.w->FillInProgress());
    for (const auto& [query, keys] : seen)
        QCOMPARE(keys, ref.Find(query, 40));
    seen.clear();
    h.RunFill();
    QVERIFY(!h.w->FillInProgress());
    // Records the state just after the fill ends. The "item4" query must now include the newly
    // loaded keys 41 to 50.
    seen.append({h.search()->text(), h.Keys()});
    key(QString());
    key(QStringLiteral("4"));
    key(QString());
    key(QString());
    // The backspaces and keys take the query through "item", "item4", "item", "ite" and back to
    // "item4".
    key(QStringLiteral("m4"));
    // Every row is in now: the reference reads them all.
    h.ClearSearch();
    // With every row loaded and no search applied, the reference can be read in full. All recorded
    // results are then checked against it.
    ref.Read(h);
    QCOMPARE(ref.order.size(), 50);
    for (const auto& [query, keys] : seen)
        QCOMPARE(keys, ref.Find(query));
}

void TestHistorySearch::sortBetweenKeystrokes() {
    Window h;
    h.LoadAll(Elements(30));
    h.ClickHeader(2);
    Reference ref;
    ref.Read(h);
    // The first click on column 2 sorts by time with the latest first, which puts key 30 at the
    // top.
    QCOMPARE(ref.order.first(), 30);
    TypeChecked(h, ref, QStringLiteral("item1"));
    h.ClearSearch();
    h.ClickHeader(2);
    ref.Read(h);
    // Clicking the same header again reverses the order, so key 1 now comes first.
    QCOMPARE(ref.order.first(), 1);
    TypeChecked(h, ref, QStringLiteral("item1"));
    DeleteChecked(h, ref, 1);
    // A sort while searching sorts the whole list: later keys list their matches in its order.
    h.ClickHeader(1);
    // While "item" is applied, a location sort puts item9 first, because '9' sorts after the '3'
    // of item30.
    QCOMPARE(h.Keys().first(), 9);
    h.ClearSearch();
    ref.Read(h);
    QCOMPARE(ref.order.first(), 9);
    TypeChecked(h, ref, QStringLiteral("item2"));
    DeleteChecked(h, ref, 2);
}

void TestHistorySearch::nameArrivingBetweenKeystrokes() {
    Window h;
    h.LoadAll(Elements(20));
    Reference ref;
    ref.Read(h);
    TypeChecked(h, ref, QStringLiteral("item2"));
    DeleteChecked(h, ref, 1);
    // A shown row gets its name: it now matches a query it did not match before.
    std::size_t index = 0;
    for (std::size_t i = 0; i < h.f.sender.Count(); ++i)
        if (h.f.sender.At(i).request.payloadName == kGetInfo)
            index = i;
    // The reply renames slot 510, which is key 10, to a name that contains "item2x".
    QVERIFY(h.f.sender.Reply(index, wire::DetectionInfoReply(0, {{510, u"Trj/Item2X"}})));
    h.f.Pump();
    QList<std::pair<QString, QList<int>>> seen;
    auto key = [&](const QString& text) {
        if (text.isEmpty())
            QTest::keyClick(h.search(), Qt::Key_Backspace);
        else
            QTest::keyClicks(h.search(), text);
        seen.append({h.search()->text(), h.Keys()});
    };
    h.search()->setFocus();
    key(QStringLiteral("2"));
    key(QStringLiteral("x"));
    key(QString());
    key(QString());
    key(QString());
    // The query runs from "item" to "item2" and "item2x", back down to "ite", then to "item2"
    // again. Key 10 must match both of the queries that contain "2".
    key(QStringLiteral("m2"));
    h.ClearSearch();
    ref.Read(h);
    // The reference is read after the new name is shown, so key 10's folded text includes the new
    // name.
    QVERIFY(ref.texts.value(10).contains(QStringLiteral("item2x")));
    for (const auto& [query, keys] : seen)
        QCOMPARE(keys, ref.Find(query));
}

void TestHistorySearch::rowRemovedWhileASearchIsApplied() {
    Window h;
    h.LoadAll(Elements(30));
    Reference ref;
    ref.Read(h);
    TypeChecked(h, ref, QStringLiteral("item1"));
    for (int removed : {12, 25}) {
        QVERIFY(h.store()->Remove(static_cast<std::uint32_t>(removed)));
        // The store removal must be followed by the window message, pumped twice, before the grid
        // drops the row.
        h.Post(h.messages().WM_REMOVEHISTORYITEM, static_cast<std::uintptr_t>(removed));
        h.f.Pump(2);
        // The reference must drop the removed key too, or later comparisons would still expect it.
        ref.order.removeAll(removed);
        QCOMPARE(h.Keys(), ref.Find(h.search()->text()));
        DeleteChecked(h, ref, 1);
        TypeChecked(h, ref, QStringLiteral("1"));
        DeleteChecked(h, ref, 3);
        // Each pass deletes and retypes parts of "item1" around the removal, so cached results
        // must not bring back the removed key.
        TypeChecked(h, ref, QStringLiteral("em1"));
    }
    // A final key gives "item13", which must match with both removals accounted for.
    TypeChecked(h, ref, QStringLiteral("3"));
}

QTEST_MAIN(TestHistorySearch)
#include "tst_historysearch.moc"
