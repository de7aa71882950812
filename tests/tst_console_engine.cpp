// The scanning engine and the scan: what libclamav detects with the product's own signatures and
// the system's databases, how a detection's name becomes a category and an item type, that a
// scanner error never quarantines, that a scan can be cancelled, and that no file of the
// repository is something the product's signatures detect.
#include "service/detectionclass.h"
#include "service/scanengine.h"
#include "service/scantask.h"
#include "support/protectionfixture.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace testfiles;

Q_DECLARE_METATYPE(testfiles::Sample)

namespace {

// Writes the bytes to a file named "file" in a fresh temporary folder and scans it through a
// read-only descriptor, the way the engine is given files. The descriptor is closed before the
// function returns, and the folder and its file are removed as it returns.
ScanEngine::Result ScanBytes(const ScanEngine& engine, const QByteArray& bytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    Write(path, bytes);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const ScanEngine::Result result = engine.Scan(fd, path);
    ::close(fd);
    return result;
}

// Settings that name only the product's signature file; every other field keeps its default.
ScanEngine::Settings ProductOnly() {
    ScanEngine::Settings settings;
    settings.productSignatures = SignatureFile();
    return settings;
}

} // namespace

// Each slot is a test that Qt runs in declaration order. Every _data slot fills the table that the
// slot of the same name then reads row by row.
class TestConsoleEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detectionClasses_data();
    void detectionClasses();
    void unofficialSuffixIsStripped_data();
    void unofficialSuffixIsStripped();

    void productSignaturesDetectTheTestFiles_data();
    void productSignaturesDetectTheTestFiles();
    void systemDatabasesAreLoadedBeside();
    void aBrokenSystemDatabaseLeavesTheProductsOwn();
    void noSignaturesAtAllIsAnEngineThatFailed();

    void aScannerErrorNeverQuarantines();
    void aScanCanBeCancelled();
    void noFileOfTheRepositoryIsDetected();
};

// The expected mapping is this: a name starting with "PUA." in any case gives category 100, one
// starting with "Heuristics." or "Heuristic." gives 4, and any other gives 20. The item type
// follows the kind word: Adware 201, Toolbar 202, Tool or HackTool 203, RemoteAdmin 206 ahead of
// Tool, Spyware 205 in either category, and anything else 204.
void TestConsoleEngine::detectionClasses_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::uint32_t>("category");
    QTest::addColumn<std::uint32_t>("itemType");

    QTest::newRow("the test file") << "Eicar-Test-Signature" << 20u << 204u;
    QTest::newRow("the official test file signature") << "Win.Test.EICAR_HDB-1" << 20u << 204u;
    QTest::newRow("a trojan") << "Win.Trojan.Agent-1234567-0" << 20u << 204u;
    QTest::newRow("spyware that is malware") << "Win.Spyware.Keylogger-1" << 20u << 205u;
    QTest::newRow("adware") << "PUA.Win.Adware.OpenCandy-1" << 100u << 201u;
    // "Toolbar" begins with "Tool", so this row checks that the whole word is matched and gets
    // 202, not 203.
    QTest::newRow("a toolbar, not a tool") << "PUA.Win.Toolbar.Ask-3" << 100u << 202u;
    QTest::newRow("a network tool") << "PUA.Win.Tool.NetPass-1" << 100u << 203u;
    QTest::newRow("a hacking tool") << "PUA.Win.HackTool.Mimikatz-2" << 100u << 203u;
    QTest::newRow("remote administration") << "PUA.Win.Tool.RemoteAdmin-7" << 100u << 206u;
    QTest::newRow("unwanted spyware") << "PUA.Andr.Spyware.Agent-1" << 100u << 205u;
    QTest::newRow("another unwanted program") << "PUA.Win.Packer.Upx-1" << 100u << 204u;
    QTest::newRow("lower case") << "pua.win.adware.x" << 100u << 201u;
    QTest::newRow("heuristics") << "Heuristics.Broken.Executable" << 4u << 204u;
    QTest::newRow("a heuristic") << "Heuristic.Phishing.Email" << 4u << 204u;
    // "PUA" counts only as the first dot-separated part. Here it sits inside "PUAish", so the name
    // stays in category 20.
    QTest::newRow("PUA only inside the name") << "Win.Malware.PUAish-1" << 20u << 204u;
}

