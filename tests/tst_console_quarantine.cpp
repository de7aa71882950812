// The protection's quarantine on real files in temporary folders: what a scan and each action do
// to the files and to the store, every refusal (and that it changes nothing), two consoles on one
// item, a store of before, a lost store, and the answers the module reads, byte for byte.
#include "support/protectionfixture.h"
#include "support/sqlbyhand.h"

#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace protection;
using namespace testfiles;
using namespace sqlbyhand;

Q_DECLARE_METATYPE(testfiles::Sample)

namespace {

constexpr std::uint32_t kRemove = 4;
constexpr std::uint32_t kUnblock = 6;
constexpr std::uint32_t kRemoveAll = 7;
constexpr std::uint32_t kReblock = 8;

bool Exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Sets a file's modification time to a moment of its own (whole seconds and some nanoseconds).
bool SetMtime(const QString& path, qint64 seconds, long nanoseconds) {
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

int SqlCount(const QString& store, const QString& statement) {
    int count = -1;
    return RunSql(store, {statement}, &count) ? count : -1;
}

// The one item a scan of one detected file caught.
std::optional<Id> CatchOne(Fixture& f, const QString& relative, const QByteArray& bytes) {
    if (!f.Put(relative, bytes))
        return std::nullopt;
    const Fixture::ScanRun run = f.Scan({f.File(relative)});
    if (run.findings.size() != 1 || run.findings[0].outcome != Quarantine::Catch::Outcome::Quarantined)
        return std::nullopt;
    return run.findings[0].identifier;
}

} // namespace

class TestConsoleQuarantine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // What a scan catches.
    void aScanMovesWhatItDetectsIntoTheVault_data();
    void aScanMovesWhatItDetectsIntoTheVault();
    void theListAndTheNameByteForByte();
    void detectionIdentifiersAreStable();
    void theWalkFollowsNoLinkAndSkipsWhatIsNoFile();
    void aScanThatDeletesRecordsDeletedItems();

    // The actions, on the files.
    void unblockRestoresTheFileAsItWas();
    void anUnblockedFileIsNotCaughtAgain();
    void redoMovesItBackIntoTheVault();
    void removeDeletesTheVaultCopyForGood();
    void removingARestoredItemKeepsTheFile();
    void removeAllTakesEachItemOnItsOwn();
    void movesAcrossFileSystems_data();
    void movesAcrossFileSystems();

    // Refusals: each changes nothing.
    void restoreRefusals_data();
    void restoreRefusals();
    void redoRefusals_data();
    void redoRefusals();
    void catchRefusals_data();
    void catchRefusals();

    // Stores and consoles.
    void twoConsolesActOnAnItemOnce_data();
    void twoConsolesActOnAnItemOnce();
    void aStoreOfBeforeKeepsWorking();
    void aLostStoreIsIndexedAgainFromTheVault();
    void theActionLogIsAppendOnly();
};

void TestConsoleQuarantine::initTestCase() {
    QVERIFY(QFileInfo::exists(SignatureFile()));
    // Modes are compared as written.
    ::umask(022);
}

void TestConsoleQuarantine::aScanMovesWhatItDetectsIntoTheVault_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::uint32_t>("category");
    QTest::addColumn<std::uint32_t>("itemType");

    QTest::newRow("the standard test file: malware") << Eicar() << kEicarName << 20u << 204u;
    QTest::newRow("adware: unwanted, adware")
        << SampleOf(Sample::Adware, "one") << NameOf(Sample::Adware) << 100u << 201u;
    QTest::newRow("toolbar: unwanted, toolbar")
        << SampleOf(Sample::Toolbar) << NameOf(Sample::Toolbar) << 100u << 202u;
    QTest::newRow("network tool: unwanted, network tool")
        << SampleOf(Sample::NetworkTool) << NameOf(Sample::NetworkTool) << 100u << 203u;
    QTest::newRow("heuristics") << SampleOf(Sample::Heuristic) << NameOf(Sample::Heuristic) << 4u << 204u;
    QTest::newRow("malware sample") << SampleOf(Sample::Malware) << NameOf(Sample::Malware) << 20u << 204u;
}

