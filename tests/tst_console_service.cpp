// The console's embedded protection service, driven with request bytes written by hand and
// judged by its reply bytes, read by hand.
#include "service/protectionservice.h"
#include "support/recordinghandler.h"
#include "support/servicewire.h"
#include "support/sqlbyhand.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <atomic>
#include <deque>
#include <set>

using namespace std::chrono_literals;
using Id = std::array<std::uint8_t, 16>;

// Drives ProtectionService through the same Submit path a module uses. Each test builds request
// bytes with the wire helpers or by hand and hands them to a service opened over a fresh temporary
// SQLite store seeded with the 40-item sample. It then checks the counts, listings and exact reply
// bytes a RecordingHandler captures. Harness owns the folder, the service and every handler; its
// Call and List turn one submission or a whole paged enumeration into plain values. The tests
// cover seeding and refusals, list paging and handles, item actions, detection names, malformed
// input, simulated faults, reply threads, shutdown, and two services sharing one file.
Q_DECLARE_METATYPE(wire::Bytes)
Q_DECLARE_METATYPE(wire::Element)
Q_DECLARE_METATYPE(QuarantineCounts)
Q_DECLARE_METATYPE(Id)

namespace {

// Upper bound for every wait on a handler or on an idle service; a wait that runs out fails the
// check that uses it instead of hanging the run.
constexpr auto kWait = 20s;
// Envelope targets: list requests and item actions travel to kListTarget and detection-name
// requests to kInfoTarget. Replies carry the same target back as moduleId, and rejectedBytes shows
// a body sent to the other target is turned away.
constexpr std::uint32_t kListTarget = 0x400c000;
constexpr std::uint32_t kInfoTarget = 0x4002000;
// Status Submit returns when it takes no request, so the handler is never called: service not
// open, bytes refused, no handler given, or no service behind a ServiceSender.
constexpr std::uint32_t kNotSent = 0x80004005;
// Status Submit returns when the "refuse" fault turns an item action away; as with kNotSent, the
// handler is then never called.
constexpr std::uint32_t kRefused = 0xDF000006;

// The sample quarantine, dated from 2024-03-01 00:10 UTC (the day after a leap day).
QDateTime SeedClock() {
    // Given both to the demo service and to the store in storesNoticeChangesByOthers, so every
    // store seeds the same sample with the same times; the tests check action times against this
    // instant written as file time.
    return QDateTime(QDate(2024, 3, 1), QTime(0, 10), QTimeZone::utc());
}
// Counts as all, blocked, undone, deleted, shown: 15 + 10 + 15 make the 40. Shown is one below
// blocked because removing the hidden (0x400) blocked item leaves shown at 14 in actions_data, and
// BlockedCount reports this shown figure, 14.
const QuarantineCounts kSample{40, 15, 10, 15, 14};

// Identifiers of sample items the tests pick out by name; sampleItems fixes where several of them
// sit in the newest-first list of every item.
const Id kNetpassId = {0x79, 0x52, 0x6f, 0xc1, 0xc3, 0x07, 0xba, 0xce,
                       0x7e, 0x2d, 0x12, 0x28, 0xf5, 0x8f, 0xd6, 0xa2};
const Id kInstallerId = {0x3a, 0x91, 0xb1, 0x49, 0xc6, 0x21, 0x19, 0x71,
                         0xa4, 0xa4, 0xc2, 0x2d, 0x2f, 0xbc, 0xe6, 0xf3};
const Id kPsExecId = {0x21, 0x6f, 0x6a, 0x21, 0xc9, 0x5b, 0x90, 0x54,
                      0x4f, 0x2d, 0xb3, 0xf2, 0x0e, 0xf2, 0xda, 0xe0};
const Id kSysaudioId = {0xb4, 0x9c, 0xb9, 0x1e, 0x61, 0x55, 0x3e, 0xc9,
                        0xd8, 0xd0, 0x78, 0x08, 0x25, 0xff, 0xdb, 0xe6};
const Id kConduitSvcId = {0xae, 0x8e, 0xed, 0x1f, 0xfd, 0xff, 0xbe, 0x47,
                          0x74, 0x28, 0x21, 0x16, 0x7d, 0xbf, 0xbe, 0xc1};
const Id kCainId = {0xd4, 0x38, 0x59, 0x79, 0x43, 0x84, 0xc2, 0xb9,
                    0xb9, 0x4d, 0x25, 0xc6, 0x8d, 0xbf, 0xce, 0xcf};
// Matches no item of the sample, so actions on it are answered with -1001.
const Id kUnknownId = {0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee,
                       0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee};

// QCOMPARE prints QStrings on failure, so paths are compared through this conversion rather than
// as std::u16string.
QString Text(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// Whether an item's flags belong to a list kind: 6 (blocked) wants neither 0x80 nor 0x04, 5
// (undone) wants 0x80, 8 (deleted) wants 0x04 without 0x80, and any other kind, such as 0 for
// every item, takes all. For example 0x84, a deleted item later restored, is undone and not
// deleted, and 0x400 alone still counts as blocked since the hidden bit is not looked at.
bool OfKind(std::uint32_t kind, std::uint32_t flags) {
    switch (kind) {
    case 6:
        return (flags & 0x84) == 0;
    case 5:
        return (flags & 0x80) != 0;
    case 8:
        return (flags & 0x84) == 0x04;
    default:
        return true;
    }
}

// Order is kept, so comparing two results checks membership and newest-first order together;
// callers build a std::set when only membership matters.
std::vector<Id> IdsOf(const std::vector<wire::Element>& elements) {
    std::vector<Id> ids;
    for (const wire::Element& e : elements)
        ids.push_back(e.id);
    return ids;
}

// Builds the expected element of a sampleItems row; its fields are compared one by one there, and
// then the whole reply is checked against a ListReply made from it.
wire::Element Item(const Id& id, const std::u16string& location, const std::u16string& container,
                   std::uint64_t actionTime, std::uint32_t category, std::uint32_t itemType,
                   std::uint32_t informationId, std::uint32_t detectionId, std::uint32_t flags) {
    wire::Element e;
    e.id = id;
    e.location = location;
    e.container = container;
    e.actionTime = actionTime;
    e.category = category;
    e.itemType = itemType;
    e.infoId = informationId;
    e.detectionId = detectionId;
    e.flags = flags;
    return e;
}

// A failing QCOMPARE returns from this helper only and records the failure; the calling test goes
// on, so later checks in it may fail as well.
void CompareCounts(const QuarantineCounts& actual, const QuarantineCounts& expected) {
    QCOMPARE(actual.all, expected.all);
    QCOMPARE(actual.blocked, expected.blocked);
    QCOMPARE(actual.undone, expected.undone);
    QCOMPARE(actual.deleted, expected.deleted);
    QCOMPARE(actual.shown, expected.shown);
}

// What one Call saw: status is Submit's return, replies and noReplies count the handler's two
// kinds of call, thread is the one the handler recorded, and reply is bytes parsed as an envelope.
struct Answer {
    std::uint32_t status = 0;
    int replies = 0;
    int noReplies = 0;
    std::thread::id thread;
    wire::Bytes bytes;
    wire::Reply reply;
};

// ok is set only once a page ends with next position -1; a failed page or the 200-page guard
// leaves it false with whatever pages came before.
struct Listing {
    bool ok = false;
    std::vector<wire::ListPage> pages;
    std::vector<wire::Element> elements;
};

// One sample quarantine (the demo's) in a folder of its own, and a service over it.
class Harness {
public:
    // Defaults for every test: the demo kind, the store inside the harness's own temporary folder,
    // no added latency and the fixed seed clock. Tests change settings before Start, and a later
    // Start uses whatever the settings hold then.
    Harness() {
        settings.kind = ServiceKind::Demo;
        settings.storePath = m_dir.filePath(QStringLiteral("quarantine.sqlite"));
        settings.latencyMs = 0;
        settings.seedClock = SeedClock();
    }

    // Read by Start each time it builds a service, so changing it between Stop and Start reopens
    // the same file with new options, as reopen and acceptedActionsAreCarriedOutOnStop do.
    ServiceSettings settings;

    // Builds a fresh ProtectionService from the current settings and opens it; on failure the
    // reason goes to the test log and the unopened service is kept, so service() still works for
    // checks on it.
    bool Start() {
        m_service = std::make_unique<ProtectionService>(settings);
        QString error;
        if (m_service->Open(&error))
            return true;
        qWarning("open: %s", qPrintable(error));
        return false;
    }
    // Destroying the service is what answers or carries out its outstanding requests, as the
    // shutdown tests check; handlers stay alive past it.
    void Stop() { m_service.reset(); }
    // Dereferences without a check: call it only after Start.
    ProtectionService& service() { return *m_service; }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

    // Handlers live until the harness ends, after every service it started.
    RecordingHandler* NewHandler() {
        // Each handler is heap-owned, so the raw pointer given to Submit stays valid as more
        // handlers are added.
        m_handlers.push_back(std::make_unique<RecordingHandler>());
        return m_handlers.back().get();
    }

    // Sends the bytes and waits for the handler's call.
    Answer Call(const wire::Bytes& request) {
        // A new handler per call keeps each answer's counts and bytes apart from earlier calls.
        RecordingHandler* handler = NewHandler();
        Answer a;
        a.status = m_service->Submit(request.data(), static_cast<std::uint32_t>(request.size()), handler);
        // Only an accepted request (status 0) is waited for, since a refused one never calls the
        // handler. The wait's result is not checked: a timeout shows up as replies 0 in the
        // Answer.
        if (a.status == 0)
            handler->WaitForCall(kWait);
        a.replies = handler->Replies();
        a.noReplies = handler->NoReplies();
        a.thread = handler->Thread();
        a.bytes = handler->Bytes();
        a.reply = wire::ParseReply(a.bytes);
        return a;
    }

    // Every page of a kind, from a new enumeration.
    Listing List(std::uint32_t kind) {
        Listing listing;
        // Handle 0 with position 0 asks for a new enumeration; each later page sends back the
        // handle and next position the previous page gave.
        std::uint32_t handle = 0;
        std::int32_t position = 0;
        // At most 200 pages; with a page size of 1 the 40-item sample needs 40, so the guard only
        // cuts off a service that never ends its list.
        for (int guard = 0; guard < 200; ++guard) {
            const Answer a = Call(wire::ListRequest(kind, handle, position));
            const wire::ListPage page = wire::ParseListPage(a.reply);
            if (a.reply.result != 0 || !page.ok)
                return listing;
            listing.pages.push_back(page);
            listing.elements.insert(listing.elements.end(), page.elements.begin(), page.elements.end());
            // -1 marks the last page, after which the service has ended the enumeration, so
            // nothing is left to cancel.
            if (page.nextPosition == -1) {
                listing.ok = true;
                return listing;
            }
            handle = page.listHandle;
            position = page.nextPosition;
        }
        return listing;
    }

private:
    // Members are destroyed in reverse order: the service first, so it can still call handlers and
    // close its store, then the handlers, then the folder with the store file.
    QTemporaryDir m_dir;
    std::deque<std::unique_ptr<RecordingHandler>> m_handlers;
    std::unique_ptr<ProtectionService> m_service;
};

// Drops the last count bytes to make a truncated message; for example Cut(ListPayload(6), 4) loses
// the final 32-bit position word.
wire::Bytes Cut(wire::Bytes bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

// A list request body written directly with wire::Writer, for the tests that wrap it in an
// envelope with a target of their choosing; the kind is the only value a caller varies.
wire::Bytes ListPayload(std::uint32_t kind) {
    return wire::Writer().text(wire::kListRequestName).u32(0x1234).u32(kind).u32(0).i32(0).bytes();
}

// A detection-name request body, used in rejectedBytes to pair it with the list target and show
// that a body must match its envelope's target.
wire::Bytes InfoPayload() {
    return wire::Writer().text(wire::kInfoRequestName).u32(1).u32(1001).bytes();
}

// How faults expects the handler to be treated: answered with a reply, given a no-reply only when
// the service stops, or never called. Kept as int in the data table.
enum Outcome { Answered, HeldUntilStop, NeverCalled };

using namespace sqlbyhand;

// An item action exactly as the module sends it from the process 0xF2C, byte by byte. The
// history window's undo is an unblock whose marker 1 stays with the module's reply handler:
// nothing of it travels, so it is the same request as the suspects window's unblock.
wire::Bytes ModuleActionBytes(std::uint8_t code, const Id& id) {
    // String fields are a 32-bit count of UTF-16 units, the terminator included, then the text as
    // little-endian UTF-16 and two zero bytes; every number is little-endian, so target 0x400c000
    // is written 00 C0 00 04.
    wire::Bytes b;
    auto ascii16 = [&b](const char* text) {
        for (const char* c = text; *c; ++c)
            b.insert(b.end(), {std::uint8_t(*c), 0x00});
        b.insert(b.end(), {0x00, 0x00});
    };
    b.insert(b.end(), {0x19, 0x00, 0x00, 0x00}); // 24 units and the 0
    ascii16("class CNanoMessageBase *");
    b.insert(b.end(), {0x00, 0xC0, 0x00, 0x04});                         // target 0x400c000
    b.insert(b.end(), {0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}); // header word 1000
    b.insert(b.end(), {0x50, 0x00, 0x00, 0x00});                         // 80 payload bytes
    b.insert(b.end(), {0x1A, 0x00, 0x00, 0x00});                         // 25 units and the 0
    ascii16("class CMsgModBlaActions *");
    b.insert(b.end(), {0x2C, 0x0F, 0x00, 0x00}); // process
    // The action code fills a 32-bit word with only its low byte set.
    b.insert(b.end(), {code, 0x00, 0x00, 0x00});
    // The 16 identifier bytes end the message. Counting from the second class name: 4 + 26 × 2 + 4
    // + 4 + 16 = 80, the payload size written above.
    b.insert(b.end(), id.begin(), id.end());
    return b;
}

} // namespace

// Puts something the service cannot use where its store goes: bytes of no database, a file
// where a folder must be made, a store of a newer console, another program's database.
void SpoilStore(Harness& h, const QString& setup) {
    // Each branch prepares its case in the harness folder before any service opens it. A failed
    // QVERIFY returns from this helper only, so callers check QTest::currentTestFailed afterwards;
    // a setup with no branch, such as "none", changes nothing.
    if (setup == "garbage") {
        QFile f(h.settings.storePath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    } else if (setup == "file in the way") {
        QFile f(h.FilePath("blocker"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        h.settings.storePath = h.FilePath("blocker/sub/quarantine.sqlite");
    } else if (setup == "newer") {
        QVERIFY(
            RunSql(h.settings.storePath,
                   {"CREATE TABLE items (x)", "CREATE TABLE detections (y)",
                    QStringLiteral("PRAGMA user_version = %1").arg(QuarantineStore::kSchemaVersion + 1)}));
    } else if (setup == "contacts") {
        // kContacts from the sqlbyhand support puts another program's database at the store's
        // path.
        QVERIFY(RunSql(h.settings.storePath, kContacts));
    }
}

// Each private slot is a QTest test function, and each _data slot fills the rows its namesake runs
// once per row; initTestCase runs before all of them.
class TestConsoleService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // the store
    void firstOpenSeedsTheSampleQuarantine();
    void reopen_data();
    void reopen();
    void sampleItems_data();
    void sampleItems();
    void sampleCoversEveryCase();
    void generatedHistory_data();
    void generatedHistory();
    void generatedHistoryIsTheSameEveryTime();
    void unopenedServiceSendsNothing_data();
    void unopenedServiceSendsNothing();

    // list paging
    void paging_data();
    void paging();
    void kindsSplitEveryItem();
    void pagingStartsAtThePositionAsked();
    void handlesAreNewAndIncreasing();
    void enumerationKeepsItsSnapshot();
    void emptyKindEndsAtOnce();
    void cancel_data();
    void cancel();
    void unknownHandle_data();
    void unknownHandle();

    // item actions and detection names
    void actions_data();
    void actions();
    void undoRedoAndRemoveFromTheHistory_data();
    void undoRedoAndRemoveFromTheHistory();
    void requestsAnsweredWithAnError_data();
    void requestsAnsweredWithAnError();
    void detectionNames_data();
    void detectionNames();
    void detectionNamesInBatchesOfAnySize_data();
    void detectionNamesInBatchesOfAnySize();

    // the send operation, faults and threads
    void rejectedBytes_data();
    void rejectedBytes();
    void senderHandsTheBytesToTheService();
    void faults_data();
    void faults();
    void statusText_data();
    void statusText();
    void repliesComeFromServiceThreads();
    void slowHandlerDoesNotHoldUpOtherReplies();
    void manyRequestsFromSeveralThreads();
    void destructionAnswersOutstandingRequests_data();
    void destructionAnswersOutstandingRequests();
    void acceptedActionsAreCarriedOutOnStop_data();
    void acceptedActionsAreCarriedOutOnStop();

    // Files that are no store of this console, and why a store cannot be opened.
    void onlyANewFileIsSeeded_data();
    void onlyANewFileIsSeeded();
    void openErrorsSayWhatAndWhere_data();
    void openErrorsSayWhatAndWhere();

    // Two consoles on one store.
    void storesNoticeChangesByOthers();
    void serviceNoticesChangesByOthers();
    void serviceLooksForChangesOnItsOwn();
    void actionsOnGoneItems_data();
    void actionsOnGoneItems();
};

// Runs once before any test, so every service built later sees this value.
void TestConsoleService::initTestCase() {
    // Kernel forms of locations travel as ordinary paths under this Windows folder.
    qputenv("SystemRoot", "C:\\Windows");
}

// A new file is seeded with the sample and stamped with the schema version. CountOf answers per
// list kind and gives -1 for kind 3, which no list has.
void TestConsoleService::firstOpenSeedsTheSampleQuarantine() {
    Harness h;
    QVERIFY(h.Start());
    QVERIFY(h.service().SeededOnOpen());
    QCOMPARE(h.service().StorePath(), h.settings.storePath);
    CompareCounts(h.service().Counts(), kSample);
    QCOMPARE(h.service().BlockedCount(), 14);
    QCOMPARE(h.service().CountOf(6), 15);
    QCOMPARE(h.service().CountOf(5), 10);
    QCOMPARE(h.service().CountOf(8), 15);
    QCOMPARE(h.service().CountOf(0), 40);
    QCOMPARE(h.service().CountOf(3), -1);
    h.Stop();

    // The file carries its schema version.
    {
        // The connection gets its own name and lives in a block, so its database and query handles
        // are gone before removeDatabase, which Qt wants released first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(h.settings.storePath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), QuarantineStore::kSchemaVersion);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
}

// Removing one item leaves 39; with reseed the store goes back to the 40-item sample and reports
// that it was seeded.
void TestConsoleService::reopen_data() {
    QTest::addColumn<bool>("reseed");
    QTest::addColumn<bool>("seeded");
    QTest::addColumn<int>("items");

    QTest::newRow("reopening keeps the changed store") << false << false << 39;
    QTest::newRow("reseeding starts again from the sample") << true << true << 40;
}

void TestConsoleService::reopen() {
    QFETCH(bool, reseed);
    QFETCH(bool, seeded);
    QFETCH(int, items);

    Harness h;
    QVERIFY(h.Start());
    // Code 4 removes the item; the change must outlive the service for the first row to see 39.
    QVERIFY(h.Call(wire::ActionRequest(4, kNetpassId)).bytes == wire::StatusReply(0));
    h.Stop();

    h.settings.reseed = reseed;
    QVERIFY(h.Start());
    QCOMPARE(h.service().SeededOnOpen(), seeded);
    QCOMPARE(h.service().Counts().all, items);
    // The listing must agree with the counts, not only the counters the service reports.
    const Listing all = h.List(0);
    QVERIFY(all.ok);
    QCOMPARE(int(all.elements.size()), items);
}

// Rows name items by their place in the newest-first list of every item; flags show the state,
// such as 0x80 undone, 0x400 hidden and 0x84 deleted then restored.
void TestConsoleService::sampleItems_data() {
    QTest::addColumn<int>("position"); // in the list of every item, newest first
    QTest::addColumn<wire::Element>("expected");

    QTest::newRow("newest, at 23:30 UTC on the last day of February")
        << 0
        << Item(kNetpassId, uR"(C:\Users\ana\Documentos\Herramientas\netpass.exe)", u"",
                0x01DA6B6736708C00ULL, 100, 203, 12877, 3001, 0);
    QTest::newRow("inside an archive, with its container")
        << 2
        << Item(kInstallerId, uR"(C:\Users\ana\Descargas\pack.zip\setup\installer.exe)",
                uR"(C:\Users\ana\Descargas\pack.zip)", 0x01DA6A84E6B99400ULL, 100, 201, 41933, 1002, 0);
    QTest::newRow("kernel form with \\??\\, undone")
        << 6
        << Item(kPsExecId, uR"(C:\Users\ana\Descargas\PSTools\PsExec.exe)", u"", 0x01DA6669F3478200ULL, 100,
                203, 12950, 3002, 0x80);
    QTest::newRow("hidden and blocked")
        << 15
        << Item(kConduitSvcId, uR"(C:\Program Files (x86)\Common Files\Conduit\conduitsvc.exe)", u"",
                0x01DA5B8497B6C800ULL, 100, 202, 39045, 2003, 0x400);
    QTest::newRow("SystemRoot form, sent to the lab, at the end of January")
        << 19
        << Item(kSysaudioId, uR"(C:\Windows\System32\drivers\sysaudio64.sys)", u"", 0x01DA549D6875CC00ULL, 20,
                204, 52978, 4002, 0);
    QTest::newRow("deleted, then restored") << 20
                                            << Item(kCainId, uR"(C:\Users\ana\Descargas\Cain\Cain.exe)", u"",
                                                    0x01DA54689A207000ULL, 100, 203, 13112, 3004, 0x84);
}

// With page size 1, a new enumeration started at the row's position returns exactly that element,
// and its next position is one further.
void TestConsoleService::sampleItems() {
    QFETCH(int, position);
    QFETCH(wire::Element, expected);

    Harness h;
    h.settings.pageSize = 1;
    QVERIFY(h.Start());
    const Answer a = h.Call(wire::ListRequest(0, 0, position));
    QVERIFY(a.reply.ok);
    QCOMPARE(a.reply.result, 0);
    const wire::ListPage page = wire::ParseListPage(a.reply);
    QVERIFY(page.ok);
    QCOMPARE(page.elements.size(), std::size_t(1));
    const wire::Element& e = page.elements[0];
    QCOMPARE(Text(e.location), Text(expected.location));
    QCOMPARE(Text(e.container), Text(expected.container));
    QCOMPARE(e.actionTime, expected.actionTime);
    QCOMPARE(e.category, expected.category);
    QCOMPARE(e.itemType, expected.itemType);
    QCOMPARE(e.infoId, expected.infoId);
    QCOMPARE(e.detectionId, expected.detectionId);
    QCOMPARE(e.flags, expected.flags);
    QVERIFY(e.id == expected.id);
    QCOMPARE(page.nextPosition, position + 1);
    // The whole reply, byte for byte, reserved fields 0.
    QVERIFY(a.bytes == wire::ListReply(0, page.listHandle, {expected}, position + 1));
}

// Checks the spread of the whole sample rather than single items: unique ids, archive containers,
// ages, month-end times, every category and type, and detection names for all but three.
void TestConsoleService::sampleCoversEveryCase() {
    Harness h;
    QVERIFY(h.Start());
    const Listing all = h.List(0);
    QVERIFY(all.ok);
    QCOMPARE(all.elements.size(), std::size_t(40));

    const std::vector<Id> ids = IdsOf(all.elements);
    // A set the same size as the vector means no identifier repeats.
    QCOMPARE(std::set<Id>(ids.begin(), ids.end()).size(), ids.size());

    std::set<std::uint32_t> categories, types, detections;
    int inArchive = 0, monthEnds = 0, olderThanHalfAYear = 0;
    const std::uint64_t seedTime = 133537254000000000ULL; // 2024-03-01 00:10 UTC
    const std::uint64_t day = 24ULL * 3600 * 10000000;    // in file time units
    for (const wire::Element& e : all.elements) {
        categories.insert(e.category);
        types.insert(e.itemType);
        detections.insert(e.detectionId);
        // An item inside an archive must have a location that begins with its container and a
        // backslash, as pack.zip\setup\installer.exe does.
        if (!e.container.empty()) {
            ++inArchive;
            QVERIFY(e.location.starts_with(e.container + u"\\"));
        }
        // Every item is older than the seed instant and younger than 365 days before it; exactly
        // two are older than 183 days.
        QVERIFY(e.actionTime < seedTime);
        QVERIFY(e.actionTime > seedTime - 365 * day);
        if (e.actionTime < seedTime - 183 * day)
            ++olderThanHalfAYear;
        // Converts file time to milliseconds since the Unix epoch: subtract the offset between the
        // two epochs, then divide the 100-nanosecond units by 10,000.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>((e.actionTime - 116444736000000000ULL) / 10000), QTimeZone::utc());
        // A month end is 23:30 on a day whose next day is the 1st, so 29 February 2024 counts as
        // one.
        if (when.time() == QTime(23, 30) && when.date().addDays(1).day() == 1)
            ++monthEnds;
        QVERIFY(!e.location.starts_with(u"\\")); // kernel forms travel as ordinary paths
    }
    QVERIFY(categories == (std::set<std::uint32_t>{1, 4, 20, 100}));
    QVERIFY(types == (std::set<std::uint32_t>{201, 202, 203, 204, 205, 206}));
    QCOMPARE(inArchive, 2);
    QCOMPARE(monthEnds, 4);
    QCOMPARE(olderThanHalfAYear, 2);

    // Every detection has a name but three of the history's, which the window shows as unknown.
    const std::set<std::uint32_t> unnamed{9101, 9102, 9103};
    // All 26 distinct detection ids go in one request; the names that come back must be exactly
    // those ids less the three unnamed ones, each with non-empty text.
    const Answer names =
        h.Call(wire::DetectionInfoRequest(std::vector<std::uint32_t>(detections.begin(), detections.end())));
    const auto results = wire::ParseDetectionInfo(names.reply);
    QVERIFY(results);
    std::set<std::uint32_t> named;
    for (const wire::NameResult& r : *results) {
        QVERIFY(!r.name.empty());
        named.insert(r.id);
    }
    std::set<std::uint32_t> expected;
    std::set_difference(detections.begin(), detections.end(), unnamed.begin(), unnamed.end(),
                        std::inserter(expected, expected.end()));
    QCOMPARE(detections.size(), std::size_t(26));
    QVERIFY(named == expected);
}

// In each row the extra blocked, undone and deleted add up to the extra total, 2 + 8 + 15 = 25 and
// 120 + 480 + 600 = 1200, and extra shown equals extra blocked since generated items are never
// hidden.
void TestConsoleService::generatedHistory_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QuarantineCounts>("extra"); // over the sample: all, blocked, undone, deleted, shown

    // Zero history items add nothing, so the counts equal the sample's.
    QTest::newRow("none") << 0 << 25 << QuarantineCounts{0, 0, 0, 0, 0};
    // Of every ten: five deleted, four undone (one of them deleted before), one blocked.
    QTest::newRow("twenty-five") << 25 << 25 << QuarantineCounts{25, 2, 8, 15, 2};
    QTest::newRow("twelve hundred, in pages longer than one statement's slice")
        << 1200 << 700 << QuarantineCounts{1200, 120, 480, 600, 120};
}

// Generated entries are added on top of the sample at first open. The listing must match the
// counts, stay newest first, keep every time on a whole minute within two leap years before the
// seed, and use only flag combinations the lists know.
void TestConsoleService::generatedHistory() {
    QFETCH(int, count);
    QFETCH(int, pageSize);
    QFETCH(QuarantineCounts, extra);

    Harness h;
    h.settings.historyItems = count;
    h.settings.pageSize = pageSize;
    QVERIFY(h.Start());
    const QuarantineCounts expected{kSample.all + extra.all, kSample.blocked + extra.blocked,
                                    kSample.undone + extra.undone, kSample.deleted + extra.deleted,
                                    kSample.shown + extra.shown};
    CompareCounts(h.service().Counts(), expected);

    const Listing all = h.List(0);
    QVERIFY(all.ok);
    QCOMPARE(int(all.elements.size()), expected.all);
    const std::vector<Id> ids = IdsOf(all.elements);
    QCOMPARE(std::set<Id>(ids.begin(), ids.end()).size(), ids.size());
    const std::uint64_t seedTime = 133537254000000000ULL; // 2024-03-01 00:10 UTC
    const std::uint64_t minute = 60ULL * 10000000;
    for (std::size_t i = 0; i < all.elements.size(); ++i) {
        const wire::Element& e = all.elements[i];
        QVERIFY(e.actionTime < seedTime);
        // 2 × 366 days written in minutes bounds the age of any entry.
        QVERIFY(e.actionTime > seedTime - 2 * 366 * 24 * 60 * minute);
        // Whole minutes: no action time carries seconds.
        QCOMPARE(e.actionTime % minute, 0u);
        QVERIFY(!e.location.empty());
        QVERIFY(!e.location.starts_with(u"\\"));
        QVERIFY(e.flags == 0 || e.flags == 0x04 || e.flags == 0x80 || e.flags == 0x84 || e.flags == 0x400 ||
                e.flags == 0x404); // hidden ones only from the sample
        if (i > 0)
            QVERIFY(all.elements[i - 1].actionTime >= e.actionTime);
    }

    // The entries are there for good: opening again adds none.
    h.Stop();
    QVERIFY(h.Start());
    QVERIFY(!h.service().SeededOnOpen());
    CompareCounts(h.service().Counts(), expected);
}

// Two stores built with the same count must list the same 100 items (60 generated plus the 40 of
// the sample) in the same order, and a 90-item history must contain each of them; the container is
// the one field not compared.
void TestConsoleService::generatedHistoryIsTheSameEveryTime() {
    auto listing = [](int count) {
        Harness h;
        h.settings.historyItems = count;
        h.settings.pageSize = 100;
        // A failed start yields an empty Listing with ok false, which the check below reports.
        return h.Start() ? h.List(0) : Listing{};
    };
    const Listing first = listing(60);
    const Listing second = listing(60);
    const Listing longer = listing(90);
    QVERIFY(first.ok && second.ok && longer.ok);
    QCOMPARE(first.elements.size(), std::size_t(100));
    auto same = [](const wire::Element& a, const wire::Element& b) {
        return a.id == b.id && a.location == b.location && a.actionTime == b.actionTime &&
               a.category == b.category && a.itemType == b.itemType && a.infoId == b.infoId &&
               a.detectionId == b.detectionId && a.flags == b.flags;
    };
    QVERIFY(std::equal(first.elements.begin(), first.elements.end(), second.elements.begin(),
                       second.elements.end(), same));
    // A longer history begins as the shorter one: every entry of the shorter one is in it.
    for (const wire::Element& e : first.elements)
        QVERIFY(std::any_of(longer.elements.begin(), longer.elements.end(),
                            [&](const wire::Element& l) { return same(e, l); }));
}

// Each row leaves the service unopened for a different reason; "none" spoils nothing and simply
// never calls Open.
void TestConsoleService::unopenedServiceSendsNothing_data() {
    QTest::addColumn<QString>("setup");

    QTest::newRow("never opened") << "none";
    QTest::newRow("file that is no database") << "garbage";
    QTest::newRow("folder that cannot be made") << "file in the way";
    QTest::newRow("store of a newer version") << "newer";
}

// An unopened service refuses every request with kNotSent, never calls the handler, counts no
// blocked items and reports protection as off.
void TestConsoleService::unopenedServiceSendsNothing() {
    QFETCH(QString, setup);

    Harness h;
    SpoilStore(h, setup);
    if (QTest::currentTestFailed())
        return;

    // Built directly rather than through the harness, so that Open can be skipped.
    ProtectionService service(h.settings);
    if (setup != "none") {
        QString error;
        QVERIFY(!service.Open(&error));
        QVERIFY(!error.isEmpty());
    }
    QVERIFY(!service.IsOpen());
    RecordingHandler handler;
    const wire::Bytes request = wire::ListRequest(6, 0, 0);
    QCOMPARE(service.Submit(request.data(), std::uint32_t(request.size()), &handler), kNotSent);
    QCOMPARE(service.StatusText(), QString("Protección desactivada"));
    QCOMPARE(service.BlockedCount(), 0);
    QCOMPARE(handler.Calls(), 0);
}

// Rows cover pages that end short, one page with room to spare, one page that fits exactly and
// many pages that end exactly.
void TestConsoleService::paging_data() {
    QTest::addColumn<std::uint32_t>("kind");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("total");

    QTest::newRow("blocked, pages of 4") << 6u << 4 << 15;
    QTest::newRow("blocked, all on one page") << 6u << 25 << 15;
    QTest::newRow("undone, pages of 3") << 5u << 3 << 10;
    QTest::newRow("deleted, one page that fits exactly") << 8u << 15 << 15;
    QTest::newRow("every item, pages of 5 that end exactly") << 0u << 5 << 40;
    QTest::newRow("every item, pages of 1") << 0u << 1 << 40;
}

// Example: 15 blocked items in pages of 4 make (15 + 3) / 4 = 4 pages of 4, 4, 4 and 3, with next
// positions 4, 8, 12 and -1. 40 items in pages of 5 make 8 full pages, and the eighth already
// carries -1 rather than leaving an empty ninth page.
void TestConsoleService::paging() {
    QFETCH(std::uint32_t, kind);
    QFETCH(int, pageSize);
    QFETCH(int, total);

    Harness h;
    h.settings.pageSize = pageSize;
    QVERIFY(h.Start());
    const Listing listing = h.List(kind);
    QVERIFY(listing.ok);

    const int pages = (total + pageSize - 1) / pageSize;
    QCOMPARE(int(listing.pages.size()), pages);
    // Every page of one enumeration carries the handle the first page gave, and that handle is
    // never 0.
    const std::uint32_t handle = listing.pages.front().listHandle;
    QVERIFY(handle != 0);
    for (int i = 0; i < pages; ++i) {
        const wire::ListPage& page = listing.pages[std::size_t(i)];
        QCOMPARE(page.listHandle, handle);
        QCOMPARE(int(page.elements.size()), std::min(pageSize, total - i * pageSize));
        QCOMPARE(page.nextPosition, i + 1 < pages ? (i + 1) * pageSize : -1);
    }
    QCOMPARE(int(listing.elements.size()), total);
    for (std::size_t i = 0; i < listing.elements.size(); ++i) {
        QVERIFY2(OfKind(kind, listing.elements[i].flags), qPrintable(Text(listing.elements[i].location)));
        if (i > 0)
            QVERIFY(listing.elements[i - 1].actionTime >= listing.elements[i].actionTime); // newest first
    }
    QCOMPARE(h.service().LiveEnumerations(), 0); // the last page ended it
}

// The blocked, undone and deleted lists must each match CountOf, share no item, and together hold
// exactly the items of the list of every item.
void TestConsoleService::kindsSplitEveryItem() {
    Harness h;
    h.settings.pageSize = 6;
    QVERIFY(h.Start());
    std::vector<Id> parts;
    for (std::uint32_t kind : {6u, 5u, 8u}) {
        const Listing listing = h.List(kind);
        QVERIFY(listing.ok);
        QCOMPARE(int(listing.elements.size()), h.service().CountOf(kind));
        const std::vector<Id> ids = IdsOf(listing.elements);
        parts.insert(parts.end(), ids.begin(), ids.end());
    }
    const Listing all = h.List(0);
    QVERIFY(all.ok);
    const std::set<Id> distinctParts(parts.begin(), parts.end());
    QCOMPARE(distinctParts.size(), parts.size()); // no item in two kinds
    const std::vector<Id> allIds = IdsOf(all.elements);
    QVERIFY(distinctParts == std::set<Id>(allIds.begin(), allIds.end()));
}

// Position 3 with page size 4 gives items 3 to 6 of the full list and a next position of 7.
void TestConsoleService::pagingStartsAtThePositionAsked() {
    Harness h;
    h.settings.pageSize = 4;
    QVERIFY(h.Start());
    const Listing all = h.List(0);
    QVERIFY(all.ok);

    const wire::ListPage page = wire::ParseListPage(h.Call(wire::ListRequest(0, 0, 3)).reply);
    QVERIFY(page.ok);
    QCOMPARE(page.nextPosition, 7);
    QVERIFY(IdsOf(page.elements) == IdsOf({all.elements.begin() + 3, all.elements.begin() + 7}));
}

// The two finished enumerations come first so the new handles can be compared with theirs; each
// new enumeration must get a larger handle than any before, even after the service is rebuilt over
// the same store.
void TestConsoleService::handlesAreNewAndIncreasing() {
    Harness h;
    h.settings.pageSize = 2;
    QVERIFY(h.Start());
    const Listing blocked = h.List(6);
    const Listing all = h.List(0);
    QVERIFY(blocked.ok && all.ok);

    const wire::ListPage first = wire::ParseListPage(h.Call(wire::ListRequest(6, 0, 0)).reply);
    const wire::ListPage second = wire::ParseListPage(h.Call(wire::ListRequest(0, 0, 0)).reply);
    QVERIFY(first.ok && second.ok);
    QVERIFY(first.listHandle != 0);
    QVERIFY(second.listHandle > first.listHandle);
    QVERIFY(first.listHandle > all.pages.back().listHandle);

    // Each goes on with its own items; the kind a continuing request names is not read.
    const wire::ListPage firstGoesOn =
        wire::ParseListPage(h.Call(wire::ListRequest(0, first.listHandle, 2)).reply);
    const wire::ListPage secondGoesOn =
        wire::ParseListPage(h.Call(wire::ListRequest(6, second.listHandle, 2)).reply);
    QVERIFY(firstGoesOn.ok && secondGoesOn.ok);
    QVERIFY(IdsOf(firstGoesOn.elements) ==
            IdsOf({blocked.elements.begin() + 2, blocked.elements.begin() + 4}));
    QVERIFY(IdsOf(secondGoesOn.elements) == IdsOf({all.elements.begin() + 2, all.elements.begin() + 4}));
    // Both new enumerations are still open: pages of 2 have not reached their ends.
    QCOMPARE(h.service().LiveEnumerations(), 2);

    // A new service never gives an old handle again.
    h.Stop();
    QVERIFY(h.Start());
    const wire::ListPage afterRestart = wire::ParseListPage(h.Call(wire::ListRequest(6, 0, 0)).reply);
    QVERIFY(afterRestart.ok);
    QVERIFY(afterRestart.listHandle > second.listHandle);
}

// Page size 4: the first page holds blocked items 0 to 3. Item 5 is then unblocked and item 6
// removed; the second page, from position 4, still lists 4 and 5 but drops 6 without pulling item
// 8 forward, so it has three elements and next position 8.
void TestConsoleService::enumerationKeepsItsSnapshot() {
    Harness h;
    h.settings.pageSize = 4;
    QVERIFY(h.Start());
    const Listing before = h.List(6);
    QVERIFY(before.ok);

    const wire::ListPage first = wire::ParseListPage(h.Call(wire::ListRequest(6, 0, 0)).reply);
    QVERIFY(first.ok);
    QVERIFY(h.Call(wire::ActionRequest(6, before.elements[5].id)).bytes == wire::StatusReply(0));
    QVERIFY(h.Call(wire::ActionRequest(4, before.elements[6].id)).bytes == wire::StatusReply(0));

    // The unblocked item stays in the enumeration with its new flags; the removed one is gone.
    const wire::ListPage second =
        wire::ParseListPage(h.Call(wire::ListRequest(6, first.listHandle, 4)).reply);
    QVERIFY(second.ok);
    QCOMPARE(second.nextPosition, 8);
    QVERIFY(IdsOf(second.elements) ==
            (std::vector<Id>{before.elements[4].id, before.elements[5].id, before.elements[7].id}));
    // before.elements[5] is now undone: its flags became 0x80 though the enumeration was of
    // blocked items.
    QCOMPARE(second.elements[1].flags, 0x80u);
}

// Code 7 removes every blocked item; a new enumeration of the empty blocked list still gets a
// handle, returns no elements and -1 in one page, and leaves nothing open.
void TestConsoleService::emptyKindEndsAtOnce() {
    Harness h;
    QVERIFY(h.Start());
    QVERIFY(h.Call(wire::ActionRequest(7, Id{})).bytes == wire::StatusReply(0));

    const Answer a = h.Call(wire::ListRequest(6, 0, 0));
    const wire::ListPage page = wire::ParseListPage(a.reply);
    QVERIFY(page.ok);
    QVERIFY(page.listHandle != 0);
    QVERIFY(a.bytes == wire::ListReply(0, page.listHandle, {}, -1));
    QCOMPARE(h.service().LiveEnumerations(), 0);
}

void TestConsoleService::cancel_data() {
    QTest::addColumn<QString>("target");

    QTest::newRow("a live enumeration") << "live";
    QTest::newRow("handle 0, nothing started") << "none";
    QTest::newRow("a handle never given") << "unknown";
}

// Cancelling answers with status 0 and no payload whether the handle is live, 0 or never given,
// and leaves no enumeration open; page size 2 keeps the live one unfinished when it is cancelled.
void TestConsoleService::cancel() {
    QFETCH(QString, target);

    Harness h;
    h.settings.pageSize = 2;
    QVERIFY(h.Start());
    std::uint32_t handle = target == "unknown" ? 0x7ffffff0u : 0u;
    if (target == "live") {
        const wire::ListPage page = wire::ParseListPage(h.Call(wire::ListRequest(0, 0, 0)).reply);
        QVERIFY(page.ok);
        handle = page.listHandle;
        QCOMPARE(h.service().LiveEnumerations(), 1);
    }
    // The module cancels with kind 0 and position -1.
    const Answer a = h.Call(wire::ListRequest(0, handle, -1));
    QCOMPARE(a.replies, 1);
    QVERIFY(a.bytes == wire::StatusReply(0));
    QCOMPARE(a.reply.payloadLength, 0u);
    QCOMPARE(h.service().LiveEnumerations(), 0);
}

void TestConsoleService::unknownHandle_data() {
    QTest::addColumn<QString>("handleOf");

    QTest::newRow("never given") << "never";
    QTest::newRow("of a finished enumeration") << "finished";
    QTest::newRow("of a cancelled enumeration") << "cancelled";
}

// Continuing with a handle that is unknown, finished or cancelled gets result -1 and no payload; a
// finished enumeration's handle cannot be used again.
void TestConsoleService::unknownHandle() {
    QFETCH(QString, handleOf);

    Harness h;
    h.settings.pageSize = 4;
    QVERIFY(h.Start());
    std::uint32_t handle = 0x7ffffff0u;
    if (handleOf == "finished") {
        const Listing undone = h.List(5);
        QVERIFY(undone.ok);
        handle = undone.pages.back().listHandle;
    } else if (handleOf == "cancelled") {
        const wire::ListPage page = wire::ParseListPage(h.Call(wire::ListRequest(0, 0, 0)).reply);
        QVERIFY(page.ok);
        handle = page.listHandle;
        QVERIFY(h.Call(wire::ListRequest(0, handle, -1)).bytes == wire::StatusReply(0));
    }
    const Answer a = h.Call(wire::ListRequest(0, handle, 4));
    QCOMPARE(a.reply.result, -1);
    QVERIFY(a.bytes == wire::StatusReply(-1));
}

// Worked row: unblocking the first blocked item moves it to undone with flags 0x80, giving blocked
// 14, undone 11 and shown 13 of 40. Unblocking a deleted item keeps its 0x04 and gives 0x84.
// Re-blocking the fourth undone item, a deleted and restored one, sends it back to deleted with
// 0x04. Code 7 removes all 15 blocked, the hidden one too, leaving 25 and shown 0.
void TestConsoleService::actions_data() {
    QTest::addColumn<std::uint32_t>("code");
    QTest::addColumn<int>("fromKind"); // the item is taken from this kind's list; -1: no item
    QTest::addColumn<int>("index");
    QTest::addColumn<QuarantineCounts>("after");
    QTest::addColumn<int>("kindAfter"); // where the item is found afterwards; -1: nowhere
    QTest::addColumn<std::uint32_t>("flagsAfter");

    QTest::newRow("unblock a blocked item")
        << 6u << 6 << 0 << QuarantineCounts{40, 14, 11, 15, 13} << 5 << 0x80u;
    QTest::newRow("unblock a deleted item")
        << 6u << 8 << 0 << QuarantineCounts{40, 15, 11, 14, 14} << 5 << 0x84u;
    QTest::newRow("unblock an undone item again") << 6u << 5 << 0 << kSample << 5 << 0x80u;
    QTest::newRow("re-block an undone item")
        << 8u << 5 << 0 << QuarantineCounts{40, 16, 9, 15, 15} << 6 << 0u;
    QTest::newRow("re-block a deleted, restored item")
        << 8u << 5 << 3 << QuarantineCounts{40, 15, 9, 16, 14} << 8 << 0x04u;
    QTest::newRow("remove a blocked item")
        << 4u << 6 << 0 << QuarantineCounts{39, 14, 10, 15, 13} << -1 << 0u;
    QTest::newRow("remove a hidden blocked item")
        << 4u << 6 << 8 << QuarantineCounts{39, 14, 10, 15, 14} << -1 << 0u;
    QTest::newRow("remove a deleted item")
        << 4u << 8 << 0 << QuarantineCounts{39, 15, 10, 14, 14} << -1 << 0u;
    QTest::newRow("remove every blocked item")
        << 7u << -1 << 0 << QuarantineCounts{25, 0, 10, 15, 0} << -1 << 0u;
}

// Only the code-7 row takes no item from a list; every other row picks the element at index in
// fromKind's list.
void TestConsoleService::actions() {
    QFETCH(std::uint32_t, code);
    QFETCH(int, fromKind);
    QFETCH(int, index);
    QFETCH(QuarantineCounts, after);
    QFETCH(int, kindAfter);
    QFETCH(std::uint32_t, flagsAfter);

    Harness h;
    QVERIFY(h.Start());
    wire::Element item;
    if (fromKind >= 0) {
        const Listing source = h.List(std::uint32_t(fromKind));
        QVERIFY(source.ok);
        QVERIFY(std::size_t(index) < source.elements.size());
        item = source.elements[std::size_t(index)];
    }

    const Answer a = h.Call(wire::ActionRequest(code, item.id));
    QCOMPARE(a.replies, 1);
    QVERIFY(a.bytes == wire::StatusReply(0));
    CompareCounts(h.service().Counts(), after);

    // Another service over the same file sees the change.
    h.Stop();
    QVERIFY(h.Start());
    QVERIFY(!h.service().SeededOnOpen());
    CompareCounts(h.service().Counts(), after);
    const Listing all = h.List(0);
    QVERIFY(all.ok);
    QCOMPARE(int(all.elements.size()), after.all);
    // After code 7 no item may be left in the blocked list, hidden ones included.
    if (code == 7) {
        for (const wire::Element& e : all.elements)
            QVERIFY(!OfKind(6, e.flags));
        return;
    }
    const auto found = std::find_if(all.elements.begin(), all.elements.end(),
                                    [&](const wire::Element& e) { return e.id == item.id; });
    // Removed items must be absent; otherwise the item keeps its location and action time and only
    // its flags change.
    if (kindAfter < 0) {
        QVERIFY(found == all.elements.end());
        return;
    }
    QVERIFY(found != all.elements.end());
    QCOMPARE(found->flags, flagsAfter);
    QVERIFY(OfKind(std::uint32_t(kindAfter), found->flags));
    QCOMPARE(Text(found->location), Text(item.location));
    QCOMPARE(found->actionTime, item.actionTime);
}

// Undo sets 0x80 on top of the item's flags, so 0x400 becomes 0x480, and redo must give back
// exactly the starting flags.
void TestConsoleService::undoRedoAndRemoveFromTheHistory_data() {
    QTest::addColumn<std::uint32_t>("kind"); // where the item starts, and where redo puts it back
    QTest::addColumn<int>("index");
    QTest::addColumn<std::uint32_t>("flags");
    QTest::addColumn<std::uint32_t>("undoneFlags");

    QTest::newRow("a neutralised item") << 6u << 0 << 0x00u << 0x80u;
    QTest::newRow("a hidden neutralised item") << 6u << 8 << 0x400u << 0x480u;
    QTest::newRow("a deleted item") << 8u << 0 << 0x04u << 0x84u;
}

// Sent as the module sends them through ModuleActionBytes: the undo is an unblock (6), the redo a
// re-block (8) and the removal code 4.
void TestConsoleService::undoRedoAndRemoveFromTheHistory() {
    QFETCH(std::uint32_t, kind);
    QFETCH(int, index);
    QFETCH(std::uint32_t, flags);
    QFETCH(std::uint32_t, undoneFlags);

    Harness h;
    QVERIFY(h.Start());
    const Listing source = h.List(kind);
    QVERIFY(source.ok);
    const wire::Element item = source.elements[std::size_t(index)];
    QCOMPARE(item.flags, flags);

    // The kinds that list the item now, with its flags there.
    auto whereIs = [&h, &item](std::uint32_t* flagsFound) {
        std::set<std::uint32_t> kinds;
        for (std::uint32_t k : {0u, 5u, 6u, 8u}) {
            const Listing listing = h.List(k);
            for (const wire::Element& e : listing.elements)
                if (e.id == item.id) {
                    kinds.insert(k);
                    *flagsFound = e.flags;
                }
        }
        return kinds;
    };
    // A value no checked item has, so a missing match shows up in the QCOMPARE.
    std::uint32_t found = 0xffffffff;

    // Undo: restored, out of its kind and into the undone items.
    QVERIFY(h.Call(ModuleActionBytes(6, item.id)).bytes == wire::StatusReply(0));
    QVERIFY(whereIs(&found) == (std::set<std::uint32_t>{0, 5}));
    QCOMPARE(found, undoneFlags);

    // Redo: the action again, back where it was, with the flags it had.
    QVERIFY(h.Call(ModuleActionBytes(8, item.id)).bytes == wire::StatusReply(0));
    // The list of every item (0) plus the starting kind; for the hidden item that is still 6,
    // since OfKind ignores 0x400.
    QVERIFY(whereIs(&found) == (std::set<std::uint32_t>{0, kind}));
    QCOMPARE(found, flags);

    // Remove: gone from every list; acting on it again finds nothing.
    QVERIFY(h.Call(ModuleActionBytes(4, item.id)).bytes == wire::StatusReply(0));
    QVERIFY(whereIs(&found).empty());
    QCOMPARE(h.service().Counts().all, kSample.all - 1);
    // Every action on an item that is gone gets the same answer, one the module reports.
    QVERIFY(h.Call(ModuleActionBytes(4, item.id)).bytes == wire::StatusReply(-1001));
    QVERIFY(h.Call(ModuleActionBytes(6, item.id)).bytes == wire::StatusReply(-1001));
    QVERIFY(h.Call(ModuleActionBytes(8, item.id)).bytes == wire::StatusReply(-1001));
}

// -1001 answers an action on an item that is not there; -2 answers what the service cannot act on:
// action code 5, list kind 3 or a position below -1.
void TestConsoleService::requestsAnsweredWithAnError_data() {
    QTest::addColumn<wire::Bytes>("request");
    QTest::addColumn<int>("result");

    QTest::newRow("remove of an unknown item") << wire::ActionRequest(4, kUnknownId) << -1001;
    QTest::newRow("unblock of an unknown item") << wire::ActionRequest(6, kUnknownId) << -1001;
    QTest::newRow("re-block of an unknown item") << wire::ActionRequest(8, kUnknownId) << -1001;
    QTest::newRow("unknown action code") << wire::ActionRequest(5, kNetpassId) << -2;
    QTest::newRow("unknown kind") << wire::ListRequest(3, 0, 0) << -2;
    QTest::newRow("position below -1") << wire::ListRequest(6, 0, -2) << -2;
}

// All are accepted (status 0) and answered once with only the result code; nothing changes and no
// enumeration is left open.
void TestConsoleService::requestsAnsweredWithAnError() {
    QFETCH(wire::Bytes, request);
    QFETCH(int, result);

    Harness h;
    QVERIFY(h.Start());
    const Answer a = h.Call(request);
    QCOMPARE(a.status, 0u);
    QCOMPARE(a.replies, 1);
    QCOMPARE(a.reply.result, result);
    QVERIFY(a.bytes == wire::StatusReply(result)); // no payload
    CompareCounts(h.service().Counts(), kSample);
    QCOMPARE(h.service().LiveEnumerations(), 0);
}

// Replies keep the order of the request, drop ids with no name and name a repeated id once: {2001,
// 3001, 2001} gives two results.
void TestConsoleService::detectionNames_data() {
    using Names = std::vector<std::pair<std::uint32_t, std::u16string>>;
    QTest::addColumn<std::vector<std::uint32_t>>("ids");
    QTest::addColumn<wire::Bytes>("expected");

    QTest::newRow("known ones answered in order, unknown left out")
        << std::vector<std::uint32_t>{4001, 9999, 1001}
        << wire::DetectionInfoReply(0, Names{{4001, u"Trj/Downloader.AB"}, {1001, u"Adware/OpenCandy"}});
    QTest::newRow("an identifier asked twice answered once")
        << std::vector<std::uint32_t>{2001, 3001, 2001}
        << wire::DetectionInfoReply(0, Names{{2001, u"PUP/Toolbar.Ask"}, {3001, u"HackTool/NetPass"}});
    QTest::newRow("only unknown ones")
        << std::vector<std::uint32_t>{7, 8} << wire::DetectionInfoReply(0, Names{});
    QTest::newRow("none asked") << std::vector<std::uint32_t>{} << wire::DetectionInfoReply(0, Names{});
}

// The reply's target is kInfoTarget, the one detection requests travel to.
void TestConsoleService::detectionNames() {
    QFETCH(std::vector<std::uint32_t>, ids);
    QFETCH(wire::Bytes, expected);

    Harness h;
    QVERIFY(h.Start());
    const Answer a = h.Call(wire::DetectionInfoRequest(ids));
    QCOMPARE(a.replies, 1);
    QCOMPARE(a.reply.moduleId, kInfoTarget);
    QCOMPARE(a.reply.result, 0);
    QVERIFY(a.bytes == expected);
}

void TestConsoleService::detectionNamesInBatchesOfAnySize_data() {
    QTest::addColumn<int>("size");

    QTest::newRow("one identifier") << 1;
    QTest::newRow("just over five hundred") << 501;
    QTest::newRow("a hundred thousand") << 100000;
}

void TestConsoleService::detectionNamesInBatchesOfAnySize() {
    QFETCH(int, size);

    // Ten-digit identifiers the service does not know, with two it knows among them: one at
    // the end and, in longer batches, one far into it.
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < size - 1; ++i)
        ids.push_back(4000000000u + std::uint32_t(i));
    // Example with size 501: 500 unknown ids from 4000000000 to 4000000499, then 4001, so the
    // reply names only 4001. With size 100000, index 700 becomes 1001, and the reply names 1001
    // before 4001, in request order.
    if (size > 700)
        ids[700] = 1001;
    ids.push_back(4001);
    std::vector<std::pair<std::uint32_t, std::u16string>> names;
    if (size > 700)
        names.emplace_back(1001, u"Adware/OpenCandy");
    names.emplace_back(4001, u"Trj/Downloader.AB");

    Harness h;
    QVERIFY(h.Start());
    const Answer a = h.Call(wire::DetectionInfoRequest(ids));
    QCOMPARE(a.replies, 1);
    QCOMPARE(a.reply.result, 0);
    QVERIFY(a.bytes == wire::DetectionInfoReply(0, names));
}

// Each row is a message the service must turn away without calling the handler: empty, not an
// envelope, the wrong class name, a target it does not serve, a body that does not match its
// target, a reply, an envelope with no payload, bytes cut short, or no handler to answer.
void TestConsoleService::rejectedBytes_data() {
    QTest::addColumn<wire::Bytes>("bytes");
    QTest::addColumn<bool>("withHandler");

    QTest::newRow("no bytes") << wire::Bytes{} << true;
    QTest::newRow("no envelope") << wire::Bytes{0x68, 0x65, 0x6c, 0x6c, 0x6f} << true;
    // The class name differs from the envelope's "class CNanoMessageBase *", so the bytes after it
    // are never read as a request.
    QTest::newRow("another class name first")
        << wire::Writer().text(u"class CNanoMessage *").u32(kListTarget).u64(1000).u32(0).bytes() << true;
    QTest::newRow("unknown target") << wire::RequestEnvelope(0x1234, ListPayload(6)) << true;
    QTest::newRow("list target, detection request")
        << wire::RequestEnvelope(kListTarget, InfoPayload()) << true;
    QTest::newRow("detection target, list request")
        << wire::RequestEnvelope(kInfoTarget, ListPayload(6)) << true;
    QTest::newRow("a reply, not a request") << wire::ListReply(0, 7, {}, -1) << true;
    QTest::newRow("an envelope without payload") << wire::StatusReply(0) << true;
    QTest::newRow("envelope cut short") << Cut(wire::ListRequest(6, 0, 0), 3) << true;
    QTest::newRow("request body cut short")
        << wire::RequestEnvelope(kListTarget, Cut(ListPayload(6), 4)) << true;
    QTest::newRow("no reply handler") << wire::ListRequest(6, 0, 0) << false;
}

// WaitUntilIdle and Stop come before the check, so a handler called late on a service thread would
// still be counted.
void TestConsoleService::rejectedBytes() {
    QFETCH(wire::Bytes, bytes);
    QFETCH(bool, withHandler);

    Harness h;
    QVERIFY(h.Start());
    RecordingHandler* handler = h.NewHandler();
    QCOMPARE(h.service().Submit(bytes.data(), std::uint32_t(bytes.size()), withHandler ? handler : nullptr),
             kNotSent);
    QVERIFY(h.service().WaitUntilIdle(kWait));
    h.Stop();
    QCOMPARE(handler->Calls(), 0);
}

void TestConsoleService::senderHandsTheBytesToTheService() {
    Harness h;
    // 20 ms of latency keeps the reply from being built before the request buffer is zeroed, so a
    // good page shows the service no longer needs the caller's bytes once Send returns; the 15
    // elements are the sample's blocked items.
    h.settings.latencyMs = 20;
    QVERIFY(h.Start());
    ServiceSender sender(&h.service());
    // Calls go through the ISendToIPCEx interface a module would hold.
    ISendToIPCEx* slots = &sender;

    // The bytes are the caller's again as soon as the call returns.
    wire::Bytes request = wire::ListRequest(6, 0, 0);
    RecordingHandler* handler = h.NewHandler();
    QCOMPARE(slots->Send(request.data(), std::uint32_t(request.size()), handler), 0u);
    std::fill(request.begin(), request.end(), std::uint8_t(0));
    QVERIFY(handler->WaitForCall(kWait));
    const wire::ListPage page = wire::ParseListPage(wire::ParseReply(handler->Bytes()));
    QVERIFY(page.ok);
    QCOMPARE(page.elements.size(), std::size_t(15));

    // A sender with no service refuses with kNotSent and never calls the handler.
    ServiceSender withoutService(nullptr);
    const wire::Bytes again = wire::ListRequest(6, 0, 0);
    RecordingHandler unused;
    QCOMPARE(withoutService.Send(again.data(), std::uint32_t(again.size()), &unused), kNotSent);
}

// Fault strings: "refuse" turns item actions away at Submit with kRefused, "error:N" answers with
// result N, in decimal or hex, and no payload, "no-names" answers detection requests with no
// results, and "silent" holds requests until the service stops. Some rows show requests a fault
// leaves alone.
void TestConsoleService::faults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<wire::Bytes>("request");
    QTest::addColumn<std::uint32_t>("status");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<wire::Bytes>("expected"); // the reply; empty: a list page is enough

    const wire::Bytes none;
    QTest::newRow("refuse: unblock refused")
        << "refuse" << wire::ActionRequest(6, kNetpassId) << kRefused << int(NeverCalled) << none;
    QTest::newRow("refuse: remove all refused")
        << "refuse" << wire::ActionRequest(7, Id{}) << kRefused << int(NeverCalled) << none;
    QTest::newRow("refuse: list pages still answered")
        << "refuse" << wire::ListRequest(6, 0, 0) << 0u << int(Answered) << none;
    QTest::newRow("error: a list page gets the code") << "error:-7" << wire::ListRequest(6, 0, 0) << 0u
                                                      << int(Answered) << wire::Envelope(kListTarget, -7, {});
    QTest::newRow("error: a remove gets the code") << "error:5" << wire::ActionRequest(4, kNetpassId) << 0u
                                                   << int(Answered) << wire::Envelope(kListTarget, 5, {});
    QTest::newRow("error: detection names get a code written in hex")
        << "error:0x80004005" << wire::DetectionInfoRequest({1001}) << 0u << int(Answered)
        << wire::Envelope(kInfoTarget, std::int32_t(0x80004005u), {});
    QTest::newRow("no-names: detection names without results")
        << "no-names" << wire::DetectionInfoRequest({1001, 2001}) << 0u << int(Answered)
        << wire::DetectionInfoReply(0, {});
    QTest::newRow("no-names: list pages still answered")
        << "no-names" << wire::ListRequest(6, 0, 0) << 0u << int(Answered) << none;
    QTest::newRow("silent: a list page held until the end")
        << "silent" << wire::ListRequest(6, 0, 0) << 0u << int(HeldUntilStop) << none;
    QTest::newRow("silent: a remove held until the end")
        << "silent" << wire::ActionRequest(4, kNetpassId) << 0u << int(HeldUntilStop) << none;
}

// After Stop the handler's calls give the outcome: refused requests stay uncalled, answered ones
// have one reply and held ones exactly one no-reply.
void TestConsoleService::faults() {
    QFETCH(QString, fault);
    QFETCH(wire::Bytes, request);
    QFETCH(std::uint32_t, status);
    QFETCH(int, outcome);
    QFETCH(wire::Bytes, expected);

    Harness h;
    h.settings.fault = fault;
    QVERIFY(h.Start());
    RecordingHandler* handler = h.NewHandler();
    QCOMPARE(h.service().Submit(request.data(), std::uint32_t(request.size()), handler), status);

    if (outcome == Answered) {
        QVERIFY(handler->WaitForCall(kWait));
        QCOMPARE(handler->Replies(), 1);
        if (expected.empty())
            QVERIFY(wire::ParseListPage(wire::ParseReply(handler->Bytes())).ok);
        else
            QVERIFY(handler->Bytes() == expected);
    } else {
        QVERIFY(h.service().WaitUntilIdle(kWait)); // held requests aside
        QCOMPARE(handler->Calls(), 0);
    }
    CompareCounts(h.service().Counts(), kSample); // nothing was carried out
    h.Stop();
    QCOMPARE(handler->Calls(), outcome == NeverCalled ? 0 : 1);
    QCOMPARE(handler->NoReplies(), outcome == HeldUntilStop ? 1 : 0);
}

// The text follows BlockedCount with singular, plural and zero wordings, and names an active fault
// after it.
void TestConsoleService::statusText_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("blocked");

    QTest::newRow("the sample quarantine") << ""
                                           << ""
                                           << "Demostración · 14 elementos bloqueados" << 14;
    QTest::newRow("one item blocked") << ""
                                      << "remove all, re-block one"
                                      << "Demostración · 1 elemento bloqueado" << 1;
    QTest::newRow("nothing blocked") << ""
                                     << "remove all"
                                     << "Demostración · ningún elemento bloqueado" << 0;
    QTest::newRow("a simulated fault")
        << "no-names"
        << ""
        << "Demostración · 14 elementos bloqueados · fallo simulado: no-names" << 14;
}

// "remove all" sends code 7; "re-block one" then re-blocks the newest undone item, leaving exactly
// one blocked.
void TestConsoleService::statusText() {
    QFETCH(QString, fault);
    QFETCH(QString, change);
    QFETCH(QString, text);
    QFETCH(int, blocked);

    Harness h;
    h.settings.fault = fault;
    QVERIFY(h.Start());
    if (change.startsWith("remove all"))
        QVERIFY(h.Call(wire::ActionRequest(7, Id{})).bytes == wire::StatusReply(0));
    if (change.endsWith("re-block one")) {
        const Listing undone = h.List(5);
        QVERIFY(undone.ok);
        QVERIFY(h.Call(wire::ActionRequest(8, undone.elements.front().id)).bytes == wire::StatusReply(0));
    }
    QCOMPARE(h.service().StatusText(), text);
    QCOMPARE(h.service().BlockedCount(), blocked);
}

// Twelve requests alternate between a list page and a detection name; each reply must come once
// from a thread other than the submitter's, and Stop must add no second call.
void TestConsoleService::repliesComeFromServiceThreads() {
    Harness h;
    QVERIFY(h.Start());
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<RecordingHandler*> handlers;
    for (int i = 0; i < 12; ++i) {
        const wire::Bytes request = i % 2 ? wire::DetectionInfoRequest({4001}) : wire::ListRequest(0, 0, 0);
        handlers.push_back(h.NewHandler());
        QCOMPARE(h.service().Submit(request.data(), std::uint32_t(request.size()), handlers.back()), 0u);
    }
    QVERIFY(h.service().WaitUntilIdle(kWait));
    for (RecordingHandler* handler : handlers) {
        QCOMPARE(handler->Replies(), 1);
        QVERIFY(handler->Thread() != caller);
    }
    h.Stop();
    for (RecordingHandler* handler : handlers)
        QCOMPARE(handler->Calls(), 1);
}

// If the service delivered replies one at a time, the second reply would wait behind the first
// handler and its WaitForCall would time out; the outer wait is twice kWait so it outlasts that
// inner one.
void TestConsoleService::slowHandlerDoesNotHoldUpOtherReplies() {
    Harness h;
    QVERIFY(h.Start());
    RecordingHandler* slow = h.NewHandler();
    RecordingHandler* next = h.NewHandler();
    std::atomic<bool> nextArrivedMeanwhile{false};
    // The first reply waits inside its handler until the second has been delivered.
    slow->during = [&] { nextArrivedMeanwhile = next->WaitForCall(kWait); };

    const wire::Bytes first = wire::ListRequest(6, 0, 0);
    const wire::Bytes second = wire::DetectionInfoRequest({1001});
    QCOMPARE(h.service().Submit(first.data(), std::uint32_t(first.size()), slow), 0u);
    QCOMPARE(h.service().Submit(second.data(), std::uint32_t(second.size()), next), 0u);
    QVERIFY(slow->WaitForCall(kWait * 2));
    QVERIFY(nextArrivedMeanwhile);
    QVERIFY(slow->Thread() != next->Thread());
    QVERIFY(slow->Thread() != std::this_thread::get_id());
    QVERIFY(next->Thread() != std::this_thread::get_id());
}

// Four threads send 30 requests each, 120 in all, mixing list pages, detection names, actions on
// an unknown item and cancels of handle 0; type (i + t) % 4 staggers the mix per thread. The go
// flag holds each thread until it is set, so submissions start together and overlap.
void TestConsoleService::manyRequestsFromSeveralThreads() {
    Harness h;
    h.settings.pageSize = 4;
    h.settings.latencyMs = 1;
    QVERIFY(h.Start());

    constexpr int kThreads = 4;
    constexpr int kEach = 30;
    // status starts at a value Submit is not expected to return, so a request never submitted
    // fails the check.
    struct Sent {
        RecordingHandler* handler = nullptr;
        int type = 0;
        std::uint32_t status = 0xffffffff;
    };
    std::vector<std::vector<Sent>> sent(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            sent[std::size_t(t)].push_back({h.NewHandler(), (i + t) % 4});
    auto requestOf = [](int type) {
        switch (type) {
        case 0:
            return wire::ListRequest(6, 0, 0);
        case 1:
            return wire::DetectionInfoRequest({4001});
        case 2:
            return wire::ActionRequest(6, kUnknownId);
        default:
            return wire::ListRequest(0, 0, -1);
        }
    };

    std::vector<std::thread::id> submitters(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            submitters[std::size_t(t)] = std::this_thread::get_id();
            while (!go)
                std::this_thread::yield();
            for (Sent& s : sent[std::size_t(t)]) {
                const wire::Bytes request = requestOf(s.type);
                s.status = h.service().Submit(request.data(), std::uint32_t(request.size()), s.handler);
            }
        });
    }
    go = true;
    for (std::thread& t : threads)
        t.join();
    QVERIFY(h.service().WaitUntilIdle(kWait));

