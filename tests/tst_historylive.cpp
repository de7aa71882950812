// The action history window while its data keeps changing: pages and kinds that arrive after the
// batches caught up, removals during the fill, refreshes while an action waits for its reply,
// names that arrive under a search, a remove-all while the window is closed. Driven through the
// messages the fetch posts, the scripted sender, and real keys and clicks.
#include "controls/zrunbutton.h"
#include "forms/suspectsform/suspectsform.h"
#include "support/historyconsole.h"
#include "support/historyfixture.h"

#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <set>

using namespace history;

namespace {

// Payload name the scripted sender records on action requests; removeAllWithTheHistoryClosed takes
// the last request carrying it as the remove-all it answers.
const std::u16string kActions = u"class CMsgModBlaActions *";
// Payload name of the name lookups; namesReachRowsASearchHid answers every request carrying it
// that is still unanswered.
const std::u16string kGetInfo = u"class CMsgModAvIemGetInfo *";
// Background the tests expect only on rows whose entry carries the flag 0x80, as the removal and
// undo tests check.
const QColor kGreen(0xC7, 0xE3, 0x9A);

// Builds the entry for number n so that each field traces back to n. informationId 1000 + n is the
// link target the removal test looks for. The location ends in item<n>.exe. actionTime grows by
// 10,000,000 per n, so a later n always sorts as newer. The first argument to Element wraps into
// 1..200, e.g. n = 250 gives 51.
ST_BLELEMENT Entry(int n, std::uint32_t flags = 0) {
    ST_BLELEMENT e = Element(n % 200 + 1, 100, flags);
    e.identifier = Id(n);
    e.informationId = 1000 + static_cast<std::uint32_t>(n);
    e.location = u"C:\\Users\\ana\\item" + QString::number(n).toStdU16String() + u".exe";
    e.actionTime = 133'000'000'000'000'000ULL + static_cast<std::uint64_t>(n) * 10'000'000ULL;
    return e;
}

// Numbers run from first through first + count - 1, e.g. Entries(11, 50) builds 11 to 60.
std::vector<ST_BLELEMENT> Entries(int first, int count, std::uint32_t flags = 0) {
    std::vector<ST_BLELEMENT> out;
    for (int n = first; n < first + count; ++n)
        out.push_back(Entry(n, flags));
    return out;
}

// Every detection name known, so that every row gets its link at once.
void KnowAllNames(Window& h) {
    // Ids 500 to 720 inclusive are filled in the window's name map before the entries load, so the
    // tests that call this expect no row to wait for a lookup (Image(r) == -1).
    for (std::uint32_t id = 500; id <= 720; ++id)
        h.names()[id].name = u"Trj/Name" + QString::number(id).toStdU16String();
}

// Grid rows count from 1 because row 0 is the header, so grid row r reads model row r - 1.
QColor Colour(Window& h, int row) {
    return h.grid()->model()->index(row - 1, 0).data(Qt::BackgroundRole).value<QBrush>().color();
}

// Inclusive at both ends and skipping the keys in without, e.g. Range(1, 100, {5}) lists 99 keys.
QList<int> Range(int first, int last, std::set<int> without = {}) {
    QList<int> keys;
    for (int k = first; k <= last; ++k)
        if (!without.count(k))
            keys << k;
    return keys;
}

// One batch of the fill, of forty entries, as the fill timer would run it.
void Tick(Window& h) {
    // With a zero budget the tick stops after a single batch, so each call adds forty rows;
    // rowsFilledOnScreenAreRepainted expects the second call to cover grid rows 41 to 80.
    h.w->SetFillBudgetMs(0);
    h.Tick();
}

void TickToEnd(Window& h) {
    h.RunFill();
}

// More entries reach the store, as a later page or kind brings them.
void Arrive(Window& h, const std::vector<ST_BLELEMENT>& entries) {
    // The store grows first and the fill messages are posted after it, in the order the fetch
    // posts them; Pump(2) then lets them be handled before the caller runs the fill.
    h.store()->AppendPage(entries);
    h.Post(h.messages().WM_FILLDATA);
    h.Post(h.messages().WM_ENDFILLDATA);
    h.f.Pump(2);
}

} // namespace

