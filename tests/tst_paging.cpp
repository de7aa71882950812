// The controller's list paging against a scripted service.
#include "comm/store/blaitemex.h"
#include "forms/historysuspectsform/historysuspectsform.h"
#include "forms/suspectsform/suspectsform.h"
#include "module/suspects.h"
#include "support/controllerfixture.h"

#include <QTest>

namespace {

constexpr std::uint32_t kPid = 0; // not compared
const std::u16string kListName = u"class CMsgModBlaGetList *";

// One scripted list reply: how many elements it carries, the next position it reports (-1 for the
// end), and the list handle.
struct Page {
    int count;
    std::int32_t next;
    std::uint32_t handle;
};

// Answers list requests with the given pages in order, then with empty last pages.
ScriptedSender::ReplyFor PagesInOrder(std::vector<Page> pages, int firstNumber = 1) {
    // The state holds the index of the next page and the number of the next element. It sits
    // behind a shared_ptr, so every copy of the returned function advances the same counters. For
    // {3,..},{2,..}, the first page's elements are numbered from 1 and the second's from 4.
    auto state = std::make_shared<std::pair<std::size_t, int>>(0, firstNumber);
    return [pages, state](const wire::Request& r) -> std::optional<wire::Bytes> {
        if (r.payloadName != u"class CMsgModBlaGetList *")
            return wire::StatusReply(0);
        // Body field 3 is the position, and -1 is a cancel, which gets a bare status.
        if (r.BodyI32(3) == -1)
            return wire::StatusReply(0); // cancel
        // After the scripted pages, every list request gets an empty page with handle 0 and next
        // position -1.
        if (state->first >= pages.size())
            return wire::ListReply(0, 0, {}, -1);
        const Page p = pages[state->first++];
        const auto elements = SampleElements(p.count, state->second);
        state->second += p.count;
        return wire::ListReply(0, p.handle, elements, p.next);
    };
}

// The sender's index of the n-th list request: the history asks for names in between.
std::size_t ListRequestIndex(const ControllerFixture& f, std::size_t n) {
    // n counts down, so this returns the index of the n-th list request counting from 0, or
    // Count() when there is none. With the requests [list, names, list] and n = 1, the result is
    // 2.
    for (std::size_t i = 0; i < f.sender.Count(); ++i)
        if (f.sender.At(i).request.payloadName == u"class CMsgModBlaGetList *" && n-- == 0)
            return i;
    return f.sender.Count();
}

std::vector<std::uint32_t> KeysOf(CBlaItemEx& store) {
    // The store's keys in entry order.
    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < store.Count(); ++i)
        keys.push_back(store.EntryAt(i)->key);
    return keys;
}

} // namespace

class TestPaging : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void severalPagesThenTheEnd();
    void keysRestartAfterANewFetch();
    void startFetchTwiceBeforeTheFirstReplyDoesNothing();
    void failureSteps_data();
    void failureSteps();
    void missingReplyLeavesRefreshWorking();
    void noSenderFailsTheFetch();
    void cancelSendsNothingWithoutALiveEnumeration();
    void cancelledEnumerationNeverReachesTheStore();
    void followUpKindsWhenHistoryBecameVisible();
    void noFollowUpWhenHistoryWasVisibleAtTheStart();
    void pagesFromServiceThreadsArriveOnce();
    void pageThatDoesNotMoveEndsTheFetch_data();
    void pageThatDoesNotMoveEndsTheFetch();
};