void TestConsoleQuarantine::aScanMovesWhatItDetectsIntoTheVault() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(std::uint32_t, category);
    QFETCH(std::uint32_t, itemType);

    Fixture f;
    QVERIFY(f.Start());
    QVERIFY(f.Put(QStringLiteral("Descargas/oferta.exe"), bytes));
    QVERIFY(f.Put(QStringLiteral("Descargas/notas.txt"), "nothing to see"));
    const Fixture::ScanRun run = f.ScanFiles();
    QCOMPARE(run.progress.filesScanned, 2);
    QCOMPARE(run.progress.detections, 1);
    QCOMPARE(run.progress.handled, 1);
    QCOMPARE(run.progress.problems, 0);
    QCOMPARE(run.findings.size(), std::size_t(1));
    const ScanFinding& found = run.findings[0];
    QCOMPARE(found.detection, name); // without the suffix of unofficial signatures
    QCOMPARE(found.path, f.File(QStringLiteral("Descargas/oferta.exe")));
    QVERIFY(found.outcome == Quarantine::Catch::Outcome::Quarantined);

    // Gone from its place, whole in the vault: owner-readable only, never executable, in a folder
    // only the user enters, under a generated name with its record beside it.
    QVERIFY(!Exists(found.path));
    QVERIFY(Exists(f.File(QStringLiteral("Descargas/notas.txt"))));
    const QStringList vault = f.VaultFiles();
    QCOMPARE(vault.size(), 1);
    const QString copy = f.VaultFolder() + QLatin1Char('/') + vault[0];
    QCOMPARE(Read(copy), bytes);
    QCOMPARE(ModeOf(copy) & 07777, mode_t(0400));
    QCOMPARE(ModeOf(f.VaultFolder()) & 07777, mode_t(0700));
    QVERIFY(Exists(copy + QStringLiteral(".meta")));

    // Blocked for the suspects window, a neutralised action for the history.
    const std::optional<wire::Element> blocked = f.Find(6, found.identifier);
    QVERIFY(blocked);
    QCOMPARE(QString::fromStdU16String(blocked->location), found.path);
    QCOMPARE(blocked->category, category);
    QCOMPARE(blocked->itemType, itemType);
    QCOMPARE(blocked->flags, 0u);
    QCOMPARE(blocked->infoId, blocked->detectionId);
    QVERIFY(f.Find(0, found.identifier));
    QVERIFY(!f.Find(5, found.identifier));
    QVERIFY(!f.Find(8, found.identifier));
    QCOMPARE(f.service().BlockedCount(), 1);
    const Answer names = f.Call(wire::DetectionInfoRequest({blocked->detectionId}));
    QVERIFY(names.bytes == wire::DetectionInfoReply(0, {{blocked->detectionId, name.toStdU16String()}}));
}

void TestConsoleQuarantine::theListAndTheNameByteForByte() {
    Fixture f;
    QVERIFY(f.Start());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const std::optional<Id> id = CatchOne(f, QStringLiteral("a/eicar.com"), Eicar());
    QVERIFY(id);
    const wire::ListPage page = wire::ParseListPage(f.Call(wire::ListRequest(6, 0, 0)).reply);
    QVERIFY(page.ok);
    QCOMPARE(page.elements.size(), std::size_t(1));
    const std::uint64_t when = page.elements[0].actionTime;
    const std::uint64_t epoch = 116444736000000000ULL;
    QVERIFY(when >= epoch + std::uint64_t(before.toMSecsSinceEpoch()) * 10000 - 10000000);
    QVERIFY(when <= epoch + std::uint64_t(QDateTime::currentMSecsSinceEpoch()) * 10000);

    // The identifier of "Eicar-Test-Signature": FNV-1a of its UTF-8 bytes folded into the range
    // the service gives names (0x10000000 + hash % 0x6FFFFFFF).
    const std::uint32_t detection = 0x10000000u + 0x91327EC5u % 0x6FFFFFFFu;
    wire::Element e;
    e.id = *id;
    e.location = f.File(QStringLiteral("a/eicar.com")).toStdU16String();
    e.actionTime = when;
    e.category = 20;
    e.itemType = 204;
    e.infoId = detection;
    e.detectionId = detection;
    QVERIFY(f.Call(wire::ListRequest(6, 0, 0)).bytes == wire::ListReply(0, page.listHandle + 1, {e}, -1));
    QVERIFY(f.Call(wire::DetectionInfoRequest({detection, 77})).bytes ==
            wire::DetectionInfoReply(0, {{detection, u"Eicar-Test-Signature"}}));
}

void TestConsoleQuarantine::detectionIdentifiersAreStable() {
    std::vector<std::uint32_t> ids;
    for (int store = 0; store < 2; ++store) {
        Fixture f;
        QVERIFY(f.Start());
        // In another order in each store.
        QVERIFY(f.Put(QStringLiteral("1"), store == 0 ? Eicar() : SampleOf(Sample::Toolbar)));
        QVERIFY(f.Put(QStringLiteral("2"), store == 0 ? SampleOf(Sample::Toolbar) : Eicar()));
        QCOMPARE(f.ScanFiles().progress.handled, 2);
        std::map<std::u16string, std::uint32_t> byName;
        for (const wire::Element& e : f.List(6)) {
            const wire::Bytes names = f.Call(wire::DetectionInfoRequest({e.detectionId})).bytes;
            const auto results = wire::ParseDetectionInfo(wire::ParseReply(names));
            QVERIFY(results && results->size() == 1);
            byName[results->front().name] = e.detectionId;
        }
        QCOMPARE(byName.size(), std::size_t(2));
        ids.push_back(byName[u"Eicar-Test-Signature"]);
        ids.push_back(byName[u"PUA.Zrun.Toolbar.TestSample"]);
    }
    QCOMPARE(ids[0], ids[2]);
    QCOMPARE(ids[1], ids[3]);
    QVERIFY(ids[0] != ids[1]);
}