void TestConsoleEngine::detectionClasses() {
    QFETCH(QString, name);
    QFETCH(std::uint32_t, category);
    QFETCH(std::uint32_t, itemType);
    const DetectionClass kind = ClassifyDetection(name);
    QCOMPARE(kind.category, category);
    QCOMPARE(kind.itemType, itemType);
}

// Only a trailing ".UNOFFICIAL" is removed; the same word in the middle of a name is kept.
void TestConsoleEngine::unofficialSuffixIsStripped_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("clean");
    QTest::newRow("unofficial") << "Eicar-Test-Signature.UNOFFICIAL"
                                << "Eicar-Test-Signature";
    QTest::newRow("official") << "Win.Test.EICAR_HDB-1"
                              << "Win.Test.EICAR_HDB-1";
    QTest::newRow("the word inside the name") << "A.UNOFFICIAL.B"
                                              << "A.UNOFFICIAL.B";
}

void TestConsoleEngine::unofficialSuffixIsStripped() {
    QFETCH(QString, raw);
    QFETCH(QString, clean);
    QCOMPARE(CleanDetectionName(raw), clean);
}

// Each row gives file contents and the detection expected; an empty name means the engine must
// call the file clean.
void TestConsoleEngine::productSignaturesDetectTheTestFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name"); // empty: clean

    QTest::newRow("the standard test file") << Eicar() << kEicarName;
    QTest::newRow("the test file, then white space") << Eicar() + "\r\n  " << kEicarName;
    // Every sample kind, followed by extra bytes, is still found under its own name.
    for (Sample kind :
         {Sample::Adware, Sample::Toolbar, Sample::NetworkTool, Sample::Heuristic, Sample::Malware})
        QTest::addRow("sample %s", qPrintable(NameOf(kind))) << SampleOf(kind, "tail") << NameOf(kind);
    // The adware marker placed after some text is not found, so the sample signatures match only
    // at the start of a file.
    QTest::newRow("a sample's marker later in a file")
        << QByteArray("text, then ") + SampleOf(Sample::Adware) << QString();
    // The first 40 bytes of the test file alone must not match.
    QTest::newRow("half the test file") << Eicar().left(40) << QString();
    QTest::newRow("an empty file") << QByteArray() << QString();
    QTest::newRow("text") << QByteArray("nothing to see here\n") << QString();
}

void TestConsoleEngine::productSignaturesDetectTheTestFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);

    // A fresh engine is made for each row and loaded from the product's file alone. It holds 6
    // signatures, and loading it warns of nothing.
    ScanEngine engine(ProductOnly());
    QVERIFY2(engine.Load(), qPrintable(engine.Error()));
    QCOMPARE(engine.Signatures(), 6u);
    QVERIFY(engine.Warnings().isEmpty());
    const ScanEngine::Result result = ScanBytes(engine, bytes);
    QVERIFY2(result.verdict != ScanEngine::Verdict::Error, qPrintable(result.error));
    // The verdict is Detected exactly when a name is expected, and the reported detection is empty
    // for a clean file.
    QCOMPARE(result.verdict == ScanEngine::Verdict::Detected, !name.isEmpty());
    QCOMPARE(result.detection, name);
}

void TestConsoleEngine::systemDatabasesAreLoadedBeside() {
    QTemporaryDir system;
    // A database of the system's with a signature of its own.
    QVERIFY(Write(system.filePath(QStringLiteral("local.ndb")),
                  "Local.Test.Marker:0:0:" + QByteArray("LOCAL-MARKER-").toHex() + "\n"));
    // The product's file plus the temporary folder as the system's databases: the product's 6
    // signatures plus the one from local.ndb make 7. Sources lists the folder before the product's
    // file.
    ScanEngine::Settings settings = ProductOnly();
    settings.systemDatabases = system.path();
    ScanEngine engine(settings);
    QVERIFY2(engine.Load(), qPrintable(engine.Error()));
    QCOMPARE(engine.Signatures(), 7u);
    QCOMPARE(engine.Sources(), (QStringList{system.path(), SignatureFile()}));
    // The scanned text begins with the marker, so the local signature names it. The test file is
    // still found by the product's own signature beside it.
    QCOMPARE(ScanBytes(engine, "LOCAL-MARKER-1").detection, QStringLiteral("Local.Test.Marker"));
    QCOMPARE(ScanBytes(engine, Eicar()).detection, kEicarName);
}