    std::set<std::uint32_t> handles;
    for (const auto& perThread : sent) {
        for (const Sent& s : perThread) {
            QCOMPARE(s.status, 0u);
            QCOMPARE(s.handler->Replies(), 1);
            QCOMPARE(s.handler->NoReplies(), 0);
            QVERIFY(s.handler->Thread() != std::this_thread::get_id());
            // The reply thread must also differ from every submitting thread, so no reply is
            // delivered inside Submit.
            QVERIFY(std::find(submitters.begin(), submitters.end(), s.handler->Thread()) == submitters.end());
            const wire::Bytes bytes = s.handler->Bytes();
            if (s.type == 0) {
                const wire::ListPage page = wire::ParseListPage(wire::ParseReply(bytes));
                QVERIFY(page.ok);
                // Page size 4 against 15 blocked items: each list request gets a full first page,
                // and its enumeration stays open.
                QCOMPARE(page.elements.size(), std::size_t(4));
                QVERIFY(handles.insert(page.listHandle).second); // each enumeration its own handle
            } else if (s.type == 1) {
                QVERIFY(bytes == wire::DetectionInfoReply(0, {{4001, u"Trj/Downloader.AB"}}));
            } else if (s.type == 2) {
                QVERIFY(bytes == wire::StatusReply(-1001));
            } else {
                // Type 3 cancels handle 0, answered with status 0 and no payload as in cancel.
                QVERIFY(bytes == wire::StatusReply(0));
            }
        }
    }
    h.Stop();
    for (const auto& perThread : sent)
        for (const Sent& s : perThread)
            QCOMPARE(s.handler->Calls(), 1);
}

