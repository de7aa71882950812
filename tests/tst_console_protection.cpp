// The console over the real protection: a scan started from its window fills the suspects
// window with what it catches, shows its progress and can be cancelled; the demo scans nothing;
// and the commands a shell runs without a display (--scan, --list, --restore, --delete) print
// what they did and end with the exit codes scripts read.
#include "consoleform.h"
#include "consoleoptions.h"
#include "scanpanel.h"
#include "service/protectionservice.h"
#include "support/sqlbyhand.h"
#include "support/testfiles.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace testfiles;

namespace {

// The console binary in the build folder, started as a separate process by the tests without a
// display and by the demo test.
QString Console() {
    return QStringLiteral(ZRUN_BIN_DIR "/zrun-console");
}

// Number of items in the suspects window's carousel, read from its "count" property. It is -1 when
// the window or the carousel is missing, so a comparison fails rather than matching 0.
int CarouselCount(TConsoleForm& console) {
    QWidget* window = console.SuspectsWindow();
    QWidget* carousel = window ? window->findChild<QWidget*>(QStringLiteral("lwSuspects2")) : nullptr;
    return carousel ? carousel->property("count").toInt() : -1;
}

// A missing label yields "<no name>" instead of a crash, so the comparison fails and shows which
// label was not found.
QString LabelText(QWidget* root, const char* name) {
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// Result of one console run. exitCode stays -1 and the output stays empty when the process did not
// end normally in time.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// The slots under "The window" build the console inside this process. The slots under "Without a
// display" start the binary and read its exit code and output.
class TestConsoleProtection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // The window.
    void aScanFillsTheSuspectsWindow();
    void catchesAreGatheredIntoFewRefreshes();
    void aScanShowsItsProgressAndCanBeCancelled();
    void theDemoScansNothing();
    void theWindowSpeaksEnglish();

    // Without a display.
    void scanExitCodes_data();
    void scanExitCodes();
    void listRestoreAndDelete();
    void refusalsGiveTheReason_data();
    void refusalsGiveTheReason();
    void optionErrors_data();
    void optionErrors();
    void theDemoTakesAHundredThousandHistoryItems();

private:
    ConsoleOptions Options(const QString& name) const;
    Run Command(const QStringList& arguments);
    QTemporaryDir m_dir;
    QTemporaryDir m_home;
};

void TestConsoleProtection::initTestCase() {
    QVERIFY(m_dir.isValid() && m_home.isValid());
    // The console writes the machine setting the module reads into the user's configuration
    // folder: a folder of this test's.
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
    // XDG_DATA_HOME also points into the test's home, so consoles built in this process keep their
    // data out of the user's.
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
}

// Each test gets its own store under m_dir/name, so the stores of different tests never mix.
// System databases are cleared and the page size is set to 4.
ConsoleOptions TestConsoleProtection::Options(const QString& name) const {
    ConsoleOptions o;
    o.storePath = m_dir.filePath(name + QStringLiteral("/quarantine.sqlite"));
    o.systemDatabases.clear();
    o.pageSize = 4;
    o.watchMs = 0;
    return o;
}

// Runs the console with the display variables removed, so it takes its path without a display, and
// with its home and XDG folders in the test's home. A run that does not end within 120 seconds, or
// ends abnormally, returns exitCode -1.
Run TestConsoleProtection::Command(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(environment);
    process.start(Console(), arguments);
    Run run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Five adware samples, each with a different tail so their contents differ, plus the test file and
// one clean text: 7 files scanned and 6 detections.
void TestConsoleProtection::aScanFillsTheSuspectsWindow() {
    const QString folder = m_dir.filePath(QStringLiteral("window-files"));
    for (int i = 0; i < 5; ++i)
        QVERIFY(Write(folder + QStringLiteral("/item%1.exe").arg(i),
                      SampleOf(Sample::Adware, QByteArray::number(i))));
    QVERIFY(Write(folder + QStringLiteral("/test.com"), Eicar()));
    QVERIFY(Write(folder + QStringLiteral("/readme.txt"), "clean"));

    TConsoleForm console(Options(QStringLiteral("window")));
    console.show();
    QVERIFY2(console.StartModule(), qPrintable(console.LastError()));
    TScanPanel* panel = console.ScanPanel();
    QVERIFY(panel);
    QCOMPARE(CarouselCount(console), 0);
    int chosen = 0;
    // SetPathChooser replaces the file dialog. It is told whether a folder was asked for and
    // returns the paths to scan: here the folder for the folder button, and nothing otherwise.
    panel->SetPathChooser([&](bool folderAsked) {
        ++chosen;
        return folderAsked ? QStringList{folder} : QStringList();
    });
    auto* scanFolder = panel->findChild<QAbstractButton*>(QStringLiteral("btnScanFolder"));
    QVERIFY(scanFolder && scanFolder->isEnabled());
    QCOMPARE(scanFolder->text(), QStringLiteral("Analizar una carpeta..."));
    QTest::mouseClick(scanFolder, Qt::LeftButton);
    QCOMPARE(chosen, 1);

    // The carousel must reach 6, one item per detection, within 30 seconds. After the scan, the
    // labels report the totals and the cancel button is hidden again.
    QTRY_COMPARE_WITH_TIMEOUT(CarouselCount(console), 6, 30000);
    QTRY_VERIFY(!panel->IsScanning());
    QCOMPARE(LabelText(panel, "lblScanState"), QStringLiteral("Análisis terminado"));
    QCOMPARE(LabelText(panel, "lblScanFiles"), QStringLiteral("7 archivos analizados"));
    QCOMPARE(LabelText(panel, "lblScanDetections"), QStringLiteral("6 amenazas detectadas"));
    QCOMPARE(LabelText(panel, "lblScanCurrent"), QStringLiteral("6 elementos están ahora en la cuarentena."));
    QVERIFY(scanFolder->isEnabled());
    QVERIFY(!panel->findChild<QAbstractButton*>(QStringLiteral("btnScanCancel"))->isVisible());
    // test.com was moved into the quarantine, while the clean file stays.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/test.com")));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/readme.txt")));
    QTRY_COMPARE(console.StatusText(), QStringLiteral("Protección activa · 6 elementos bloqueados"));

    // A file chosen alone; a dialog closed without a choice starts nothing.
    QVERIFY(Write(folder + QStringLiteral("/late.exe"), SampleOf(Sample::Toolbar)));
    panel->SetPathChooser([&](bool folderAsked) {
        return folderAsked ? QStringList() : QStringList{folder + QStringLiteral("/late.exe")};
    });
    // The folder button now gets no path, so no scan starts.
    QTest::mouseClick(scanFolder, Qt::LeftButton);
    QVERIFY(!panel->IsScanning());
    QTest::mouseClick(panel->findChild<QAbstractButton*>(QStringLiteral("btnScanFile")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(CarouselCount(console), 7, 30000);
    // Misses lists the texts the window asked the translator for and did not find. Any entry fails
    // the test and is printed.
    QVERIFY2(console.Translator().Misses().isEmpty(), qPrintable(console.Translator().Misses().join(u'|')));
}

// The console gathers catches behind a timer. The first ItemCaught starts it, later ones leave its
// deadline alone, and ScanEnded stops it and refreshes at once.
void TestConsoleProtection::catchesAreGatheredIntoFewRefreshes() {
    TConsoleForm console(Options(QStringLiteral("gathered")));
    console.show();
    QVERIFY(console.StartModule());
    TScanPanel* panel = console.ScanPanel();
    QVERIFY(!console.CaughtRefreshTimer().isActive());
    Q_EMIT panel->ItemCaught();
    QVERIFY(console.CaughtRefreshTimer().isActive());
    const int first = console.CaughtRefreshTimer().remainingTime();
    // The 50 ms pause makes the remaining time measurably lower, as long as the second catch does
    // not restart the timer.
    QTest::qWait(50);
    // More catches meanwhile do not put the refresh off.
    Q_EMIT panel->ItemCaught();
    QVERIFY(console.CaughtRefreshTimer().remainingTime() < first);
    // The end of a scan refreshes at once.
    Q_EMIT panel->ScanEnded();
    QVERIFY(!console.CaughtRefreshTimer().isActive());
}

// 4000 small files spread over 20 subfolders (i % 20) give a scan long enough to cancel.
void TestConsoleProtection::aScanShowsItsProgressAndCanBeCancelled() {
    const QString folder = m_dir.filePath(QStringLiteral("many"));
    for (int i = 0; i < 4000; ++i)
        QVERIFY(Write(folder + QStringLiteral("/d%1/f%2.txt").arg(i % 20).arg(i), QByteArray::number(i)));
    TConsoleForm console(Options(QStringLiteral("cancel")));
    console.show();
    QVERIFY(console.StartModule());
    QVERIFY(console.Service()->WaitForEngine(std::chrono::seconds(30)));
    TScanPanel* panel = console.ScanPanel();
    // While the scan runs, the progress timer is active, the cancel button is shown and the folder
    // button is disabled.
    QVERIFY(panel->ScanPaths({folder}));
    QVERIFY(panel->IsScanning());
    QVERIFY(panel->ProgressTimer().isActive());
    auto* cancel = panel->findChild<QAbstractButton*>(QStringLiteral("btnScanCancel"));
    QVERIFY(cancel->isVisible() && cancel->isEnabled());
    QVERIFY(!panel->findChild<QAbstractButton*>(QStringLiteral("btnScanFolder"))->isEnabled());
    QCOMPARE(LabelText(panel, "lblScanState"), QStringLiteral("Analizando..."));
    // The first look at the progress shows a count and the file being scanned.
    const QRegularExpression someScanned(QStringLiteral("^[1-9][0-9]* archivos? analizados?$"));
    QTRY_VERIFY_WITH_TIMEOUT(someScanned.match(LabelText(panel, "lblScanFiles")).hasMatch(), 10000);
    // The tooltip of the current-file label and whether the scan was still running are both read
    // before the click. If the scan ended first, the cancel checks below are skipped and only the
    // re-enabled folder button is checked.
    const QString current = panel->findChild<QLabel*>(QStringLiteral("lblScanCurrent"))->toolTip();
    const bool stillScanning = panel->IsScanning();
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->IsScanning(), 30000);
    QVERIFY(!panel->ProgressTimer().isActive());
    const ScanProgress p = panel->CurrentScan()->Progress();
    if (stillScanning) {
        QVERIFY(current.startsWith(folder));
        QCOMPARE(LabelText(panel, "lblScanState"), QStringLiteral("Análisis cancelado"));
        QVERIFY(p.cancelled);
        QVERIFY(p.filesScanned < 4000);
    }
    QVERIFY(panel->findChild<QAbstractButton*>(QStringLiteral("btnScanFolder"))->isEnabled());
}

// With demo and reseed set, the window has no scan panel or scan buttons and the service refuses
// to start a scan. The carousel still fills from the demo's own items.
void TestConsoleProtection::theDemoScansNothing() {
    ConsoleOptions options = Options(QStringLiteral("demo"));
    options.demo = true;
    options.reseed = true;
    TConsoleForm console(options);
    console.show();
    QVERIFY(console.StartModule());
    QVERIFY(console.ScanPanel() == nullptr);
    QVERIFY(console.findChild<QAbstractButton*>(QStringLiteral("btnScanFolder")) == nullptr);
    QVERIFY(console.Service()->StartScan({m_dir.path()}) == nullptr);
    QVERIFY(console.StatusText().startsWith(QStringLiteral("Demostración · ")));
    QTRY_VERIFY_WITH_TIMEOUT(CarouselCount(console) > 0, 20000);
}

// With language "en", the button texts, labels and status are in English, including the singular
// forms for one file and one threat.
void TestConsoleProtection::theWindowSpeaksEnglish() {
    ConsoleOptions options = Options(QStringLiteral("english"));
    options.language = QStringLiteral("en");
    TConsoleForm console(options);
    console.show();
    QVERIFY(console.StartModule());
    TScanPanel* panel = console.ScanPanel();
    QCOMPARE(panel->findChild<QAbstractButton*>(QStringLiteral("btnScanFolder"))->text(),
             QStringLiteral("Scan a folder..."));
    QCOMPARE(panel->findChild<QAbstractButton*>(QStringLiteral("btnScanFile"))->text(),
             QStringLiteral("Scan a file..."));
    const QString folder = m_dir.filePath(QStringLiteral("english-files"));
    QVERIFY(Write(folder + QStringLiteral("/x.com"), Eicar()));
    QVERIFY(panel->ScanPaths({folder}));
    QTRY_VERIFY_WITH_TIMEOUT(!panel->IsScanning(), 30000);
    QCOMPARE(LabelText(panel, "lblScanState"), QStringLiteral("Scan finished"));
    QCOMPARE(LabelText(panel, "lblScanFiles"), QStringLiteral("1 file scanned"));
    QCOMPARE(LabelText(panel, "lblScanDetections"), QStringLiteral("1 threat detected"));
    QTRY_COMPARE(console.StatusText(), QStringLiteral("Protection on · 1 blocked item"));
    QVERIFY2(console.Translator().Misses().isEmpty(), qPrintable(console.Translator().Misses().join(u'|')));
}

// Each row gives how the files are set up, extra arguments, the expected exit code, a pattern one
// output line must match, and text standard error must contain; an empty err accepts any error
// output. In these rows, 0 means nothing found, 1 means a detection was handled, and 2 means a
// path or a detected file could not be dealt with.
void TestConsoleProtection::scanExitCodes_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a line expected in the output, as a pattern
    QTest::addColumn<QString>("err");

    QTest::newRow("nothing found") << "clean" << QStringList() << 0 << "^Amenazas detectadas: 0$"
                                   << "";
    QTest::newRow("something found and quarantined")
        << "detected" << QStringList() << 1
        << "^.*/x\\.com: Eicar-Test-Signature — en cuarentena \\([0-9a-f]{32}\\)$"
        << "";
    QTest::newRow("something found and deleted") << "detected" << QStringList{"--delete-detected"} << 1
                                                 << "^.*/x\\.com: Eicar-Test-Signature — eliminado$"
                                                 << "";
    QTest::newRow("a path that is not there") << "missing" << QStringList() << 2 << "^Errores: 1$"
                                              << ": no existe";
    // y.com is made a hard link of x.com, so x.com has another link and is left where it is. That
    // counts as an error and gives exit code 2.
    QTest::newRow("found, and left where it was")
        << "hard link" << QStringList() << 2
        << "^.*: Eicar-Test-Signature — se deja donde está: El archivo tiene otros enlaces duros.*$"
        << "";
    QTest::newRow("in English") << "detected" << QStringList{"--language", "en"} << 1
                                << "^.*/x\\.com: Eicar-Test-Signature — quarantined \\([0-9a-f]{32}\\)$"
                                << "";
}

void TestConsoleProtection::scanExitCodes() {
    QFETCH(QString, setup);
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir files;
    // notes.txt gives every run a clean file as well.
    QVERIFY(Write(files.filePath(QStringLiteral("notes.txt")), "nothing"));
    QString path = files.path();
    if (setup == "detected" || setup == "hard link")
        QVERIFY(Write(files.filePath(QStringLiteral("x.com")), Eicar()));
    if (setup == "hard link")
        QCOMPARE(::link(QFile::encodeName(files.filePath(QStringLiteral("x.com"))).constData(),
                        QFile::encodeName(files.filePath(QStringLiteral("y.com"))).constData()),
                 0);
    if (setup == "missing")
        path = files.filePath(QStringLiteral("not-here"));
    // Each row gets its own store, named after the data tag with spaces removed.
    const QString store =
        m_dir.filePath(QStringLiteral("scan-%1/q.sqlite").arg(QTest::currentDataTag()).remove(' '));
    // --system-databases points at a path under m_dir that is never created.
    const Run run = Command(
        QStringList{"--scan", path, "--store", store, "--system-databases", m_dir.filePath("none")} + extra);
    QCOMPARE(run.exitCode, exitCode);
    // MultilineOption lets ^ and $ match at each line of the output.
    const QRegularExpression line(out, QRegularExpression::MultilineOption);
    QVERIFY2(line.match(run.out).hasMatch(), qPrintable(run.out + run.err));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
}

// Two detections are scanned into one store, then listed, restored, listed again and deleted. Each
// step is a separate run of the console against that store.
void TestConsoleProtection::listRestoreAndDelete() {
    QTemporaryDir files;
    QVERIFY(Write(files.filePath(QStringLiteral("a.exe")), Eicar()));
    QVERIFY(Write(files.filePath(QStringLiteral("b.exe")), SampleOf(Sample::NetworkTool)));
    const QStringList store{"--store", m_dir.filePath(QStringLiteral("commands/q.sqlite")),
                            "--system-databases", m_dir.filePath("none")};
    // The first run quarantines both files, so it exits with 1.
    QCOMPARE(Command(QStringList{"--scan", files.path()} + store).exitCode, 1);

    Run list = Command(QStringList{"--list"} + store);
    QCOMPARE(list.exitCode, 0);
    // The output is a header plus one tab-separated row per item: an identifier of 32 hex digits,
    // the state, the detection, the original location and a date to the minute.
    QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("# identificador\testado\tdetección\tubicación original\tfecha"));
    const QRegularExpression row(
        QStringLiteral("^([0-9a-f]{32})\ten cuarentena\t(\\S+)\t(.+)\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"));
    QString idOfA, idOfB;
    // The rows come in no set order, so each one is told apart by its original path.
    for (int i = 1; i < 3; ++i) {
        const QRegularExpressionMatch m = row.match(lines[i]);
        QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
        if (m.captured(3) == files.filePath(QStringLiteral("a.exe"))) {
            QCOMPARE(m.captured(2), kEicarName);
            idOfA = m.captured(1);
        } else {
            QCOMPARE(m.captured(3), files.filePath(QStringLiteral("b.exe")));
            QCOMPARE(m.captured(2), NameOf(Sample::NetworkTool));
            idOfB = m.captured(1);
        }
    }
    QVERIFY(!idOfA.isEmpty() && !idOfB.isEmpty());

    // The identifier is accepted in capitals, and restoring puts the bytes back at a.exe. A second
    // restore of the same item fails with exit code 2 and says it is already restored.
    Run restore = Command(QStringList{"--restore", idOfA.toUpper()} + store);
    QCOMPARE(restore.exitCode, 0);
    QCOMPARE(restore.out.trimmed(), QStringLiteral("Restaurado: ") + files.filePath(QStringLiteral("a.exe")));
    QCOMPARE(Read(files.filePath(QStringLiteral("a.exe"))), Eicar());
    restore = Command(QStringList{"--restore", idOfA} + store);
    QCOMPARE(restore.exitCode, 2);
    QCOMPARE(restore.err.trimmed(), QStringLiteral("zrun-console: %1: ya está restaurado.").arg(idOfA));

    // The quarantine first, then the history.
    list = Command(QStringList{"--list"} + store);
    lines = list.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[1].startsWith(idOfB + QStringLiteral("\ten cuarentena\t")), qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(idOfA + QStringLiteral("\trestaurado\t")), qPrintable(lines[2]));

