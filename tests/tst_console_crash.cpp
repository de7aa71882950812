// Moves interrupted at any moment lose nothing: each state an interruption can leave is finished
// or rolled back at the next start, and a service process killed with SIGKILL at random moments,
// round after round, while it quarantines, restores, re-blocks and deletes a few hundred files,
// leaves every file exactly once, at its place or in the vault, whole, with a store that agrees.
//
// The same executable is the service that gets killed: started with --crash-worker.
#include "service/quarantine.h"
#include "support/protectionfixture.h"
#include "support/sqlbyhand.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace protection;
using namespace testfiles;

namespace {

constexpr int kFiles = 240;
constexpr int kRounds = 60;
const QString kVaultName = QStringLiteral("0123456789abcdef0123456789abcdef");

// lstat looks at the directory entry itself, without following a link or opening the file, so an
// entry of mode 0400 or a dangling link still counts as present.
bool Exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Spreads the files over seven subfolders and pads the number to three digits. For i = 42 this
// gives "f/0/042.bin", and completeBaseName().toInt() turns "042" back into 42 for Doomed, both in
// the worker and in Audit.
QString Relative(int i) {
    return QStringLiteral("f/%1/%2.bin").arg(i % 7).arg(i, 3, 10, QLatin1Char('0'));
}

// Every tenth file is one the worker may delete for good.
bool Doomed(int i) {
    return i % 10 == 0;
}

// Deterministic, so the parent recomputes the expected bytes instead of reading them back. The
// "i:" prefix makes every tail differ, which Audit needs because it matches vault copies to files
// by content. For i = 3 the tail is "3:" followed by 1291 'd' bytes (100 + 1191 % 4000).
QByteArray ContentOf(int i) {
    // Mostly small files; a few of a megabyte, for moves that take a while.
    const int size = i % 25 == 0 ? 1 << 20 : 100 + (i * 397) % 4000;
    QByteArray tail = QByteArray::number(i) + ':';
    tail += QByteArray(size, char('a' + i % 26));
    return SampleOf(Sample::Malware, tail);
}

// Used both by the worker and by the parent's restart between rounds. Only copyMoves differs, and
// the parent always restarts with it false.
ServiceSettings WorkerSettings(const QString& store, bool copy) {
    ServiceSettings s;
    s.kind = ServiceKind::Protection;
    s.storePath = store;
    s.signatureFile = SignatureFile();
    s.watchMs = 0;
    s.scanThreads = 2;
    s.copyMoves = copy;
    return s;
}

// The service that gets killed: it acts on the files at random until it is.
int CrashWorker(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Expects argv as --crash-worker, store path, files folder, seed, then "copy" or any other
    // word. Exit codes 2, 3 and 4 tell the failures apart, and the parent treats any exit of its
    // own as a failed round.
    if (argc < 6)
        return 2;
    const QString store = QString::fromLocal8Bit(argv[2]);
    const QString files = QString::fromLocal8Bit(argv[3]);
    // The seed is drawn by the parent's fixed-seed generator, so each round's worker gets the same
    // seed on every run.
    std::mt19937 random(std::uint32_t(std::strtoul(argv[4], nullptr, 10)));
    // Any word but "copy" leaves copyMoves false.
    const bool copy = std::strcmp(argv[5], "copy") == 0;
    ProtectionService service(WorkerSettings(store, copy));
    if (!service.Open(nullptr))
        return 3;
    // This is the line the parent's waitForReadyRead waits for. It is flushed at once so it
    // reaches the pipe before a kill, instead of staying in the stdio buffer.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // Leaves only through the failure returns; otherwise the parent ends it with SIGKILL.
    for (;;) {
        // Read again every turn, because the previous action changed flags and locations.
        const std::optional<std::vector<ServiceItem>> items = service.Items();
        if (!items)
            return 4;
        std::vector<ServiceItem> blocked, undone, doomed;
        for (const ServiceItem& item : *items) {
            // Neither 0x80 nor 0x04 set is what the table test calls blocked (flags 0), and 0x80
            // is undone. Items with 0x04 but not 0x80 fall in neither list. Doomed is decided
            // apart from these, so a doomed item can also sit in blocked or undone.
            if ((item.flags & 0x84) == 0)
                blocked.push_back(item);
            else if (item.flags & 0x80)
                undone.push_back(item);
            const int number = QFileInfo(item.location).completeBaseName().toInt();
            if (Doomed(number))
                doomed.push_back(item);
        }
        // Splits 0–9 into scan (0–2), blocked (3–5), undone (6–8) and doomed (9), about
        // 30/30/30/10 percent.
        const unsigned roll = random() % 10;
        // Shuffles with the seeded generator and acts on at most the first twelve items. An empty
        // list does nothing, and Act's result is not looked at.
        auto some = [&random](std::vector<ServiceItem>& from, std::uint32_t code, ProtectionService& s) {
            std::shuffle(from.begin(), from.end(), random);
            for (std::size_t i = 0; i < from.size() && i < 12; ++i)
                s.Act(code, from[i].identifier);
        };
        // The scan covers the whole files folder and is waited for before the next roll.
        if (roll < 3)
            service.StartScan({files})->Wait();
        else if (roll < 6)
            some(blocked, 6, service);
        else if (roll < 9)
            some(undone, 8, service);
        else
            some(doomed, 4, service);
    }
}

// One row of the items table, in the column order StoredItems selects.
struct StoredItem {
    QString location;
    std::uint32_t flags = 0;
    QString vaultName;
    QByteArray sha256;
    QString pending;
};

// Reads the store directly, not through the service, so the audit sees what was committed. A store
// that fails to open yields an empty list, and then only file-side problems are reported.
std::vector<StoredItem> StoredItems(const QString& store) {
    std::vector<StoredItem> items;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("audit"));
        db.setDatabaseName(store);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT location, flags, vault_name, sha256, pending FROM items"));
            while (q.next())
                items.push_back({q.value(0).toString(), std::uint32_t(q.value(1).toLongLong()),
                                 q.value(2).toString(), q.value(3).toByteArray(), q.value(4).toString()});
        }
    }
    // Runs after the block has destroyed the QSqlDatabase and QSqlQuery; otherwise Qt reports the
    // "audit" connection still in use. The fixed name lets every call reuse it.
    QSqlDatabase::removeDatabase(QStringLiteral("audit"));
    return items;
}