void TestConsoleService::destructionAnswersOutstandingRequests_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("latencyMs");

    QTest::newRow("held by a silent service") << "silent" << 0;
    QTest::newRow("waiting out an hour of latency") << "" << 3600 * 1000;
}

// Twenty requests are held, either by the silent fault or by an hour of latency; Stop must return
// quickly and give each exactly one no-reply, from a thread other than the test's.
void TestConsoleService::destructionAnswersOutstandingRequests() {
    QFETCH(QString, fault);
    QFETCH(int, latencyMs);

    Harness h;
    h.settings.fault = fault;
    h.settings.latencyMs = latencyMs;
    QVERIFY(h.Start());
    std::vector<RecordingHandler*> handlers;
    for (int i = 0; i < 20; ++i) {
        const wire::Bytes request = i % 2 ? wire::DetectionInfoRequest({1001}) : wire::ListRequest(6, 0, 0);
        handlers.push_back(h.NewHandler());
        QCOMPARE(h.service().Submit(request.data(), std::uint32_t(request.size()), handlers.back()), 0u);
    }
    for (RecordingHandler* handler : handlers)
        QCOMPARE(handler->Calls(), 0);

    QElapsedTimer stopping;
    stopping.start();
    h.Stop();
    // Far below the latency: stopping never waits for a request to fall due.
    QVERIFY2(stopping.elapsed() < 30000, qPrintable(QString::number(stopping.elapsed())));
    for (RecordingHandler* handler : handlers) {
        QCOMPARE(handler->NoReplies(), 1);
        QCOMPARE(handler->Replies(), 0);
        QVERIFY(handler->Thread() != std::this_thread::get_id());
    }
}