// A daily.cvd made of 4096 bytes of 0x7f cannot be read as a database. Loading still succeeds with
// the product's 6 signatures and exactly one warning that names the file or its folder.
void TestConsoleEngine::aBrokenSystemDatabaseLeavesTheProductsOwn() {
    QTemporaryDir system;
    QVERIFY(Write(system.filePath(QStringLiteral("daily.cvd")), QByteArray(4096, '\x7f')));
    ScanEngine::Settings settings = ProductOnly();
    settings.systemDatabases = system.path();
    ScanEngine engine(settings);
    QVERIFY2(engine.Load(), qPrintable(engine.Error()));
    QCOMPARE(engine.Signatures(), 6u);
    QCOMPARE(engine.Warnings().size(), 1);
    QVERIFY(engine.Warnings()[0].contains(QStringLiteral("daily.cvd")) ||
            engine.Warnings()[0].contains(system.path()));
    QCOMPARE(ScanBytes(engine, Eicar()).detection, kEicarName);
}

// A product signature file that does not exist leaves no signature at all: Load fails with a
// message, and the engine reports that it is not loaded.
void TestConsoleEngine::noSignaturesAtAllIsAnEngineThatFailed() {
    QTemporaryDir dir;
    ScanEngine::Settings settings;
    settings.productSignatures = dir.filePath(QStringLiteral("missing.ndb"));
    ScanEngine engine(settings);
    QVERIFY(!engine.Load());
    QVERIFY(!engine.Error().isEmpty());
    QVERIFY(!engine.IsLoaded());

    // A service without an engine still manages its quarantine, and says it cannot scan.
    protection::Fixture f;
    f.settings.signatureFile = settings.productSignatures;
    QVERIFY(f.Start());
    // WaitForEngine returns false within the 20 seconds. The service's state is Failed, and its
    // status ends with the note that there is no scanning engine.
    QVERIFY(!f.service().WaitForEngine(std::chrono::seconds(20)));
    QVERIFY(f.service().Engine() == EngineState::Failed);
    QVERIFY(f.service().StatusText().endsWith(QStringLiteral(" · sin motor de análisis")));
    // A file the product would detect is put in place. The scan still finishes and reports the
    // engine error, but it scans no file and leaves the file's bytes as they were.
    QVERIFY(f.Put(QStringLiteral("x.exe"), Eicar()));
    const protection::Fixture::ScanRun run = f.ScanFiles();
    QVERIFY(run.progress.finished);
    QVERIFY(!run.progress.engineError.isEmpty());
    QCOMPARE(run.progress.filesScanned, 0);
    QCOMPARE(Read(f.File(QStringLiteral("x.exe"))), Eicar());
}

// Both files hold the test file's bytes. The scanner given to the task reports an error for
// broken.exe and a detection for found.exe, so only the verdict differs between them.
void TestConsoleEngine::aScannerErrorNeverQuarantines() {
    QTemporaryDir dir;
    QVERIFY(Write(dir.filePath(QStringLiteral("broken.exe")), Eicar()));
    QVERIFY(Write(dir.filePath(QStringLiteral("found.exe")), Eicar()));
    // The engine fails on one of two detected files.
    auto scanner = [](int, const QString& path) {
        ScanEngine::Result r;
        if (path.endsWith(QStringLiteral("broken.exe"))) {
            r.verdict = ScanEngine::Verdict::Error;
            r.error = QStringLiteral("CL_EREAD");
        } else {
            r.verdict = ScanEngine::Verdict::Detected;
            r.detection = kEicarName;
        }
        return r;
    };
    // caught collects each path the task hands to the catch callback, and the mutex keeps the
    // appends from overlapping.
    std::mutex lock;
    QStringList caught;
    // The task is built from the roots, a factory that returns the scanner for the run, the catch
    // callback that reports every file it gets as quarantined, and 2.
    ScanTask task(
        {dir.path()}, [&](QString*, const std::atomic<bool>&) -> ScanTask::Scanner { return scanner; },
        [&](const QString& path, const QString&) {
            std::lock_guard guard(lock);
            caught << path;
            Quarantine::Catch c;
            c.outcome = Quarantine::Catch::Outcome::Quarantined;
            return c;
        },
        2);
    task.Start();
    QVERIFY(task.Wait(20000));
    // Only found.exe reaches the catch callback. The error makes broken.exe a problem of kind
    // ScanFailed rather than a scanned file, giving 1 scanned, 1 detection and 1 problem.
    QCOMPARE(caught, QStringList{dir.filePath(QStringLiteral("found.exe"))});
    const ScanProgress p = task.Progress();
    QCOMPARE(p.filesScanned, 1);
    QCOMPARE(p.detections, 1);
    QCOMPARE(p.problems, 1);
    QCOMPARE(task.Problems().size(), std::size_t(1));
    QVERIFY(task.Problems()[0].kind == ScanProblem::Kind::ScanFailed);
    QCOMPARE(task.Problems()[0].path, dir.filePath(QStringLiteral("broken.exe")));
}