// The raw 32-byte digest, the form compared with the sha256 column.
QByteArray Sha(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// What is wrong with the files, the vault and the store, after a restart.
QStringList Audit(Fixture& f, const std::map<QString, QByteArray>& expected) {
    QStringList problems;
    std::map<QString, QByteArray> atPlace;
    // Hidden and system entries are included so temporaries left beside the files are found. Any
    // name starting with a dot is reported and kept out of atPlace.
    QDirIterator walk(f.FilesFolder(), QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
            problems << QStringLiteral("left beside the files: %1").arg(path);
        else
            atPlace[path] = Read(path);
    }
    // ".part" names are leftovers of a cut copy. Entries that are neither partial nor vault names
    // are ignored.
    std::map<QString, QByteArray> inVault; // by name
    for (const QString& name : f.VaultEntries()) {
        if (name.endsWith(QStringLiteral(".part")))
            problems << QStringLiteral("a partial copy in the vault: %1").arg(name);
        else if (Vault::IsVaultName(name))
            inVault[name] = Read(f.VaultFolder() + QLatin1Char('/') + name);
    }
    // Counts vault copies per content. Since every file's content is distinct, a count above one
    // for a file means a duplicate.
    std::map<QByteArray, int> vaultByContent;
    for (const auto& [name, bytes] : inVault)
        ++vaultByContent[bytes];

    const std::vector<StoredItem> items = StoredItems(f.StorePath());
    for (const auto& [path, bytes] : expected) {
        const auto place = atPlace.find(path);
        // A file counts as here only with its exact bytes. Wrong bytes at its place are reported
        // as changed and count as neither here nor vaulted.
        const int here = place != atPlace.end() && place->second == bytes ? 1 : 0;
        if (place != atPlace.end() && place->second != bytes)
            problems << QStringLiteral("changed at its place: %1").arg(path);
        const int vaulted = vaultByContent[bytes];
        const int number = QFileInfo(path).completeBaseName().toInt();
        // For example, a restore cut after the copy but before the vault's copy was deleted, if
        // recovery left it so, gives here 1 and vaulted 1.
        if (here + vaulted > 1)
            problems << QStringLiteral("twice (%1 at its place, %2 in the vault): %3")
                            .arg(here)
                            .arg(vaulted)
                            .arg(path);
        // A missing file counts as lost unless it was doomed and the action log shows a removal at
        // its path. QString::arg replaces only %1, so the '%remove%' pattern reaches SQLite
        // intact.
        if (here + vaulted == 0) {
            int removals = 0;
            sqlbyhand::RunSql(
                f.StorePath(),
                {QStringLiteral("SELECT COUNT(*) FROM action_log WHERE action LIKE '%remove%' AND "
                                "location = '%1'")
                     .arg(path)},
                &removals);
            if (!Doomed(number) || removals == 0)
                problems << QStringLiteral("lost: %1").arg(path);
        }
    }
    // Vault names that some blocked item claims; anything else in the vault is an orphan.
    std::set<QString> referenced;
    for (const StoredItem& item : items) {
        // After the restart, any item still pending means recovery left a move unfinished.
        if (!item.pending.isEmpty())
            problems << QStringLiteral("still under way (%1): %2").arg(item.pending, item.location);
        // A blocked item needs its vault copy with the recorded hash, and an undone one needs the
        // file at its place with that hash. Items with 0x04 but not 0x80 are not checked here.
        if ((item.flags & 0x84) == 0) {
            const auto copy = inVault.find(item.vaultName);
            if (copy == inVault.end())
                problems << QStringLiteral("blocked, not in the vault: %1").arg(item.location);
            else if (Sha(copy->second) != item.sha256)
                problems << QStringLiteral("the vault's copy is not the one recorded: %1").arg(item.location);
            referenced.insert(item.vaultName);
        } else if (item.flags & 0x80) {
            const auto place = atPlace.find(item.location);
            if (place == atPlace.end() || Sha(place->second) != item.sha256)
                problems << QStringLiteral("restored, not at its place: %1").arg(item.location);
        }
    }
    for (const auto& [name, bytes] : inVault)
        if (!referenced.count(name))
            problems << QStringLiteral("in the vault for no blocked item: %1").arg(name);
    return problems;
}

} // namespace

class TestConsoleCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void interruptedMovesAreFinishedOrRolledBack_data();
    void interruptedMovesAreFinishedOrRolledBack();
    void killedAtRandomMomentsLosesNothing();
};

// Each row sets up one state an interrupted move can leave: the item record marked pending, plus
// files at the place and in the vault. It then states what recovery must do with that state.
void TestConsoleCrash::interruptedMovesAreFinishedOrRolledBack_data() {
    QTest::addColumn<QString>("move");
    QTest::addColumn<std::uint32_t>("flags"); // of the item before the move
    QTest::addColumn<QString>("place");   // whole, none, sealed (0400), partial (a restore's copy beside it)
    QTest::addColumn<QString>("vault");   // whole, none, partial
    QTest::addColumn<QString>("owner");   // dead or alive
    QTest::addColumn<QString>("outcome"); // finished, rolled back, left
    QTest::addColumn<bool>("placeAfter");
    QTest::addColumn<bool>("vaultAfter");
    QTest::addColumn<QString>("itemAfter"); // gone, blocked, undone, deleted, pending

    // owner defaults to "dead", so only the last row has a live service holding the move.
    auto row = [](const char* name, const char* move, std::uint32_t flags, const char* place,
                  const char* vault, const char* outcome, bool placeAfter, bool vaultAfter,
                  const char* itemAfter, const char* owner = "dead") {
        QTest::newRow(name) << QString::fromLatin1(move) << flags << QString::fromLatin1(place)
                            << QString::fromLatin1(vault) << QString::fromLatin1(owner)
                            << QString::fromLatin1(outcome) << placeAfter << vaultAfter
                            << QString::fromLatin1(itemAfter);
    };
    row("catch, not moved yet", "catch", 0, "whole", "none", "rolled back", true, false, "gone");
    row("catch, moved", "catch", 0, "none", "whole", "finished", false, true, "blocked");
    // With both copies whole, finishing means deleting the original and keeping the vault copy.
    row("catch, copied, the original not deleted", "catch", 0, "whole", "whole", "finished", false, true,
        "blocked");
    row("catch, half copied", "catch", 0, "whole", "partial", "rolled back", true, false, "gone");
    row("catch to delete, not deleted yet", "catch-delete", 4, "whole", "none", "rolled back", true, false,
        "gone");
    // Flags 4 with nothing on disk means the deletion finished; the item stays, with flags 0x04.
    row("catch to delete, deleted", "catch-delete", 4, "none", "none", "finished", false, false, "deleted");
    row("restore, not moved yet", "restore", 0, "none", "whole", "rolled back", false, true, "blocked");
    // The file is back but still 0400. Finishing must give it mode 0644 again, as checked after
    // recovery.
    row("restore, moved, its mode not set", "restore", 0, "sealed", "none", "finished", true, false,
        "undone");
    row("restore, copied, the vault's copy not deleted", "restore", 0, "whole", "whole", "finished", true,
        false, "undone");
    row("restore, half copied", "restore", 0, "partial", "whole", "rolled back", false, true, "blocked");
    row("re-block, not moved yet", "reblock", 0x80, "whole", "none", "rolled back", true, false, "undone");
    row("re-block, moved", "reblock", 0x80, "none", "whole", "finished", false, true, "blocked");
    // A remove counts as finished whether or not the vault copy was still there. Both rows end
    // with no file and no item.
    row("remove, not deleted yet", "remove", 0, "none", "whole", "finished", false, false, "gone");
    row("remove, deleted", "remove", 0, "none", "none", "finished", false, false, "gone");
    // The other Vault holds the owner lock "alive", which matches this item's pendingOwner.
    // Recovery leaves the move alone, so neither counter moves.
    row("a live service's move is left to it", "catch", 0, "none", "whole", "left", false, true, "pending",
        "alive");
}