// Each slot builds its own Window or Console, so no state passes from one test to the next.
class TestHistoryLive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entriesAfterTheBatchesCaughtUpAreShown();
    void kindsAnsweredAfterTheFirstBatchesAreShown();
    void removalDuringTheFillKeepsEveryOtherRowItsOwn();
    void refreshWhileAnActionWaits_data();
    void refreshWhileAnActionWaits();
    void namesReachRowsASearchHid();
    void removeAllWithTheHistoryClosed();
    void laterEntriesAreSearched();
    void queryTypedWhileTheListIsEmpty();
    void successfulUndoWhoseRefetchFails();
    void searchSaysNoMatchOnlyOnceEverythingWasSearched();
    void rowsAddedLaterTakeTheirPlaceInTheSort();
    void stillLoadingUntilTheFillEnds();
    void rowsFilledOnScreenAreRepainted();
    void locationsAreShownAsText_data();
    void locationsAreShownAsText();
    void failedFetchIsNotAnEmptyHistory();
    void sortIsKeptAcrossARefresh();
    void windowKeepsTheSizeItsLayoutNeeds();
};

// The first fill runs to its end before more entries arrive, so the window must resume a fill it
// had already finished.
void TestHistoryLive::entriesAfterTheBatchesCaughtUpAreShown() {
    Window h;
    KnowAllNames(h);
    h.Load(Entries(1, 10));
    TickToEnd(h);
    QCOMPARE(h.Keys(), Range(1, 10));
    // A later page: the batches had caught up with the store.
    Arrive(h, Entries(11, 50));
    TickToEnd(h);
    QCOMPARE(h.Keys(), Range(1, 60));
    for (int r = 1; r < h.grid()->RowCount(); ++r)
        QVERIFY2(!h.Text(1, r).isEmpty(), qPrintable(QString::number(r)));
    // Sixty entries plus the header row.
    QCOMPARE(h.grid()->RowCount(), 61);
}

void TestHistoryLive::kindsAnsweredAfterTheFirstBatchesAreShown() {
    Console c;
    // Three groups of thirty: no flags, flag 0x80 and flag 0x04; all ninety must be listed in the
    // end.
    for (int n = 1; n <= 30; ++n)
        c.service.elements.push_back(WireEntry(n));
    for (int n = 31; n <= 60; ++n)
        c.service.elements.push_back(WireEntry(n, 0x80));
    for (int n = 61; n <= 90; ++n)
        c.service.elements.push_back(WireEntry(n, 0x04));
    c.AnswerLists();
    c.OpenHistory();
    c.FillToEnd();
    // Kinds 5 and 8 come late, after the blocked ones were shown.
    c.AnswerLists();
    c.FillToEnd();
    QCOMPARE(c.Locations(), Range(1, 90));
}

void TestHistoryLive::removalDuringTheFillKeepsEveryOtherRowItsOwn() {
    Window h;
    KnowAllNames(h);
    std::vector<ST_BLELEMENT> entries = Entries(1, 100);
    // Index 41 holds the entry for number 42, since Entries starts at 1; it is the one row
    // expected green.
    entries[41].flags = 0x80; // key 42
    h.Load(entries);
    // Only one batch is taken, so key 5 goes while entries past the first forty are still to come.
    Tick(h);
    // Removed by the suspects window (or the service) while the fill goes on.
    QVERIFY(h.store()->Remove(5));
    h.Post(h.messages().WM_REMOVEHISTORYITEM, 5);
    h.f.Pump(2);
    TickToEnd(h);
    QCOMPARE(h.Keys(), Range(1, 100, {5}));
    // If the removal shifted rows against their entries, a row would show a neighbour's colour,
    // link, picture or location; each check ties the row back to its own key.
    for (int r = 1; r < h.grid()->RowCount(); ++r) {
        const int key = h.w->KeyOfGridRow(r);
        QCOMPARE(Colour(h, r) == kGreen, key == 42);
        // The link target is the informationId Entry gives, 1000 + key.
        QVERIFY2(h.Markup(0, r).contains(QStringLiteral("href=\"%1\"").arg(1000 + key)),
                 qPrintable(h.Markup(0, r)));
        // -1 means no pending picture: KnowAllNames gave every row its name.
        QCOMPARE(h.Image(r), -1);
        QVERIFY(h.Text(1, r).endsWith(QStringLiteral("item%1.exe").arg(key)));
    }
}