// Actions are sent as the module sends them, and the item then lies in kindAfter; PsExec starts
// undone, so a re-block makes it blocked.
void TestConsoleService::acceptedActionsAreCarriedOutOnStop_data() {
    QTest::addColumn<wire::Bytes>("request");
    QTest::addColumn<Id>("item");
    QTest::addColumn<int>("kindAfter"); // -1: gone

    QTest::newRow("an unblock") << ModuleActionBytes(6, kNetpassId) << kNetpassId << 5;
    QTest::newRow("a remove") << ModuleActionBytes(4, kNetpassId) << kNetpassId << -1;
    QTest::newRow("a re-block of an undone item") << ModuleActionBytes(8, kPsExecId) << kPsExecId << 6;
}

// With an hour of latency the action is still pending at Stop; unlike the list and detection
// requests in destructionAnswersOutstandingRequests, it is carried out and answered with status 0
// rather than a no-reply.
void TestConsoleService::acceptedActionsAreCarriedOutOnStop() {
    QFETCH(wire::Bytes, request);
    QFETCH(Id, item);
    QFETCH(int, kindAfter);

    Harness h;
    h.settings.latencyMs = 3600 * 1000;
    QVERIFY(h.Start());
    RecordingHandler* handler = h.NewHandler();
    QCOMPARE(h.service().Submit(request.data(), std::uint32_t(request.size()), handler), 0u);
    QCOMPARE(handler->Calls(), 0);
    // The console closes while the request waits out its latency.
    h.Stop();
    QCOMPARE(handler->Replies(), 1);
    QCOMPARE(handler->NoReplies(), 0);
    QVERIFY(handler->Bytes() == wire::StatusReply(0));

    // A new service with no latency lists the three kinds to find where the item ended up in the
    // file.
    h.settings.latencyMs = 0;
    QVERIFY(h.Start());
    std::set<int> kinds;
    for (std::uint32_t kind : {5u, 6u, 8u}) {
        const Listing listing = h.List(kind);
        QVERIFY(listing.ok);
        for (const wire::Element& e : listing.elements)
            if (e.id == item)
                kinds.insert(int(kind));
    }
    QCOMPARE(kinds, kindAfter < 0 ? std::set<int>{} : std::set<int>{kindAfter});
}