void TestConsoleCrash::interruptedMovesAreFinishedOrRolledBack() {
    QFETCH(QString, move);
    QFETCH(std::uint32_t, flags);
    QFETCH(QString, place);
    QFETCH(QString, vault);
    QFETCH(QString, owner);
    QFETCH(QString, outcome);
    QFETCH(bool, placeAfter);
    QFETCH(bool, vaultAfter);
    QFETCH(QString, itemAfter);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("files/item.bin"));
    // 5000 bytes of payload. The partial vault copy keeps the first 2000 and the partial restore
    // the first 3000, so neither can pass for whole.
    const QByteArray content = SampleOf(Sample::Toolbar, QByteArray(5000, 'q'));
    QVERIFY(Write(path, content));
    // Set explicitly so the mode check after recovery compares against 0644 whatever the umask
    // was.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);

    QuarantineStore store;
    QVERIFY(store.Open(dir.filePath(QStringLiteral("quarantine.sqlite")), StoreOptions(), nullptr));
    Vault::Options options;
    options.folder = dir.filePath(QStringLiteral("quarantine.vault"));
    Vault disk(options);
    QVERIFY(disk.Open(QString()).Ok());
    // Stands for a live service. Only the name "alive" is locked, so "gone-long-ago" has no living
    // holder.
    Vault other(options); // another service on the same vault, alive
    QVERIFY(other.Open(QString()).Ok());
    QVERIFY(other.TakeOwnerLock(QStringLiteral("alive")));

    PlacedFile placed;
    // Inspect collects the file's facts while it is still whole and in place, before the row's
    // state removes or seals it.
    QVERIFY(disk.Inspect(path, placed).Ok());
    QuarantineItem item;
    item.identifier.fill(0x5a);
    item.location = path;
    item.detection = NameOf(Sample::Toolbar);
    item.category = 100;
    item.itemType = 202;
    item.flags = flags;
    item.vaultName = kVaultName;
    item.facts = placed.facts;
    // The record is committed as pending before the disk state is arranged, as if the move had
    // started and been cut.
    item.pending = move;
    item.pendingOwner = owner == "alive" ? QStringLiteral("alive") : QStringLiteral("gone-long-ago");
    placed = PlacedFile();
    QVERIFY(store.Begin());
    QVERIFY(store.Insert(item));
    QVERIFY(store.Commit());

    const QString copy = options.folder + QLatin1Char('/') + kVaultName;
    // A whole copy is written owner-read-only, the mode the vault check after recovery expects.
    if (vault == "whole")
        QVERIFY(Write(copy, content, QFile::ReadOwner));
    else if (vault == "partial")
        QVERIFY(Write(copy + QStringLiteral(".part"), content.left(2000)));
    // "partial" also removes the file, so only the restore's own cut copy remains beside the
    // place.
    if (place == "none" || place == "partial")
        QVERIFY(QFile::remove(path));
    if (place == "sealed")
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0400) == 0);
    const QString besides = dir.filePath(QStringLiteral("files/") + Vault::RestorePartialName(kVaultName));
    if (place == "partial")
        QVERIFY(Write(besides, content.left(3000)));

    Quarantine quarantine(store, &disk);
    QVERIFY(quarantine.Start());
    // Recover reports how many pending moves it finished and rolled back. With one row that is
    // exactly 1 or 0, and both are 0 for "left".
    const Quarantine::Recovery recovery = quarantine.Recover();
    QVERIFY(!recovery.failed);
    QCOMPARE(recovery.finished, outcome == "finished" ? 1 : 0);
    QCOMPARE(recovery.rolledBack, outcome == "rolled back" ? 1 : 0);

    // In every case a file at its place must hold the original bytes with mode 0644. So a finished
    // restore lifts the 0400 seal, and a rollback keeps the original mode.
    QCOMPARE(Exists(path), placeAfter);
    if (placeAfter) {
        QCOMPARE(Read(path), content);
        QCOMPARE(ModeOf(path) & 07777, mode_t(0644));
    }
    QCOMPARE(Exists(copy), vaultAfter);
    if (vaultAfter) {
        QCOMPARE(Read(copy), content);
        QCOMPARE(ModeOf(copy) & 07777, mode_t(0400));
    }
    // No partial copy survives recovery in any row.
    QVERIFY(!Exists(copy + QStringLiteral(".part")));
    QVERIFY(!Exists(besides));

    const std::optional<QuarantineItem> after = store.Item(item.identifier);
    // "gone" means the record itself was deleted, so there is nothing more to check.
    if (itemAfter == "gone") {
        QVERIFY(!after);
        return;
    }
    QVERIFY(after);
    // Only the live owner's item keeps its pending mark.
    QCOMPARE(after->pending.isEmpty(), itemAfter != "pending");
    if (itemAfter == "blocked")
        QCOMPARE(after->flags, 0u);
    else if (itemAfter == "undone")
        QCOMPARE(after->flags, 0x80u);
    else if (itemAfter == "deleted")
        QCOMPARE(after->flags, 0x04u);
    // A finished restore records the content's hash as allowed. The content here is never empty,
    // so the hash is the value passed.
    if (itemAfter == "undone" && outcome == "finished")
        QCOMPARE(store.IsAllowed(content.isEmpty() ? QByteArray() : Sha(content)), std::optional<bool>(true));
}