// Redo is tried on an entry carrying 0x80, the flag under which successfulUndoWhoseRefetchFails
// finds the redo button shown.
void TestHistoryLive::refreshWhileAnActionWaits_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("flags");
    QTest::newRow("undo") << "btnUndoAction" << 0;
    QTest::newRow("redo") << "btnRedoAction" << 0x80;
    QTest::newRow("remove") << "btnRemoveAction" << 0;
}

void TestHistoryLive::refreshWhileAnActionWaits() {
    QFETCH(QString, button);
    QFETCH(int, flags);
    Console c;
    for (int n = 1; n <= 5; ++n)
        c.service.elements.push_back(WireEntry(n, n == 3 ? static_cast<std::uint32_t>(flags) : 0));
    c.AnswerLists();
    c.OpenHistory();
    c.AnswerLists();
    c.FillToEnd();
    const int row = c.RowOfLocation(3);
    QVERIFY(row >= 1);
    c.ClickRow(row);
    QTest::mouseClick(c.child<TZRUNButton>(qPrintable(button)), Qt::LeftButton);
    // The click sent exactly one request, and it stays unanswered while the refresh runs.
    QCOMPARE(c.OpenActions().size(), std::size_t(1));
    // A refresh before the reply: F5, or another console's change.
    c.Refresh();
    c.AnswerLists();
    c.FillToEnd();
    // Undo and redo keep the grid disabled across the refresh until their reply comes; remove does
    // not.
    const bool waits = button != QLatin1String("btnRemoveAction");
    QCOMPARE(!c.grid()->isEnabled(), waits);
    // The item is still busy: no second request goes out for it.
    const int again = c.RowOfLocation(3);
    QVERIFY(again >= 1);
    // Enabled by hand so the click can select the row again; this part checks requests, not the
    // disabled grid.
    c.grid()->setEnabled(true);
    c.ClickRow(again);
    // The case's button may be hidden for the row in its current state, so it is clicked only when
    // shown; the remove handler is then called directly in every case.
    if (auto* b = c.child<TZRUNButton>(qPrintable(button)); b && b->isVisible())
        b->click();
    c.history()->btnRemoveActionClick();
    c.f.Pump();
    // Still the one request from before: neither attempt sent another for the busy item.
    QCOMPARE(c.OpenActions().size(), std::size_t(1));
    // The reply still reaches its item, and a removal that succeeded is no failure.
    const std::size_t action = c.OpenActions().front();
    // Before the reply arrives, the service is brought to the state the action leaves it in: the
    // entry is dropped for remove, and flag 0x80 is toggled for undo and redo.
    if (button == QLatin1String("btnRemoveAction"))
        c.service.Drop(Id(3));
    else if (auto* e = c.service.Find(Id(3)))
        e->flags ^= 0x80;
    QVERIFY(c.f.sender.Reply(action, wire::StatusReply(0)));
    c.f.Pump();
    c.AnswerLists();
    c.FillToEnd();
    // No failure was reported for a reply of status 0.
    QCOMPARE(c.f.reports, 0);
    QVERIFY(c.grid()->isEnabled());
    if (button == QLatin1String("btnRemoveAction"))
        QCOMPARE(c.RowOfLocation(3), -1);
}