void TestPaging::severalPagesThenTheEnd() {
    ControllerFixture f;
    f.sender.delivery = ScriptedSender::Delivery::Inline;
    // {3, 3, 77} means three elements, next position 3 and handle 77. So the fetch asks at
    // positions 0, 3 and 5 and stops at -1.
    f.sender.reply = PagesInOrder({{3, 3, 77}, {2, 5, 77}, {1, -1, 77}});
    f.controller().StartFetch();
    f.Pump();
    const auto requests = f.ListRequests();
    QCOMPARE(requests.size(), std::size_t(3));
    // process id, kind, list handle, position
    QCOMPARE(requests[0].BodyI32(1), 6);
    QCOMPARE(requests[0].BodyU32(2), 0u);
    QCOMPARE(requests[0].BodyI32(3), 0);
    // Each later request carries the handle from the first reply and the position that the
    // previous reply reported.
    QCOMPARE(requests[1].BodyU32(2), 77u);
    QCOMPARE(requests[1].BodyI32(3), 3);
    QCOMPARE(requests[2].BodyI32(3), 5);
    QCOMPARE(requests[0].moduleId, 0x400c000u);
    QCOMPARE(requests[0].header, 1000ull);
    QCOMPARE(f.controller().ItemStore()->Count(), std::size_t(6));
    // The store numbers its entries 1 to 6 across the three pages.
    QCOMPARE(KeysOf(*f.controller().ItemStore()), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    QCOMPARE(f.controller().NextPosition(), -1);
    QCOMPARE(f.controller().ListHandle(), 77);
    Q_UNUSED(kPid);
}

void TestPaging::keysRestartAfterANewFetch() {
    ControllerFixture f;
    f.sender.delivery = ScriptedSender::Delivery::Inline;
    // The first fetch takes two pages (2 + 2 = 4 entries). The second fetch gets the third page
    // only, numbered from 5 by PagesInOrder.
    f.sender.reply = PagesInOrder({{2, 2, 5}, {2, -1, 5}, {3, -1, 6}});
    f.controller().StartFetch();
    f.Pump();
    QCOMPARE(KeysOf(*f.controller().ItemStore()), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    f.controller().StartFetch();
    f.Pump();
    // The keys start again at 1 for the new fetch, and the four older entries are gone.
    QCOMPARE(KeysOf(*f.controller().ItemStore()), (std::vector<std::uint32_t>{1, 2, 3}));
}

void TestPaging::startFetchTwiceBeforeTheFirstReplyDoesNothing() {
    ControllerFixture f;
    f.controller().StartFetch();
    f.Pump();
    // The first request is unanswered, so this second StartFetch sends nothing.
    f.controller().StartFetch();
    f.Pump();
    QCOMPARE(f.ListRequests().size(), std::size_t(1));
    // Request 0 is answered with one element and next position -1, which ends the fetch. After
    // that, StartFetch sends again.
    QVERIFY(f.sender.Reply(0, wire::ListReply(0, 9, SampleElements(1), -1)));
    f.Pump();
    QCOMPARE(f.controller().ItemStore()->Count(), std::size_t(1));
    f.controller().StartFetch();
    f.Pump();
    QCOMPARE(f.ListRequests().size(), std::size_t(2));
}

void TestPaging::failureSteps_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("send refused by the sender") << 0;
    QTest::newRow("no reply") << 1;
    QTest::newRow("result code not zero") << 2;
    QTest::newRow("payload of another class") << 3;
    QTest::newRow("page cut short") << 4;
    QTest::newRow("bytes that are no envelope") << 5;
}

void TestPaging::failureSteps() {
    QFETCH(int, how);
    ControllerFixture f;
    // A good first page, so that the failing one has a live enumeration to cancel.
    f.sender.delivery = ScriptedSender::Delivery::Manual;
    f.controller().StartFetch();
    f.Pump();
    // The first page, with handle 31, two elements and next position 2, sends the request for the
    // second page.
    QVERIFY(f.sender.Reply(0, wire::ListReply(0, 31, SampleElements(2), 2)));
    f.Pump();
    QCOMPARE(f.ListRequests().size(), std::size_t(2));
    // The second page's request is the last one sent.
    const std::size_t second = f.sender.Count() - 1;
    if (how == 0) {
        // Refuse the next page: restart is the way to get a fresh request through. The
        // cancel still goes through, or nothing could show that it was made.
        f.sender.status = [](const wire::Request& r) { return r.BodyI32(3) == -1 ? 0u : 0x80004005u; };
    }
    switch (how) {
    case 0:
        break;
    case 1:
        QVERIFY(f.sender.NoReply(second));
        break;
    case 2:
        // The page itself is well formed, but the result code in the reply is -5.
        QVERIFY(f.sender.Reply(second, wire::ListReply(-5, 31, SampleElements(2, 3), 4)));
        break;
    case 3:
        QVERIFY(f.sender.Reply(second, wire::DetectionInfoReply(0, {{1, u"W32/Test"}})));
        break;
    case 4: {
        // The envelope is whole; the page inside it ends in the middle of an element.
        auto payload = wire::ListPayload(SampleElements(2, 3), 4, 31);
        // Cutting 30 bytes off ends the second page in the middle of an element.
        payload.resize(payload.size() - 30);
        QVERIFY(f.sender.Reply(second, wire::Envelope(0x400c000, 0, payload)));
        break;
    }
    case 5:
        // Five bytes that the controller cannot read as an envelope.
        QVERIFY(f.sender.Reply(second, wire::Bytes{1, 2, 3, 4, 5}));
        break;
    }
    if (how == 0) {
        // The refused request is the restart's first page.
        f.controller().StartFetch();
    }
    f.Pump();
    // Every way of failing ends in the same state: handle -1000 and next position 0.
    QCOMPARE(f.controller().ListHandle(), -1000);
    QCOMPARE(f.controller().NextPosition(), 0);
    // Items received before the failure stay.
    if (how != 0)
        QCOMPARE(f.controller().ItemStore()->Count(), std::size_t(2));
    // The enumeration was cancelled at the service (kind 0, its handle, position -1), by a
    // request the sender took.
    bool cancelled = false;
    for (const auto& sent : f.sender.OfKind(u"class CMsgModBlaGetList *")) {
        const wire::Request& r = sent.request;
        // A cancel counts only if the sender accepted it (status 0) and it asked for kind 0,
        // handle 31 and position -1.
        cancelled =
            cancelled || (sent.status == 0 && r.BodyI32(3) == -1 && r.BodyU32(2) == 31u && r.BodyI32(1) == 0);
    }
    QVERIFY(cancelled);
    // And a refresh starts a new fetch.
    f.sender.status = {};
    const std::size_t before = f.ListRequests().size();
    f.controller().StartFetch();
    f.Pump();
    QVERIFY(f.ListRequests().size() > before);
}

void TestPaging::missingReplyLeavesRefreshWorking() {
    ControllerFixture f;
    f.controller().StartFetch();
    f.Pump();
    // With no reply to the only request, the fetch fails. Unlike the unanswered request in
    // startFetchTwiceBeforeTheFirstReplyDoesNothing, this does not block the next StartFetch.
    QVERIFY(f.sender.NoReply(0));
    f.Pump();
    QCOMPARE(f.controller().ListHandle(), -1000);
    f.controller().StartFetch();
    f.Pump();
    QCOMPARE(f.ListRequests().size(), std::size_t(2));
}

void TestPaging::noSenderFailsTheFetch() {
    // The fixture is built without a sender. The fetch fails at once and no request is recorded.
    ControllerFixture f(false);
    f.controller().StartFetch();
    f.Pump();
    QCOMPARE(f.controller().ListHandle(), -1000);
    QCOMPARE(f.controller().NextPosition(), 0);
    QCOMPARE(f.sender.Count(), std::size_t(0));
}

void TestPaging::cancelSendsNothingWithoutALiveEnumeration() {
    ControllerFixture f;
    // Handle 0: the first page has not come.
    f.controller().StartFetch();
    f.Pump();
    // Handle 0 means there is nothing at the service to cancel, so the count stays at the one list
    // request.
    f.controller().CancelFetch();
    QCOMPARE(f.sender.Count(), std::size_t(1));
    // Handle -1000: the fetch failed.
    QVERIFY(f.sender.NoReply(0));
    f.Pump();
    QCOMPARE(f.controller().ListHandle(), -1000);
    const std::size_t before = f.sender.Count();
    f.controller().CancelFetch();
    QCOMPARE(f.sender.Count(), before);
}

void TestPaging::cancelledEnumerationNeverReachesTheStore() {
    ControllerFixture f;
    f.controller().StartFetch();
    f.Pump();
    // The first page has handle 10, three elements and next position 3, so the request for the
    // second page goes out.
    QVERIFY(f.sender.Reply(0, wire::ListReply(0, 10, SampleElements(3, 1), 3)));
    f.Pump();
    QCOMPARE(f.sender.Count(), std::size_t(2)); // the second page is on its way
    // Restart while it is: the old enumeration is cancelled and a new one begins.
    f.controller().StartFetch();
    f.Pump();
    const auto requests = f.ListRequests();
    // The requests are: the first page, the second page, the cancel of handle 10, and the new
    // fetch's first page.
    QCOMPARE(requests.size(), std::size_t(4));
    QCOMPARE(requests[2].BodyI32(3), -1); // cancel of handle 10
    QCOMPARE(requests[2].BodyU32(2), 10u);
    QCOMPARE(requests[3].BodyU32(2), 0u); // first page of the new fetch
    QCOMPARE(requests[3].BodyI32(3), 0);
    // The cancel is confirmed before the stale page turns up: still dropped.
    QVERIFY(f.sender.Reply(2, wire::StatusReply(0)));
    f.Pump();
    QVERIFY(!f.controller().CancelPending());
    QVERIFY(f.sender.Reply(1, wire::ListReply(0, 10, SampleElements(2, 100), -1)));
    f.Pump();
    // The new fetch's first page.
    QVERIFY(f.sender.Reply(3, wire::ListReply(0, 11, SampleElements(2, 200), -1)));
    f.Pump();
    auto& store = *f.controller().ItemStore();
    QCOMPARE(store.Count(), std::size_t(2));
    QCOMPARE(KeysOf(store), (std::vector<std::uint32_t>{1, 2}));
    QCOMPARE(store.EntryAt(0)->element.informationId, 1200u);
    QCOMPARE(f.controller().ListHandle(), 11);
}

void TestPaging::followUpKindsWhenHistoryBecameVisible() {
    ControllerFixture f;
    f.controller().StartFetch();
    f.Pump();
    // Kind 6 is asked for while the history window is not shown.
    QCOMPARE(f.ListRequests().at(0).BodyI32(1), 6);
    // The history window opens while the kind 6 fetch runs.
    auto* history = new THistorySuspectsForm(f.window(), &f.controller());
    f.controller().SetHistoryWindow(history);
    history->show();
    QVERIFY(f.sender.Reply(0, wire::ListReply(0, 3, SampleElements(2), -1)));
    f.Pump();
    auto requests = f.ListRequests();
    QCOMPARE(requests.size(), std::size_t(2));
    // Once kind 6 ends, the controller follows with kind 5 from the start: position 0, handle 0.
    QCOMPARE(requests[1].BodyI32(1), 5);
    QCOMPARE(requests[1].BodyI32(3), 0);
    QCOMPARE(requests[1].BodyU32(2), 0u);
    // The history window asks for names between list requests, so the list requests' indexes come
    // from ListRequestIndex.
    QVERIFY(f.sender.Reply(ListRequestIndex(f, 1), wire::ListReply(0, 4, SampleElements(1, 50), -1)));
    f.Pump();
    requests = f.ListRequests();
    QCOMPARE(requests.size(), std::size_t(3));
    QCOMPARE(requests[2].BodyI32(1), 8);
    QVERIFY(f.sender.Reply(ListRequestIndex(f, 2), wire::ListReply(0, 5, SampleElements(1, 60), -1)));
    f.Pump();
    QCOMPARE(f.ListRequests().size(), std::size_t(3));
    // The kinds are combined with bitwise OR: 6 | 5 is 7, and 7 | 8 is 15.
    QCOMPARE(f.controller().KindsRequested(), 6 | 5 | 8);
    // Kinds add to the store of the same fetch.
    QCOMPARE(f.controller().ItemStore()->Count(), std::size_t(4));
}

void TestPaging::noFollowUpWhenHistoryWasVisibleAtTheStart() {
    ControllerFixture f;
    auto* history = new THistorySuspectsForm(f.window(), &f.controller());
    f.controller().SetHistoryWindow(history);
    history->show();
    f.controller().StartFetch();
    f.Pump();
    // With the history window shown before the fetch starts, the first request asks for kind 0,
    // and its end brings no follow-up request.
    QCOMPARE(f.ListRequests().at(0).BodyI32(1), 0);
    QVERIFY(f.sender.Reply(0, wire::ListReply(0, 3, SampleElements(2), -1)));
    f.Pump();
    QCOMPARE(f.ListRequests().size(), std::size_t(1));
}

void TestPaging::pagesFromServiceThreadsArriveOnce() {
    ControllerFixture f;
    // In Thread delivery, replies come from other threads.
    f.sender.delivery = ScriptedSender::Delivery::Thread;
    std::vector<Page> pages;
    for (int i = 0; i < 40; ++i)
        pages.push_back({25, (i + 1) * 25, 90});
    pages.push_back({7, -1, 90});
    f.sender.reply = PagesInOrder(pages);
    f.controller().StartFetch();
    // The comma expression pumps events before each read of NextPosition. The macro retries the
    // check for up to 20000 ms until the fetch reports -1.
    QTRY_COMPARE_WITH_TIMEOUT((f.Pump(1), f.controller().NextPosition()), -1, 20000);
    QCOMPARE(f.controller().ItemStore()->Count(), std::size_t(40 * 25 + 7));
    const auto keys = KeysOf(*f.controller().ItemStore());
    // Keys 1 to 1007 with no gaps or repeats show each page was stored once and in order.
    for (std::size_t i = 0; i < keys.size(); ++i)
        QCOMPARE(keys[i], static_cast<std::uint32_t>(i + 1));
}

void TestPaging::pageThatDoesNotMoveEndsTheFetch_data() {
    QTest::addColumn<int>("count");
    // The next position is given as an offset from 4, the position the first page moved to.
    QTest::addColumn<int>("next");
    QTest::newRow("empty page, same position") << 0 << 0;
    QTest::newRow("full page, same position") << 3 << 0;
    QTest::newRow("full page, position going back") << 3 << -3;
}

void TestPaging::pageThatDoesNotMoveEndsTheFetch() {
    QFETCH(int, count);
    QFETCH(int, next);
    ControllerFixture f;
    f.sender.delivery = ScriptedSender::Delivery::Inline;
    // The first page moves on to 4; from there the service answers the same page for ever.
    f.sender.reply = [count, next](const wire::Request& r) -> std::optional<wire::Bytes> {
        if (r.BodyI32(3) == -1)
            return wire::StatusReply(0);
        if (r.BodyI32(3) == 0)
            return wire::ListReply(0, 12, SampleElements(4), 4);
        return wire::ListReply(0, 12, SampleElements(count, 100), 4 + next);
    };
    f.controller().StartFetch();
    f.Pump();
    const auto requests = f.ListRequests();
    // The requests are the first page, one request at position 4, and the cancel. The non-moving
    // page ends the fetch without asking again.
    QCOMPARE(requests.size(), std::size_t(3));
    QCOMPARE(requests[1].BodyI32(3), 4);
    // The enumeration is dropped at the service, not left open.
    QCOMPARE(requests[2].BodyU32(2), 12u);
    QCOMPARE(requests[2].BodyI32(3), -1);
    QCOMPARE(f.controller().NextPosition(), -1);
    // The elements of the non-moving page are kept: 4 + count, so 4 or 7.
    QCOMPARE(f.controller().ItemStore()->Count(), std::size_t(4 + count));
}

QTEST_MAIN(TestPaging)
#include "tst_paging.moc"