void TestConsoleQuarantine::theWalkFollowsNoLinkAndSkipsWhatIsNoFile() {
    Fixture f;
    QVERIFY(f.Start());
    QTemporaryDir outside;
    QVERIFY(Write(outside.filePath(QStringLiteral("elsewhere.exe")), Eicar()));
    QVERIFY(QDir().mkpath(f.File(QStringLiteral("a/b/c"))));
    QVERIFY(f.Put(QStringLiteral("a/b/c/deep.bin"), SampleOf(Sample::Adware)));
    QVERIFY(
        QFile::link(outside.filePath(QStringLiteral("elsewhere.exe")), f.File(QStringLiteral("a/link.exe"))));
    QVERIFY(QFile::link(outside.path(), f.File(QStringLiteral("a/linked-folder"))));
    // A pipe nobody writes to would hold a scan that opened it for ever.
    QCOMPARE(::mkfifo(QFile::encodeName(f.File(QStringLiteral("a/pipe"))).constData(), 0600), 0);
    // Even asked to, a scan does not enter the vault.
    const Fixture::ScanRun run = f.Scan({f.FilesFolder(), f.VaultFolder()});
    QCOMPARE(run.progress.filesScanned, 1);
    QCOMPARE(run.findings.size(), std::size_t(1));
    QCOMPARE(run.findings[0].path, f.File(QStringLiteral("a/b/c/deep.bin")));
    QCOMPARE(Read(outside.filePath(QStringLiteral("elsewhere.exe"))), Eicar());
    const Fixture::ScanRun again = f.Scan({f.VaultFolder()});
    QCOMPARE(again.progress.filesScanned, 0);
    QCOMPARE(f.VaultFiles().size(), 1);

    // A path that is not there is a problem of the scan, and the others are scanned all the same.
    QVERIFY(f.Put(QStringLiteral("x.exe"), Eicar()));
    const Fixture::ScanRun missing =
        f.Scan({f.File(QStringLiteral("nothing-here")), f.File(QStringLiteral("x.exe"))});
    QCOMPARE(missing.problems.size(), std::size_t(1));
    QVERIFY(missing.problems[0].kind == ScanProblem::Kind::Missing);
    QCOMPARE(missing.progress.handled, 1);
}

void TestConsoleQuarantine::aScanThatDeletesRecordsDeletedItems() {
    Fixture f;
    QVERIFY(f.Start());
    QVERIFY(f.Put(QStringLiteral("del.exe"), Eicar()));
    const Fixture::ScanRun run = f.ScanFiles(true);
    QCOMPARE(run.findings.size(), std::size_t(1));
    QVERIFY(run.findings[0].outcome == Quarantine::Catch::Outcome::Deleted);
    QVERIFY(!Exists(f.File(QStringLiteral("del.exe"))));
    QVERIFY(f.VaultFiles().isEmpty());
    const Id id = run.findings[0].identifier;
    // A deleted item: the history's "eliminado/a" row, not in the suspects window.
    const std::optional<wire::Element> deleted = f.Find(8, id);
    QVERIFY(deleted);
    QCOMPARE(deleted->flags, 0x04u);
    QVERIFY(!f.Find(6, id));
    // Nothing to put back.
    QCOMPARE(f.Act(kUnblock, id), -1011);
    QCOMPARE(f.Find(8, id)->flags, 0x04u);
    QCOMPARE(f.Act(kRemove, id), 0);
    QVERIFY(!f.Find(0, id));
}

void TestConsoleQuarantine::unblockRestoresTheFileAsItWas() {
    Fixture f;
    QVERIFY(f.Start());
    const QString path = f.File(QStringLiteral("bin/tool"));
    QVERIFY(f.Put(QStringLiteral("bin/tool"), SampleOf(Sample::NetworkTool, "x")));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 06751) == 0);
    QVERIFY(SetMtime(path, 1600000000, 123456789));
    const Fixture::ScanRun run = f.ScanFiles();
    QCOMPARE(run.findings.size(), std::size_t(1));
    const Id id = run.findings[0].identifier;
    QVERIFY(!Exists(path));

    // The module's unblock (the history's undo is the same request).
    QCOMPARE(f.Act(kUnblock, id), 0);
    QCOMPARE(Read(path), SampleOf(Sample::NetworkTool, "x"));
    // Its mode without set-user-ID and set-group-ID, its time to the nanosecond.
    QCOMPARE(ModeOf(path) & 07777, mode_t(0751));
    QCOMPARE(MtimeNsOf(path), 1600000000LL * 1000000000LL + 123456789LL);
    QVERIFY(f.VaultFiles().isEmpty());
    QVERIFY(f.VaultEntries().filter(QStringLiteral(".meta")).isEmpty());
    const std::optional<wire::Element> undone = f.Find(5, id);
    QVERIFY(undone);
    QCOMPARE(undone->flags, 0x80u);
    QVERIFY(!f.Find(6, id));
    QCOMPARE(f.service().BlockedCount(), 0);
    // Unblocked by another console meanwhile: this one is told the item is gone.
    QCOMPARE(f.Act(kUnblock, id), -1001);
}