// Only a missing file, a file of no bytes or a SQLite database with nothing in it is seeded; a
// database with tables or marks of its own is refused, reseed or not.
void TestConsoleService::onlyANewFileIsSeeded_data() {
    QTest::addColumn<QStringList>("statements"); // run on the file first; "" for a file of no bytes
    QTest::addColumn<bool>("reseed");
    QTest::addColumn<bool>("refused");

    QTest::newRow("no file yet") << QStringList() << false << false;
    QTest::newRow("a file of no bytes") << QStringList{""} << false << false;
    QTest::newRow("a database with nothing in it")
        << QStringList{"PRAGMA user_version = 0"} << false << false;
    QTest::newRow("an address book") << kContacts << false << true;
    QTest::newRow("an address book, reseeded") << kContacts << true << true;
    QTest::newRow("an address book at version 1")
        << (kContacts + QStringList{"PRAGMA user_version = 1"}) << false << true;
    QTest::newRow("tables named like ours, version 0")
        << QStringList{"CREATE TABLE items (x)", "CREATE TABLE detections (y)"} << false << true;
    QTest::newRow("a store marked by another application")
        << QStringList{"CREATE TABLE items (x)", "CREATE TABLE detections (y)", "PRAGMA user_version = 1",
                       "PRAGMA application_id = 1234"}
        << false << true;
}