// 300 clean files, with each scan sleeping 5 ms, make a run long enough to be stopped partway.
void TestConsoleEngine::aScanCanBeCancelled() {
    QTemporaryDir dir;
    for (int i = 0; i < 300; ++i)
        QVERIFY(Write(dir.filePath(QStringLiteral("f%1").arg(i)), "clean"));
    std::atomic<int> scanned{0};
    ScanTask task(
        {dir.path()},
        [&](QString*, const std::atomic<bool>&) -> ScanTask::Scanner {
            return [&](int, const QString&) {
                ++scanned;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return ScanEngine::Result();
            };
        },
        [](const QString&, const QString&) { return Quarantine::Catch(); }, 2);
    bool ended = false;
    std::mutex lock;
    // The second listener runs when the task ends. It sets ended under the same lock the test
    // takes to read it.
    task.SetListeners({}, [&] {
        std::lock_guard guard(lock);
        ended = true;
    });
    task.Start();
    // Cancel is called only once at least 10 files are scanned, so the scan has really started. A
    // finished, cancelled run with fewer than 300 files scanned shows that the cancel stopped it
    // early.
    QTRY_VERIFY(scanned.load() >= 10);
    task.Cancel();
    QVERIFY(task.Wait(20000));
    const ScanProgress p = task.Progress();
    QVERIFY(p.finished);
    QVERIFY(p.cancelled);
    QVERIFY(p.filesScanned < 300);
    std::lock_guard guard(lock);
    QVERIFY(ended);
}

void TestConsoleEngine::noFileOfTheRepositoryIsDetected() {
    // Test files are made at run time from pieces: a file committed whole would be flagged by
    // every scanner that looks at the repository.
    ScanEngine engine(ProductOnly());
    QVERIFY(engine.Load());
    // files counts every file handed to the real engine. A count above 100 shows the walk really
    // reached the source tree.
    std::atomic<int> files{0};
    QStringList detected;
    std::mutex lock;
    QStringList roots;
    // The roots are the listed folders of the source tree plus two files at its top;
    // ZRUN_SOURCE_DIR comes from the build.
    for (const char* folder : {"src", "console", "tests", "resources", "utils", "bench", "fuzz", "docs",
                               "scripts", "packaging", "include", "cmake"})
        roots << QStringLiteral(ZRUN_SOURCE_DIR "/") + QString::fromLatin1(folder);
    roots << QStringLiteral(ZRUN_SOURCE_DIR "/README.md")
          << QStringLiteral(ZRUN_SOURCE_DIR "/CMakeLists.txt");
    ScanTask task(
        roots,
        [&](QString*, const std::atomic<bool>&) -> ScanTask::Scanner {
            return [&](int fd, const QString& path) {
                ++files;
                return engine.Scan(fd, path);
            };
        },
        [&](const QString& path, const QString& name) {
            std::lock_guard guard(lock);
            detected << path + QStringLiteral(": ") + name;
            return Quarantine::Catch();
        },
        2);
    task.Start();
    QVERIFY(task.Wait(120000));
    QVERIFY(files.load() > 100);
    QVERIFY2(detected.isEmpty(), qPrintable(detected.join(u'\n')));
    // A file the scanner fails on counts as a problem, so 0 also shows that every file the walk
    // reached was scanned.
    QCOMPARE(task.Progress().problems, 0);
}

QTEST_GUILESS_MAIN(TestConsoleEngine)
#include "tst_console_engine.moc"