void TestConsoleQuarantine::anUnblockedFileIsNotCaughtAgain() {
    Fixture f;
    QVERIFY(f.Start());
    const std::optional<Id> id = CatchOne(f, QStringLiteral("keep.exe"), SampleOf(Sample::Adware, "mine"));
    QVERIFY(id);
    QCOMPARE(f.Act(kUnblock, *id), 0);
    // Allowed by its hash, wherever it is: the same bytes under another name too.
    QVERIFY(f.Put(QStringLiteral("copy/keep2.exe"), SampleOf(Sample::Adware, "mine")));
    QVERIFY(f.Put(QStringLiteral("other.exe"), SampleOf(Sample::Adware, "not mine")));
    const Fixture::ScanRun run = f.ScanFiles();
    QCOMPARE(run.progress.detections, 3);
    QCOMPARE(run.progress.allowed, 2);
    QCOMPARE(run.progress.handled, 1);
    QVERIFY(Exists(f.File(QStringLiteral("keep.exe"))));
    QVERIFY(Exists(f.File(QStringLiteral("copy/keep2.exe"))));
    QVERIFY(!Exists(f.File(QStringLiteral("other.exe"))));
}

void TestConsoleQuarantine::redoMovesItBackIntoTheVault() {
    Fixture f;
    QVERIFY(f.Start());
    const QString path = f.File(QStringLiteral("redo.exe"));
    const std::optional<Id> id = CatchOne(f, QStringLiteral("redo.exe"), Eicar());
    QVERIFY(id);
    QCOMPARE(f.Act(kUnblock, *id), 0);
    QCOMPARE(SqlCount(f.StorePath(), QStringLiteral("SELECT COUNT(*) FROM allowed")), 1);

    QCOMPARE(f.Act(kReblock, *id), 0);
    QVERIFY(!Exists(path));
    QCOMPARE(f.VaultFiles().size(), 1);
    QCOMPARE(Read(f.VaultFolder() + QLatin1Char('/') + f.VaultFiles()[0]), Eicar());
    QCOMPARE(f.Find(6, *id)->flags, 0u);
    // No longer allowed: it is blocked again.
    QCOMPARE(SqlCount(f.StorePath(), QStringLiteral("SELECT COUNT(*) FROM allowed")), 0);
    QCOMPARE(f.Act(kReblock, *id), -1001);
    // And it comes out again.
    QCOMPARE(f.Act(kUnblock, *id), 0);
    QCOMPARE(Read(path), Eicar());
}

void TestConsoleQuarantine::removeDeletesTheVaultCopyForGood() {
    Fixture f;
    QVERIFY(f.Start());
    const std::optional<Id> id = CatchOne(f, QStringLiteral("gone.exe"), Eicar());
    QVERIFY(id);
    QCOMPARE(f.Act(kRemove, *id), 0);
    QVERIFY(f.VaultEntries().filter(QRegularExpression(QStringLiteral("^[0-9a-f]{32}"))).isEmpty());
    QVERIFY(!Exists(f.File(QStringLiteral("gone.exe"))));
    QVERIFY(!f.Find(0, *id));
    QCOMPARE(f.Act(kRemove, *id), -1001);
    QCOMPARE(f.Act(kUnblock, *id), -1001);
    // What was done stays in the log.
    QCOMPARE(SqlCount(f.StorePath(),
                      QStringLiteral("SELECT COUNT(*) FROM action_log WHERE action = 'quarantine'")),
             1);
    QCOMPARE(
        SqlCount(f.StorePath(), QStringLiteral("SELECT COUNT(*) FROM action_log WHERE action = 'remove'")),
        1);
}

void TestConsoleQuarantine::removingARestoredItemKeepsTheFile() {
    Fixture f;
    QVERIFY(f.Start());
    const std::optional<Id> id = CatchOne(f, QStringLiteral("mine.exe"), Eicar());
    QVERIFY(id);
    QCOMPARE(f.Act(kUnblock, *id), 0);
    QCOMPARE(f.Act(kRemove, *id), 0);
    QVERIFY(!f.Find(0, *id));
    QCOMPARE(Read(f.File(QStringLiteral("mine.exe"))), Eicar());
}