    // Deleting b reports its original path. b.exe was moved out at the scan, so it is still
    // absent. A second delete finds no item with that identifier.
    const Run remove = Command(QStringList{"--delete", idOfB} + store);
    QCOMPARE(remove.exitCode, 0);
    QCOMPARE(remove.out.trimmed(), QStringLiteral("Eliminado: ") + files.filePath(QStringLiteral("b.exe")));
    QVERIFY(!QFileInfo::exists(files.filePath(QStringLiteral("b.exe"))));
    const Run again = Command(QStringList{"--delete", idOfB} + store);
    QCOMPARE(again.exitCode, 2);
    QCOMPARE(again.err.trimmed(),
             QStringLiteral("zrun-console: No hay ningún elemento con el identificador %1.").arg(idOfB));
    list = Command(QStringList{"--list"} + store);
    // The deleted item is gone from the list entirely: only the header and a's history row remain.
    QCOMPARE(list.out.split(u'\n', Qt::SkipEmptyParts).size(), 2);
}

void TestConsoleProtection::refusalsGiveTheReason_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("reason");
    QTest::newRow("Spanish") << "es"
                             << "Ya hay un archivo en la ubicación original: no se sobrescribe.";
    QTest::newRow("English") << "en"
                             << "There is already a file at the original location: it is not overwritten.";
}