void TestConsoleCrash::killedAtRandomMomentsLosesNothing() {
    Fixture f;
    QVERIFY(f.Valid());
    std::map<QString, QByteArray> expected;
    for (int i = 0; i < kFiles; ++i) {
        QVERIFY(f.Put(Relative(i), ContentOf(i)));
        // Recomputed from ContentOf rather than read back, so the map holds what each file must
        // contain.
        expected[f.File(Relative(i))] = ContentOf(i);
    }
    // The worker creates the store itself but needs its folder to exist.
    QVERIFY(QDir().mkpath(QFileInfo(f.StorePath()).absolutePath()));

    // With a fixed seed, every run draws the same worker seeds, move modes and delays.
    std::mt19937 random(20240301u);
    QElapsedTimer clock;
    clock.start();
    int killedWhileReady = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The worker's standard error goes to the test's output, while its standard output stays
        // readable for the ready line.
        QProcess worker;
        worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The worker is this same executable. Rounds 2, 5, 8 … (20 of the 60) use copy moves.
        worker.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--crash-worker"), f.StorePath(), f.FilesFolder(),
                      QString::number(random()),
                      round % 3 == 2 ? QStringLiteral("copy") : QStringLiteral("rename")});
        QVERIFY(worker.waitForStarted(20000));
        // Some rounds die while the service starts (and recovers), most while it works.
        const int delay = round % 5 == 4 ? int(random() % 60) : 150 + int(random() % 450);
        // Rounds 4, 9 … 59 (12 of 60) wait only 0–59 ms, to kill during start-up and recovery; the
        // others wait 150–599 ms. The wait returns true early once the ready line is readable.
        if (worker.waitForReadyRead(delay))
            ++killedWhileReady;
        // A further 0–199 ms puts the kill at a random point of the action loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(int(random() % 200)));
        // On Unix kill() sends SIGKILL, so the worker gets no chance to tidy up.
        worker.kill();
        QVERIFY(worker.waitForFinished(20000));
        // A worker that returned by itself (codes 2, 3 or 4) fails the round; only a crash exit is
        // the expected end.
        QVERIFY2(worker.exitStatus() == QProcess::CrashExit,
                 qPrintable(QStringLiteral("the worker ended on its own with %1").arg(worker.exitCode())));

        // The next start finishes or rolls back whatever the kill cut short.
        f.settings = WorkerSettings(f.StorePath(), false);
        // Opening the store again runs recovery, here with rename moves. Stop comes before the
        // audit so nothing moves while files are counted.
        QVERIFY(f.Start());
        f.Stop();
        // Audited after every round, so a problem is tied to the round that caused it and cannot
        // be hidden by a later one.
        const QStringList problems = Audit(f, expected);
        QVERIFY2(problems.isEmpty(),
                 qPrintable(QStringLiteral("round %1:\n").arg(round) + problems.join(u'\n')));
    }
    // The kills met the service at work, not only while it started, and cut moves short.
    QVERIFY(killedWhileReady >= kRounds / 2);
    // Counts recovery entries across all rounds, since the one store persists from round to round.
    // At least 10 must exist.
    int recovered = 0;
    QVERIFY(sqlbyhand::RunSql(
        f.StorePath(), {QStringLiteral("SELECT COUNT(*) FROM action_log WHERE action LIKE 'recovered%'")},
        &recovered));
    QVERIFY2(recovered >= kRounds / 6, qPrintable(QString::number(recovered)));
    qInfo("%d rounds in %lld ms", kRounds, clock.elapsed());
}

// The worker branch runs before any QTest setup, so a worker never runs the test slots;
// CrashWorker makes its own QCoreApplication.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--crash-worker") == 0)
        return CrashWorker(argc, argv);
    QCoreApplication app(argc, argv);
    TestConsoleCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_console_crash.moc"