void TestConsoleQuarantine::removeAllTakesEachItemOnItsOwn() {
    Fixture f;
    QVERIFY(f.Start());
    for (int i = 0; i < 4; ++i)
        QVERIFY(f.Put(QStringLiteral("all/%1.exe").arg(i), SampleOf(Sample::Malware, QByteArray::number(i))));
    const Fixture::ScanRun run = f.ScanFiles();
    QCOMPARE(run.findings.size(), std::size_t(4));
    // One restored (it stays), one whose vault copy cannot be deleted (a folder took its name).
    const Id restored = run.findings[0].identifier;
    QCOMPARE(f.Act(kUnblock, restored), 0);
    const QStringList vault = f.VaultFiles();
    QCOMPARE(vault.size(), 3);
    const QString stuck = f.VaultFolder() + QLatin1Char('/') + vault[1];
    QVERIFY(QFile::remove(stuck) ||
            (::chmod(QFile::encodeName(stuck).constData(), 0600) == 0 && QFile::remove(stuck)));
    QVERIFY(QDir().mkpath(stuck + QStringLiteral("/inside")));

    const std::int32_t result = f.Act(kRemoveAll, Id{});
    QCOMPARE(result, -1013);
    const std::vector<wire::Element> left = f.List(6);
    QCOMPARE(left.size(), std::size_t(1)); // the one that failed, still blocked
    QVERIFY(f.Find(5, restored));
    QCOMPARE(f.VaultFiles().size(), 0);
    QVERIFY(QFileInfo(stuck).isDir());
    // The restored one, whichever the scan found first, is where it was.
    const QString restoredPath = run.findings[0].path;
    QCOMPARE(Read(restoredPath),
             SampleOf(Sample::Malware, QFileInfo(restoredPath).completeBaseName().toLatin1()));
}

void TestConsoleQuarantine::movesAcrossFileSystems_data() {
    QTest::addColumn<QString>("storeRoot");
    QTest::addColumn<bool>("copy");

    QTest::newRow("one file system, copied all the same") << QString() << true;
    // Memory-backed where it exists: another file system than the temporary folder's.
    QTest::newRow("the vault on another file system") << "/dev/shm" << false;
}

void TestConsoleQuarantine::movesAcrossFileSystems() {
    QFETCH(QString, storeRoot);
    QFETCH(bool, copy);

    if (!storeRoot.isEmpty()) {
        struct stat a {
        }, b{};
        if (::stat(QFile::encodeName(storeRoot).constData(), &a) != 0 ||
            ::stat(QFile::encodeName(QDir::tempPath()).constData(), &b) != 0 || a.st_dev == b.st_dev)
            QSKIP("no second file system here");
    }
    Fixture f(storeRoot);
    QVERIFY(f.Valid());
    f.settings.copyMoves = copy;
    QVERIFY(f.Start());
    const QString path = f.File(QStringLiteral("far/away.exe"));
    QVERIFY(f.Put(QStringLiteral("far/away.exe"), SampleOf(Sample::Heuristic, QByteArray(300000, 'z'))));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    QVERIFY(SetMtime(path, 1500000000, 5));
    const Fixture::ScanRun run = f.ScanFiles();
    QCOMPARE(run.progress.handled, 1);
    const Id id = run.findings[0].identifier;
    QVERIFY(!Exists(path));
    QCOMPARE(f.VaultFiles().size(), 1);
    const QString copyPath = f.VaultFolder() + QLatin1Char('/') + f.VaultFiles()[0];
    QCOMPARE(Read(copyPath), SampleOf(Sample::Heuristic, QByteArray(300000, 'z')));
    QCOMPARE(ModeOf(copyPath) & 07777, mode_t(0400));
    // No copy left half way.
    QVERIFY(f.VaultEntries().filter(QStringLiteral(".part")).isEmpty());

    QCOMPARE(f.Act(kUnblock, id), 0);
    QCOMPARE(Read(path), SampleOf(Sample::Heuristic, QByteArray(300000, 'z')));
    QCOMPARE(ModeOf(path) & 07777, mode_t(0640));
    QCOMPARE(MtimeNsOf(path), 1500000000LL * 1000000000LL + 5);
    QVERIFY(f.VaultFiles().isEmpty());
    QVERIFY(QDir(f.File(QStringLiteral("far"))).entryList(QDir::Hidden | QDir::Files).size() == 1);

    QCOMPARE(f.Act(kReblock, id), 0);
    QVERIFY(!Exists(path));
    QCOMPARE(f.VaultFiles().size(), 1);
}

void TestConsoleQuarantine::restoreRefusals_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("result");

    QTest::newRow("a file is at the original path now") << "target exists" << -1002;
    QTest::newRow("a folder is at the original path now") << "folder at target" << -1002;
    QTest::newRow("a link is at the original path now") << "link at target" << -1002;
    QTest::newRow("the original folder is gone") << "folder gone" << -1003;
    QTest::newRow("the original folder is a link now") << "folder is a link" << -1004;
    QTest::newRow("a folder on the way is a link now") << "link on the way" << -1004;
    QTest::newRow("the original path is inside the vault") << "inside the vault" << -1008;
    QTest::newRow("no room on the disk") << "no room" << -1009;
    QTest::newRow("the vault's copy changed") << "copy changed" << -1010;
}