// A file is quarantined and a new file is written in its place. Restoring then fails with exit
// code 2 and a reason in the chosen language, and the new file is left untouched.
void TestConsoleProtection::refusalsGiveTheReason() {
    QFETCH(QString, language);
    QFETCH(QString, reason);

    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("twice.exe"));
    QVERIFY(Write(path, Eicar()));
    const QStringList store{"--store",
                            m_dir.filePath(QStringLiteral("refusal-%1/q.sqlite").arg(language)),
                            "--system-databases",
                            m_dir.filePath("none"),
                            "--language",
                            language};
    const Run scan = Command(QStringList{"--scan", path} + store);
    QCOMPARE(scan.exitCode, 1);
    // The identifier is read from the parentheses in the scan's output line.
    const QString id = QRegularExpression(QStringLiteral("\\(([0-9a-f]{32})\\)")).match(scan.out).captured(1);
    QVERIFY(!id.isEmpty());
    QVERIFY(Write(path, "a new file where the old one was"));
    const Run restore = Command(QStringList{"--restore", id} + store);
    QCOMPARE(restore.exitCode, 2);
    QCOMPARE(restore.err.trimmed(), QStringLiteral("zrun-console: %1: %2").arg(id, reason));
    QCOMPARE(Read(path), QByteArray("a new file where the old one was"));
}