void TestHistoryLive::namesReachRowsASearchHid() {
    Window h;
    // No names are known here, so every row starts with a pending picture (Image >= 0).
    h.LoadAll(Entries(1, 6));
    for (int r = 1; r <= 6; ++r)
        QVERIFY(h.Image(r) >= 0);
    // Of the six locations only item1.exe holds the query.
    h.Type(QStringLiteral("item1.exe"));
    QCOMPARE(h.Keys(), QList<int>{1});
    // Every name arrives while the search hides five rows; then polling ends.
    std::vector<std::pair<std::uint32_t, std::u16string>> names;
    // The reply names ids 502 to 507, which the test expects to cover the six rows.
    for (std::uint32_t id = 502; id <= 507; ++id)
        names.push_back({id, u"W32/Late" + QString::number(id).toStdU16String()});
    for (std::size_t i = 0; i < h.f.sender.Count(); ++i)
        if (h.f.sender.At(i).request.payloadName == kGetInfo && !h.f.sender.At(i).answered)
            h.f.sender.Reply(i, wire::DetectionInfoReply(0, names));
    h.f.Pump();
    // Called directly, so the window handles the names without waiting for its timer.
    h.w->TimerDetectionIDTimer();
    h.f.Pump();
    // Once they show again, the five rows the search hid must have taken their names too.
    h.ClearSearch();
    QCOMPARE(h.Keys(), Range(1, 6));
    for (int r = 1; r <= 6; ++r) {
        QCOMPARE(h.Image(r), -1);
        QVERIFY2(h.Text(0, r).contains(QLatin1String("W32/Late")), qPrintable(h.Text(0, r)));
    }
}

void TestHistoryLive::removeAllWithTheHistoryClosed() {
    Console c;
    // Four plain entries and one with 0x80; only the last is expected to survive the remove-all.
    for (int n = 1; n <= 4; ++n)
        c.service.elements.push_back(WireEntry(n));
    c.service.elements.push_back(WireEntry(5, 0x80));
    c.AnswerLists();
    c.OpenHistory();
    c.AnswerLists();
    c.FillToEnd();
    // The history is closed before the remove-all, so the window must pick up the result when it
    // opens again.
    c.history()->btnCloseClick();
    c.f.Pump();
    // The support key: left Ctrl + left Shift + D in the suspects window.
    c.f.window()->RemoveAllItems();
    c.f.Pump();
    // The last action request recorded is taken as the remove-all; if none was recorded, the index
    // stays 0.
    std::size_t removeAll = 0;
    for (std::size_t i = 0; i < c.f.sender.Count(); ++i)
        if (c.f.sender.At(i).request.payloadName == kActions)
            removeAll = i;
    // The service drops entries 1 to 4 before the reply, so the refetch lists entry 5 alone.
    for (int n = 1; n <= 4; ++n)
        c.service.Drop(Id(n));
    QVERIFY(c.f.sender.Reply(removeAll, wire::StatusReply(0)));
    c.f.Pump();
    c.OpenHistory();
    c.AnswerLists();
    c.FillToEnd();
    QCOMPARE(c.Locations(), QList<int>{5});
}

void TestHistoryLive::laterEntriesAreSearched() {
    Window h;
    KnowAllNames(h);
    h.Load(Entries(1, 10));
    TickToEnd(h);
    // The trailing dot limits the match to item15.exe; none of entries 1 to 10 holds it, so the
    // empty notice shows.
    h.Type(QStringLiteral("item15."));
    QVERIFY(h.Keys().isEmpty());
    QVERIFY(h.EmptyShown());
    // Another page, or another kind, brings a match.
    Arrive(h, Entries(11, 10));
    TickToEnd(h);
    QCOMPARE(h.Keys(), QList<int>{15});
    QVERIFY(!h.EmptyShown());
}

void TestHistoryLive::queryTypedWhileTheListIsEmpty() {
    Window h;
    // The search is typed into an empty list; the text must survive the reload and filter the five
    // entries down to key 2.
    h.LoadAll({});
    h.Type(QStringLiteral("item2."));
    h.LoadAll(Entries(1, 5));
    QCOMPARE(h.search()->text(), QStringLiteral("item2."));
    QCOMPARE(h.Keys(), QList<int>{2});
}