// When refused, the reason names the file by absolute path, the error text contains the path as
// given, and the file's bytes stay exactly as they were.
void TestConsoleService::onlyANewFileIsSeeded() {
    QFETCH(QStringList, statements);
    QFETCH(bool, reseed);
    QFETCH(bool, refused);

    Harness h;
    h.settings.reseed = reseed;
    const QString path = h.settings.storePath;
    if (statements == QStringList{""}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (!statements.isEmpty()) {
        QVERIFY(RunSql(path, statements));
    }
    const QByteArray before = FileBytes(path);

    ProtectionService service(h.settings);
    QString error;
    QCOMPARE(service.Open(&error), !refused);
    if (!refused) {
        QVERIFY(service.SeededOnOpen());
        CompareCounts(service.Counts(), kSample);
        return;
    }
    QCOMPARE(int(service.OpenError().code), int(StoreOpenError::Code::ForeignDatabase));
    QCOMPARE(service.OpenError().path, QFileInfo(path).absoluteFilePath());
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY(!service.IsOpen());
    QVERIFY(FileBytes(path) == before);
}

// Only the not-a-database case keeps the driver's own message in detail, apart from the sentence.
void TestConsoleService::openErrorsSayWhatAndWhere_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("where"); // the file named in the sentence, under the test's folder
    QTest::addColumn<QString>("text");  // %1 for the path
    QTest::addColumn<bool>("detail");   // the driver's words are kept apart

    QTest::newRow("a file that is no database")
        << "garbage" << int(StoreOpenError::Code::NotADatabase) << "quarantine.sqlite"
        << "El archivo %1 no es una base de datos SQLite: no se usa como almacén de cuarentena." << true;
    QTest::newRow("a folder that cannot be made")
        << "file in the way" << int(StoreOpenError::Code::CannotCreateFolder) << "blocker/sub"
        << "No se puede crear la carpeta %1 para el almacén de cuarentena." << false;
    QTest::newRow("a store of a newer version")
        << "newer" << int(StoreOpenError::Code::NewerVersion) << "quarantine.sqlite"
        << "El almacén de cuarentena %1 es de una versión más reciente de la consola (esquema 3)." << false;
    QTest::newRow("another program's database")
        << "contacts" << int(StoreOpenError::Code::ForeignDatabase) << "quarantine.sqlite"
        << "La base de datos %1 no es un almacén de cuarentena de la consola: no se ha modificado." << false;
}