void TestConsoleQuarantine::restoreRefusals() {
    QFETCH(QString, setup);
    QFETCH(int, result);

    Fixture f;
    QVERIFY(f.Start());
    const QString path = f.File(QStringLiteral("a/b/item.exe"));
    const std::optional<Id> id = CatchOne(f, QStringLiteral("a/b/item.exe"), Eicar());
    QVERIFY(id);
    const QString copy = f.VaultFolder() + QLatin1Char('/') + f.VaultFiles().value(0);
    QTemporaryDir elsewhere;
    QByteArray atPlace; // what the place holds, which the refusal must leave
    if (setup == "target exists") {
        atPlace = "the user's new file";
        QVERIFY(Write(path, atPlace));
    } else if (setup == "folder at target") {
        QVERIFY(QDir().mkpath(path));
    } else if (setup == "link at target") {
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("nothing")), path));
    } else if (setup == "folder gone") {
        QVERIFY(QDir(f.File(QStringLiteral("a/b"))).removeRecursively());
    } else if (setup == "folder is a link") {
        QVERIFY(QDir(f.File(QStringLiteral("a/b"))).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), f.File(QStringLiteral("a/b"))));
    } else if (setup == "link on the way") {
        QVERIFY(QDir().rename(f.File(QStringLiteral("a")), elsewhere.filePath(QStringLiteral("a"))));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("a")), f.File(QStringLiteral("a"))));
    } else if (setup == "inside the vault") {
        QVERIFY(RunSql(f.StorePath(), {QStringLiteral("UPDATE items SET location = '%1'")
                                           .arg(f.VaultFolder() + QStringLiteral("/planted.exe"))}));
    } else if (setup == "no room") {
        f.Stop();
        f.settings.reserveBytes = qint64(1) << 60;
        QVERIFY(f.Start());
    } else if (setup == "copy changed") {
        QVERIFY(::chmod(QFile::encodeName(copy).constData(), 0600) == 0);
        QVERIFY(Write(copy, "tampered", QFile::ReadOwner));
    }
    const QByteArray inVault = Read(copy);

    QCOMPARE(f.Act(kUnblock, *id), result);
    // Nothing changed: the vault's copy where it was, the item still blocked, the place as it was.
    QCOMPARE(Read(copy), inVault);
    QCOMPARE(f.VaultFiles().size(), 1);
    const std::optional<wire::Element> item = f.Find(6, *id);
    QVERIFY(item);
    QCOMPARE(item->flags, 0u);
    if (!atPlace.isEmpty())
        QCOMPARE(Read(path), atPlace);
    if (setup == "folder gone")
        QVERIFY(!Exists(f.File(QStringLiteral("a/b"))));
    if (setup == "folder is a link" || setup == "link on the way")
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    if (setup == "inside the vault")
        QVERIFY(!Exists(f.VaultFolder() + QStringLiteral("/planted.exe")));
    QCOMPARE(SqlCount(f.StorePath(), QStringLiteral("SELECT COUNT(*) FROM items WHERE pending IS NOT NULL")),
             0);
}

void TestConsoleQuarantine::redoRefusals_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("result");

    QTest::newRow("the file changed at its place") << "changed" << -1010;
    QTest::newRow("the file is gone") << "gone" << -1012;
    QTest::newRow("a folder is at its place") << "folder" << -1005;
    QTest::newRow("a link is at its place") << "link" << -1004;
    QTest::newRow("the file has another name") << "hard link" << -1006;
    QTest::newRow("no room on the disk") << "no room" << -1009;
}

void TestConsoleQuarantine::redoRefusals() {
    QFETCH(QString, setup);
    QFETCH(int, result);

    Fixture f;
    QVERIFY(f.Start());
    const QString path = f.File(QStringLiteral("r/item.exe"));
    const std::optional<Id> id = CatchOne(f, QStringLiteral("r/item.exe"), SampleOf(Sample::Toolbar));
    QVERIFY(id);
    QCOMPARE(f.Act(kUnblock, *id), 0);
    if (setup == "changed") {
        QVERIFY(Write(path, SampleOf(Sample::Toolbar, "edited")));
    } else if (setup == "gone") {
        QVERIFY(QFile::remove(path));
    } else if (setup == "folder") {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
    } else if (setup == "link") {
        QVERIFY(QFile::rename(path, path + QStringLiteral(".real")));
        QVERIFY(QFile::link(path + QStringLiteral(".real"), path));
    } else if (setup == "hard link") {
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(path + QStringLiteral(".2")).constData()),
                 0);
    } else if (setup == "no room") {
        f.Stop();
        f.settings.reserveBytes = qint64(1) << 60;
        QVERIFY(f.Start());
    }
    QCOMPARE(f.Act(kReblock, *id), result);
    QVERIFY(f.VaultFiles().isEmpty());
    QCOMPARE(f.Find(5, *id)->flags, 0x80u);
    if (setup == "hard link" || setup == "no room")
        QCOMPARE(Read(path), SampleOf(Sample::Toolbar));
    if (setup == "link")
        QCOMPARE(Read(path + QStringLiteral(".real")), SampleOf(Sample::Toolbar));
}

void TestConsoleQuarantine::catchRefusals_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("result");

    QTest::newRow("a file with another name") << "hard link" << -1006;
    QTest::newRow("a file of another user") << "other owner" << -1007;
    QTest::newRow("no room on the disk") << "no room" << -1009;
}