void TestHistoryLive::successfulUndoWhoseRefetchFails() {
    Console c;
    for (int n = 1; n <= 3; ++n)
        c.service.elements.push_back(WireEntry(n));
    c.AnswerLists();
    c.OpenHistory();
    c.AnswerLists();
    c.FillToEnd();
    const int row = c.RowOfLocation(2);
    c.ClickRow(row);
    QTest::mouseClick(c.child<TZRUNButton>("btnUndoAction"), Qt::LeftButton);
    QCOMPARE(c.OpenActions().size(), std::size_t(1));
    // The service takes the undo's effect before the reply, and failLists makes the refetch that
    // follows the reply fail.
    c.service.Find(Id(2))->flags |= 0x80;
    c.service.failLists = -1100; // the refetch fails
    QVERIFY(c.f.sender.Reply(c.OpenActions().front(), wire::StatusReply(0)));
    c.f.Pump();
    c.AnswerLists();
    c.FillToEnd();
    // The row shows what the service did, and its button acts.
    const int after = c.RowOfLocation(2);
    QVERIFY(after >= 1);
    c.ClickRow(after);
    auto* redo = c.child<TZRUNButton>("btnRedoAction");
    QVERIFY(redo->isVisible());
    QCOMPARE(c.grid()->model()->index(after - 1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), kGreen);
    redo->click();
    c.f.Pump();
    // One open request again, this time the redo's.
    QCOMPARE(c.OpenActions().size(), std::size_t(1));
}

void TestHistoryLive::searchSaysNoMatchOnlyOnceEverythingWasSearched() {
    Window h;
    KnowAllNames(h);
    h.Load(Entries(1, 200));
    // One batch leaves entries past the first forty untaken, so key 190 is not yet in the window
    // when the query is typed.
    Tick(h);
    QVERIFY(h.w->FillInProgress());
    h.Type(QStringLiteral("item190."));
    // While the fill still runs, the notice is either hidden or says something other than the
    // empty-history text.
    QVERIFY(!h.child<QLabel>("lblEmptyText")->isVisible() ||
            h.child<QLabel>("lblEmptyText")->text() != QStringLiteral("No hay acciones"));
    TickToEnd(h);
    QCOMPARE(h.Keys(), QList<int>{190});
    QVERIFY(!h.EmptyShown());
}

void TestHistoryLive::rowsAddedLaterTakeTheirPlaceInTheSort() {
    Window h;
    KnowAllNames(h);
    h.Load(Entries(1, 200));
    Tick(h);
    // The header is clicked after the first batch, so the 160 entries taken later must be placed
    // by the sort rather than appended. Time grows with n, so newest first runs from 200 down to
    // 1.
    h.ClickHeader(2); // time, newest first
    TickToEnd(h);
    QCOMPARE(h.Keys(), [] {
        QList<int> keys = Range(1, 200);
        std::reverse(keys.begin(), keys.end());
        return keys;
    }());
    // A row without its entry offers no action.
    for (int r = 1; r < h.grid()->RowCount(); ++r)
        QVERIFY(h.w->KeyOfGridRow(r) != -1);
}

void TestHistoryLive::stillLoadingUntilTheFillEnds() {
    Window h;
    h.Load(Entries(1, 200));
    Tick(h);
    QVERIFY(h.w->FillInProgress());
    auto* loading = h.child<QWidget>("lblLoading");
    QVERIFY(loading);
    QVERIFY(loading->isVisible());
    TickToEnd(h);
    QVERIFY(!loading->isVisible());
}