void TestConsoleProtection::optionErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("err");

    QTest::newRow("--reseed without --demo") << QStringList{"--reseed"} << "--demo";
    QTest::newRow("--history-items without --demo") << QStringList{"--history-items", "10"} << "--demo";
    QTest::newRow("--scan without paths") << QStringList{"--scan"} << "--scan needs";
    QTest::newRow("paths without --scan") << QStringList{"/tmp"} << "Paths are for --scan";
    QTest::newRow("--scan in the demo") << QStringList{"--scan", "/tmp", "--demo"} << "--demo";
    QTest::newRow("--delete-detected alone") << QStringList{"--delete-detected"} << "--delete-detected";
    // "abc" is too short and the next identifier has two letters that are not hex digits; both
    // break the rule of 32 hex digits.
    QTest::newRow("an identifier too short") << QStringList{"--restore", "abc"} << "32 hexadecimal digits";
    QTest::newRow("an identifier that is no number")
        << QStringList{"--delete", "zz000000000000000000000000000000"} << "32 hexadecimal digits";
    QTest::newRow("two commands") << QStringList{"--list", "--delete", "00000000000000000000000000000000"}
                                  << "one at a time";
}

// Every bad combination ends with exit code 2, names the problem on standard error and prints
// nothing on standard output.
void TestConsoleProtection::optionErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);
    const Run run = Command(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

// The demo runs offscreen with 100000 history items and a page size of 1000. It must end by itself
// through --quit-after within 240 seconds, with exit code 0.
void TestConsoleProtection::theDemoTakesAHundredThousandHistoryItems() {
    const QString store = m_dir.filePath(QStringLiteral("large/demo.sqlite"));
    QProcess console;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    console.setProcessEnvironment(environment);
    console.start(Console(), {"--demo", "--store", store, "--reseed", "--history-items", "100000",
                              "--page-size", "1000", "--latency", "0", "--quit-after", "1000"});
    QVERIFY(console.waitForFinished(240000));
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 0);
    int items = 0;
    // The store is counted directly with SQL: 100040 rows, which is 40 more than --history-items
    // asked for.
    QVERIFY(sqlbyhand::RunSql(store, {QStringLiteral("SELECT COUNT(*) FROM items")}, &items));
    QCOMPARE(items, 100040);
}

QTEST_MAIN(TestConsoleProtection)
#include "tst_console_protection.moc"