void TestConsoleQuarantine::catchRefusals() {
    QFETCH(QString, setup);
    QFETCH(int, result);

    Fixture f;
    if (setup == "no room")
        f.settings.reserveBytes = qint64(1) << 60;
    QVERIFY(f.Start());
    const QString path = f.File(QStringLiteral("c/item.exe"));
    QVERIFY(f.Put(QStringLiteral("c/item.exe"), Eicar()));
    if (setup == "hard link") {
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(f.File(QStringLiteral("c/other"))).constData()),
                 0);
    } else if (setup == "other owner") {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    const Fixture::ScanRun run = f.ScanFiles();
    QVERIFY(!run.findings.empty());
    for (const ScanFinding& finding : run.findings) {
        QVERIFY(finding.outcome == Quarantine::Catch::Outcome::Refused);
        QCOMPARE(int(finding.result.code), result);
    }
    QCOMPARE(run.progress.handled, 0);
    QCOMPARE(Read(path), Eicar());
    QVERIFY(f.VaultEntries().filter(QRegularExpression(QStringLiteral("^[0-9a-f]{32}"))).isEmpty());
    QVERIFY(f.List(0).empty());
    QCOMPARE(SqlCount(f.StorePath(), QStringLiteral("SELECT COUNT(*) FROM items")), 0);
}

void TestConsoleQuarantine::twoConsolesActOnAnItemOnce_data() {
    QTest::addColumn<std::uint32_t>("code");
    QTest::addColumn<bool>("undoneFirst");
    QTest::newRow("both unblock") << kUnblock << false;
    QTest::newRow("both remove") << kRemove << false;
    QTest::newRow("both redo") << kReblock << true;
}

void TestConsoleQuarantine::twoConsolesActOnAnItemOnce() {
    QFETCH(std::uint32_t, code);
    QFETCH(bool, undoneFirst);

    Fixture f;
    QVERIFY(f.Start());
    const QString path = f.File(QStringLiteral("shared/item.exe"));
    const std::optional<Id> id =
        CatchOne(f, QStringLiteral("shared/item.exe"), SampleOf(Sample::Adware, "big"));
    QVERIFY(id);
    if (undoneFirst)
        QCOMPARE(f.Act(kUnblock, *id), 0);
    ProtectionService second(f.settings);
    QVERIFY(second.Open(nullptr));

    // Both at once, from two threads.
    const wire::Bytes request = wire::ActionRequest(code, *id);
    RecordingHandler first, other;
    std::atomic<bool> go{false};
    std::thread a([&] {
        while (!go)
            std::this_thread::yield();
        f.service().Submit(request.data(), std::uint32_t(request.size()), &first);
    });
    std::thread b([&] {
        while (!go)
            std::this_thread::yield();
        second.Submit(request.data(), std::uint32_t(request.size()), &other);
    });
    go = true;
    a.join();
    b.join();
    QVERIFY(first.WaitForCall() && other.WaitForCall());
    const std::set<std::int32_t> results{wire::ParseReply(first.Bytes()).result,
                                         wire::ParseReply(other.Bytes()).result};
    QVERIFY2(results == (std::set<std::int32_t>{0, -1001}),
             qPrintable(QStringLiteral("%1 %2").arg(*results.begin()).arg(*results.rbegin())));
    // The file once, where the action that was done put it.
    const int atPlace = Exists(path) ? 1 : 0;
    const int inVault = f.VaultFiles().size();
    if (code == kRemove)
        QCOMPARE(atPlace + inVault, 0);
    else
        QCOMPARE(atPlace + inVault, 1);
    QCOMPARE(atPlace, code == kUnblock ? 1 : 0);
}