void TestHistoryLive::rowsFilledOnScreenAreRepainted() {
    Window h;
    h.Load(Entries(1, 100));
    Tick(h);
    // grab paints the window once, so the first forty rows are on screen before the second batch.
    h.w->grab();
    QAbstractItemModel* model = h.grid()->model();
    std::set<int> covered;
    // Both signals report model rows; adding 1 turns them into grid rows.
    QObject::connect(model, &QAbstractItemModel::dataChanged, h.w,
                     [&](const QModelIndex& a, const QModelIndex& b) {
                         for (int r = a.row(); r <= b.row(); ++r)
                             covered.insert(r + 1);
                     });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, h.w, [&](const QModelIndex&, int a, int b) {
        for (int r = a; r <= b; ++r)
            covered.insert(r + 1);
    });
    Tick(h);
    // Each of the second batch's rows, 41 to 80, must be reported as changed or inserted, or the
    // painted view would not update them.
    for (int r = 41; r <= 80; ++r)
        QVERIFY2(covered.count(r), qPrintable(QString::number(r)));
}

void TestHistoryLive::locationsAreShownAsText_data() {
    QTest::addColumn<QString>("location");
    // A right-to-left override, an HTML entity and an HTML tag; each would change what is painted
    // if read as markup.
    QTest::newRow("reordering mark") << QString::fromUtf16(u"C:\\factura\u202Efdp.exe");
    QTest::newRow("entity") << "C:\\a&amp;b.exe";
    QTest::newRow("tag") << "C:\\<b>x</b>.exe";
}

void TestHistoryLive::locationsAreShownAsText() {
    QFETCH(QString, location);
    Window h;
    ST_BLELEMENT e = Entry(1);
    e.location = location.toStdU16String();
    h.LoadAll({e});
    QString shown = location;
    // The expected text shows the override as the visible text <U+202E> instead of the character
    // itself.
    shown.replace(QChar(0x202E), QStringLiteral("<U+202E>"));
    // What is painted is the text itself: no markup, no entities.
    QCOMPARE(h.Markup(1, 1), shown);
    // Column 1 is not flagged to the grid as markup.
    QCOMPARE(h.grid()->model()->index(0, 1).data(TAdvGridModel::MarkupRole).toBool(), false);
}

void TestHistoryLive::failedFetchIsNotAnEmptyHistory() {
    Console c;
    // Every list fetch fails.
    c.service.failLists = -1100;
    c.OpenHistory();
    auto* label = c.child<QLabel>("lblEmptyText");
    // Still waiting: nothing said yet.
    QVERIFY(!label->isVisible() || label->text() != QStringLiteral("No hay acciones"));
    c.AnswerLists();
    c.FillToEnd();
    QVERIFY(label->isVisible());
    // A fetch that failed shows its own text, not the empty-history one.
    QVERIFY2(label->text().startsWith(QStringLiteral("No se ha podido")), qPrintable(label->text()));
}

void TestHistoryLive::sortIsKeptAcrossARefresh() {
    Window h;
    KnowAllNames(h);
    h.LoadAll(Entries(1, 5));
    // One click on the location column gives descending order here, so item5 comes first.
    h.ClickHeader(1); // location, descending
    QCOMPARE(h.Keys(), (QList<int>{5, 4, 3, 2, 1}));
    // A reload with a sixth entry must keep the column and put key 6 at the top, since item6 sorts
    // after item5 as text.
    h.LoadAll(Entries(1, 6));
    QCOMPARE(h.grid()->SortColumn(), 1);
    QCOMPARE(h.Keys(), (QList<int>{6, 5, 4, 3, 2, 1}));
}

void TestHistoryLive::windowKeepsTheSizeItsLayoutNeeds() {
    Window h;
    // The requested size is well below what the layout needs.
    h.w->resize(94, 233);
    const QWidget* search = h.search();
    const QWidget* title = h.child<QWidget>("LabelCaption");
    // The window must still reach the right edge of the search box and leave the caption room for
    // its whole text.
    QVERIFY(h.w->width() >= search->mapTo(h.w, QPoint(search->width(), 0)).x());
    QVERIFY(title->width() >=
            title->fontMetrics().horizontalAdvance(QStringLiteral("Historial de acciones")));
    // It must also be tall enough for the grid's top plus the three fixed heights the test adds.
    QVERIFY(h.w->height() >= h.child<QWidget>("pnlGrid")->y() + 25 + 20 + 19);
}

QTEST_MAIN(TestHistoryLive)
#include "tst_historylive.moc"