// The path in the reason and in the sentence is absolute; in the folder case it names blocker/sub,
// the folder that could not be made, not the store file.
void TestConsoleService::openErrorsSayWhatAndWhere() {
    QFETCH(QString, setup);
    QFETCH(int, code);
    QFETCH(QString, where);
    QFETCH(QString, text);
    QFETCH(bool, detail);

    Harness h;
    SpoilStore(h, setup);
    if (QTest::currentTestFailed())
        return;

    ProtectionService service(h.settings);
    QString error;
    QVERIFY(!service.Open(&error));
    const StoreOpenError reason = service.OpenError();
    QCOMPARE(int(reason.code), code);
    const QString path = QFileInfo(h.FilePath(where)).absoluteFilePath();
    QCOMPARE(reason.path, path);
    QCOMPARE(StoreOpenErrorText(reason), text.arg(path));
    QCOMPARE(error, text.arg(path));
    QCOMPARE(!reason.detail.isEmpty(), detail);
    // Translated, the sentence is the catalogue's, with the same path put in.
    const QString translated = StoreOpenErrorText(reason, [](const QString& key) { return "<" + key + ">"; });
    // The translator sees the sentence with %1 still in it, and the path is filled in afterwards:
    // with this bracketing translator the result is "<" + text + ">" with %1 replaced.
    QCOMPARE(translated, ("<" + text + ">").arg(path));
}