void TestConsoleQuarantine::aStoreOfBeforeKeepsWorking() {
    Fixture f;
    QVERIFY(QDir().mkpath(QFileInfo(f.StorePath()).absolutePath()));
    // A store of version 1: records of the sample kind, no files. One names a real file, which
    // no action on the record may touch.
    QVERIFY(f.Put(QStringLiteral("record.exe"), "a file the record names"));
    const QString location = f.File(QStringLiteral("record.exe"));
    QVERIFY(RunSql(
        f.StorePath(),
        {QStringLiteral(
             "CREATE TABLE detections (id INTEGER PRIMARY KEY, name TEXT NOT NULL, information_id INTEGER "
             "NOT NULL DEFAULT 0)"),
         QStringLiteral(
             "CREATE TABLE items (seq INTEGER PRIMARY KEY AUTOINCREMENT, identifier BLOB NOT NULL UNIQUE "
             "CHECK (length(identifier) = 16), location TEXT NOT NULL, container_location TEXT NOT NULL "
             "DEFAULT '', action_time INTEGER NOT NULL, category INTEGER NOT NULL, item_type INTEGER NOT "
             "NULL, reserved_a INTEGER NOT NULL DEFAULT 0, information_id INTEGER NOT NULL DEFAULT 0, "
             "detection_id INTEGER NOT NULL DEFAULT 0, reserved_b INTEGER NOT NULL DEFAULT 0, flags "
             "INTEGER NOT NULL DEFAULT 0)"),
         QStringLiteral("CREATE INDEX items_newest_first ON items (action_time DESC, seq DESC)"),
         QStringLiteral("INSERT INTO detections VALUES (1001, 'Adware/OpenCandy', 41807)"),
         QStringLiteral(
             "INSERT INTO items (identifier, location, action_time, category, item_type, information_id, "
             "detection_id, flags) VALUES (x'11111111111111111111111111111111', '%1', "
             "133537254000000000, 100, 201, 41807, 1001, 0)")
             .arg(location),
         QStringLiteral(
             "INSERT INTO items (identifier, location, action_time, category, item_type, information_id, "
             "detection_id, flags) VALUES (x'22222222222222222222222222222222', 'C:\\old\\x.exe', "
             "133537253000000000, 20, 204, 0, 1001, 4)"),
         QStringLiteral("PRAGMA user_version = 1"),
         QStringLiteral("PRAGMA application_id = %1").arg(QuarantineStore::kApplicationId)}));
    QVERIFY(f.Start());
    QCOMPARE(SqlCount(f.StorePath(), QStringLiteral("PRAGMA user_version")), 2);

    Id first{};
    first.fill(0x11);
    Id second{};
    second.fill(0x22);
    wire::Element e;
    e.id = first;
    e.location = location.toStdU16String();
    e.actionTime = 133537254000000000ULL;
    e.category = 100;
    e.itemType = 201;
    e.infoId = 41807;
    e.detectionId = 1001;
    const wire::ListPage page = wire::ParseListPage(f.Call(wire::ListRequest(6, 0, 0)).reply);
    QVERIFY(page.ok);
    QVERIFY(f.Call(wire::ListRequest(6, 0, 0)).bytes == wire::ListReply(0, page.listHandle + 1, {e}, -1));
    QVERIFY(f.Call(wire::DetectionInfoRequest({1001})).bytes ==
            wire::DetectionInfoReply(0, {{1001, u"Adware/OpenCandy"}}));

    // Actions change the records only.
    QCOMPARE(f.Act(kUnblock, first), 0);
    QCOMPARE(f.Find(5, first)->flags, 0x80u);
    QCOMPARE(f.Act(kReblock, first), 0);
    QCOMPARE(f.Act(kUnblock, second), 0); // a deleted record undone, as before
    QCOMPARE(f.Find(5, second)->flags, 0x84u);
    QCOMPARE(f.Act(kRemove, first), 0);
    QVERIFY(!f.Find(0, first));
    QCOMPARE(Read(location), QByteArray("a file the record names"));
    QVERIFY(f.VaultFiles().isEmpty());
}

void TestConsoleQuarantine::aLostStoreIsIndexedAgainFromTheVault() {
    Fixture f;
    QVERIFY(f.Start());
    QVERIFY(f.Put(QStringLiteral("l/1.exe"), Eicar()));
    QVERIFY(f.Put(QStringLiteral("l/2.exe"), SampleOf(Sample::Toolbar)));
    const Fixture::ScanRun run = f.ScanFiles();
    QCOMPARE(run.progress.handled, 2);
    f.Stop();
    QVERIFY(QFile::remove(f.StorePath()));

    QVERIFY(f.Start());
    QCOMPARE(f.service().LastRecovery().indexed, 2);
    const std::vector<wire::Element> blocked = f.List(6);
    QCOMPARE(blocked.size(), std::size_t(2));
    for (const ScanFinding& finding : run.findings) {
        const std::optional<wire::Element> item = f.Find(6, finding.identifier);
        QVERIFY(item);
        QCOMPARE(QString::fromStdU16String(item->location), finding.path);
        const auto names =
            wire::ParseDetectionInfo(f.Call(wire::DetectionInfoRequest({item->detectionId})).reply);
        QVERIFY(names && names->size() == 1);
        QCOMPARE(QString::fromStdU16String(names->front().name), finding.detection);
        QCOMPARE(f.Act(kUnblock, finding.identifier), 0);
    }
    QCOMPARE(Read(f.File(QStringLiteral("l/1.exe"))), Eicar());
    QCOMPARE(Read(f.File(QStringLiteral("l/2.exe"))), SampleOf(Sample::Toolbar));
    // Indexed once: starting again finds nothing more to index.
    f.Stop();
    QVERIFY(f.Start());
    QCOMPARE(f.service().LastRecovery().indexed, 0);
}

void TestConsoleQuarantine::theActionLogIsAppendOnly() {
    Fixture f;
    QVERIFY(f.Start());
    QVERIFY(CatchOne(f, QStringLiteral("log.exe"), Eicar()));
    f.Stop();
    QCOMPARE(SqlCount(f.StorePath(), QStringLiteral("SELECT COUNT(*) FROM action_log")), 1);
    QVERIFY(!RunSql(f.StorePath(), {QStringLiteral("DELETE FROM action_log")}));
    QVERIFY(!RunSql(f.StorePath(), {QStringLiteral("UPDATE action_log SET action = 'nothing'")}));
    QCOMPARE(SqlCount(f.StorePath(),
                      QStringLiteral("SELECT COUNT(*) FROM action_log WHERE action = 'quarantine'")),
             1);
}

QTEST_GUILESS_MAIN(TestConsoleQuarantine)
#include "tst_console_quarantine.moc"