// Two QuarantineStore objects on one file: the second open finds the sample already there and does
// not seed. ChangedElsewhere reports a change made through the other object once, then false, and
// a store's own change never counts.
void TestConsoleService::storesNoticeChangesByOthers() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.sqlite"));
    QuarantineStore first;
    QuarantineStore second;
    StoreOptions sample;
    sample.sample = true;
    sample.now = SeedClock();
    QVERIFY(first.Open(path, sample, nullptr));
    QVERIFY(second.Open(path, sample, nullptr));
    QCOMPARE(second.SeededOnOpen(), false);
    QCOMPARE(first.ChangedElsewhere(), std::optional<bool>(false));
    QCOMPARE(second.ChangedElsewhere(), std::optional<bool>(false));

    ST_BLELEMENT::Identifier netpass{};
    std::copy(kNetpassId.begin(), kNetpassId.end(), netpass.begin());
    QCOMPARE(first.Remove(netpass), QuarantineStore::Change::Done);
    // Its own change is no news to the first; the second sees it once.
    QCOMPARE(first.ChangedElsewhere(), std::optional<bool>(false));
    QCOMPARE(second.ChangedElsewhere(), std::optional<bool>(true));
    QCOMPARE(second.ChangedElsewhere(), std::optional<bool>(false));
    // The second's own Remove then finds nothing, and its counts already show 39.
    QCOMPARE(second.Remove(netpass), QuarantineStore::Change::NotFound);
    QCOMPARE(second.Counts()->all, kSample.all - 1);
}

// With watchMs 0 neither service checks on a timer, so changes are seen only through
// CheckStoreNow. The second's listener and StoreGeneration advance once for the first's removal,
// and a further check finds nothing new.
void TestConsoleService::serviceNoticesChangesByOthers() {
    Harness first;
    first.settings.watchMs = 0; // looks only when asked
    QVERIFY(first.Start());
    ServiceSettings secondSettings = first.settings;
    ProtectionService second(secondSettings);
    std::atomic<int> notices{0};
    second.SetStoreChangedListener([&notices] { ++notices; });
    QVERIFY(second.Open(nullptr));
    CompareCounts(second.Counts(), kSample);

    QVERIFY(!second.CheckStoreNow());
    QCOMPARE(second.StoreGeneration(), std::uint64_t(0));
    QVERIFY(first.Call(wire::ActionRequest(4, kNetpassId)).bytes == wire::StatusReply(0));
    // The first made the change: nothing for it to notice.
    QVERIFY(!first.service().CheckStoreNow());
    QCOMPARE(first.service().StoreGeneration(), std::uint64_t(0));

    QVERIFY(second.CheckStoreNow());
    QCOMPARE(second.StoreGeneration(), std::uint64_t(1));
    QCOMPARE(notices.load(), 1);
    QCOMPARE(second.Counts().all, kSample.all - 1);
    // Netpass was a shown blocked item, so BlockedCount drops from 14 to 13.
    QCOMPARE(second.BlockedCount(), kSample.shown - 1);
    QVERIFY(!second.CheckStoreNow());
    QCOMPARE(notices.load(), 1);
}

// Here the second polls every 20 ms; QTRY waits up to 20 s for it to see the first's code 7 on its
// own.
void TestConsoleService::serviceLooksForChangesOnItsOwn() {
    Harness first;
    first.settings.watchMs = 0;
    QVERIFY(first.Start());
    ServiceSettings secondSettings = first.settings;
    secondSettings.watchMs = 20;
    ProtectionService second(secondSettings);
    QVERIFY(second.Open(nullptr));
    QVERIFY(first.Call(wire::ActionRequest(7, Id{})).bytes == wire::StatusReply(0));
    QTRY_COMPARE_WITH_TIMEOUT(second.StoreGeneration(), std::uint64_t(1), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(second.BlockedCount(), 0, 20000);
}

void TestConsoleService::actionsOnGoneItems_data() {
    QTest::addColumn<std::uint8_t>("code");
    QTest::newRow("remove") << std::uint8_t(4);
    QTest::newRow("unblock") << std::uint8_t(6);
    QTest::newRow("re-block") << std::uint8_t(8);
}

// The second service has not checked for changes when the action arrives; acting on the removed
// item must answer -1001 and also refresh its counts, bump its generation and call its listener
// once.
void TestConsoleService::actionsOnGoneItems() {
    QFETCH(std::uint8_t, code);

    Harness first;
    first.settings.watchMs = 0;
    QVERIFY(first.Start());
    ProtectionService second(first.settings);
    std::atomic<int> notices{0};
    second.SetStoreChangedListener([&notices] { ++notices; });
    QVERIFY(second.Open(nullptr));
    QVERIFY(first.Call(wire::ActionRequest(4, kNetpassId)).bytes == wire::StatusReply(0));

    // The second still shows the item and acts on it.
    const wire::Bytes request = ModuleActionBytes(code, kNetpassId);
    RecordingHandler handler;
    QCOMPARE(second.Submit(request.data(), std::uint32_t(request.size()), &handler), 0u);
    QVERIFY(handler.WaitForCall());
    // Result -1001 (0xFFFFFC17), no payload: the module reports a failed action.
    wire::Bytes expected = {0x19, 0x00, 0x00, 0x00};
    // The class name in UTF-16 after the count 25, which is 24 characters plus the terminator.
    for (char c : std::string("class CNanoMessageBase *"))
        expected.insert(expected.end(), {std::uint8_t(c), 0x00});
    // Then the terminator, the target 0x400c000 in little-endian, the result word, and eight zero
    // bytes with no payload after them.
    expected.insert(expected.end(), {0x00, 0x00, 0x00, 0xC0, 0x00, 0x04, 0x17, 0xFC, 0xFF, 0xFF, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    QVERIFY(handler.Bytes() == expected);
    // And its clients are told that what they show is out of date.
    QCOMPARE(second.StoreGeneration(), std::uint64_t(1));
    QCOMPARE(notices.load(), 1);
    QCOMPARE(second.Counts().all, kSample.all - 1);
}

// Runs the tests without a GUI application; the moc output included below is needed because the
// Q_OBJECT test class is declared in this file.
QTEST_GUILESS_MAIN(TestConsoleService)
#include "tst_console_service.moc"
