// Takes the pictures of a real scan in docs/ under a real X server: the console scanning a
// user's folder with libclamav (console-scan.png), the suspects window filled with what it
// caught once the scan is over (console-scan-result.png), and the history of those actions
// (history-scan.png). Regenerate them with:
//
//   cmake -S . -B build-shots -G Ninja -DZRUN_BUILD_TOOLS=ON -DZRUN_BUILD_TESTS=OFF
//   ninja -C build-shots scan_screenshots
#include "consoleform.h"
#include "consoleoptions.h"
#include "scanpanel.h"
#include "service/protectionservice.h"
#include "support/testfiles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace testfiles;

namespace {

// Prints the reason and ends the process with status 1, so nothing after a failed step runs and
// the caller sees a nonzero exit.
[[noreturn]] void Fail(const QString& why) {
    std::fprintf(stderr, "shoot_scan: %s\n", qPrintable(why));
    std::exit(1);
}

// qWaitFor keeps the event loop running until done returns true or timeoutMs passes; on a timeout
// the program exits, naming `what`.
void WaitUntil(const std::function<bool()>& done, int timeoutMs, const QString& what) {
    if (!QTest::qWaitFor(done, timeoutMs))
        Fail(QStringLiteral("timed out waiting for %1").arg(what));
}

// Returns -1 when the suspects window has no lwSuspects2 child, and the waits below never accept
// -1.
int CarouselCount(TConsoleForm& console) {
    QWidget* carousel = console.SuspectsWindow()->findChild<QWidget*>(QStringLiteral("lwSuspects2"));
    return carousel ? carousel->property("count").toInt() : -1;
}

void Save(const QImage& image, const QDir& out, const QString& name) {
    if (!image.save(out.filePath(name)))
        Fail(QStringLiteral("cannot write %1").arg(out.filePath(name)));
    // Each written path is printed, so the caller can see which pictures were regenerated.
    std::printf("%s\n", qPrintable(out.filePath(name)));
}

// A user's folders: a few thousand ordinary files and, among them, what the product detects.
void MakeHome(const QString& home) {
    // Eight folders of 2500 files each give 20000 filler files. Six samples follow them, which is
    // why the end of the scan waits for exactly six carousel items.
    const char* const folders[] = {"Documentos/Facturas",
                                   "Documentos/Trabajo",
                                   "Descargas",
                                   "Escritorio",
                                   "Imágenes/Vacaciones",
                                   "Música",
                                   "Vídeos",
                                   ".config/aplicaciones"};
    // n keeps counting across folders, so every file name is unique and sizes vary. For example, n
    // = 1 gives 512 + 37 = 549 bytes of 'b', and n = 2 gives 586 bytes of 'c'.
    int n = 0;
    for (const char* folder : folders)
        for (int i = 0; i < 2500; ++i) {
            ++n;
            Write(QStringLiteral("%1/%2/archivo_%3.txt").arg(home, QString::fromUtf8(folder)).arg(n),
                  QByteArray(512 + (n * 37) % 4096, char('a' + n % 26)));
        }
    Write(home + QStringLiteral("/Descargas/VLC_setup_gratis.exe"), SampleOf(Sample::Adware, "vlc"));
    Write(home + QStringLiteral("/Descargas/pack/BarraBuscador.exe"), SampleOf(Sample::Toolbar, "barra"));
    Write(home + QStringLiteral("/Descargas/herramientas/netpass.exe"), SampleOf(Sample::NetworkTool, "np"));
    Write(home + QStringLiteral("/Escritorio/factura_marzo.pdf.exe"), SampleOf(Sample::Malware, "factura"));
    Write(home + QStringLiteral("/Descargas/eicar.com"), Eicar());
    Write(home + QStringLiteral("/Imágenes/Vacaciones/slideshow.scr"), SampleOf(Sample::Heuristic, "scr"));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        Fail(QStringLiteral("usage: shoot_scan <docs folder>"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The theme is replaced only when none is set or only the hicolor fallback is, so a theme the
    // session already chose is kept.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    QTemporaryDir work;
    // The console's settings go under the temporary folder and are removed with it when `work`
    // goes out of scope.
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toLocal8Bit());
    const QString home = work.filePath(QStringLiteral("home/ana"));
    MakeHome(home);

    ConsoleOptions options;
    options.storePath = work.filePath(QStringLiteral("store/quarantine.sqlite"));
    options.systemDatabases.clear();
    TConsoleForm console(options);
    console.move(40, 40);
    console.show();
    if (!console.StartModule())
        Fail(console.LastError());
    // The pointer is parked in the screen's bottom-right corner, so no hover shade shows in the
    // pictures.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(4, 4));
    // The scan is started only once the engine is ready, waiting up to 60 seconds.
    if (!console.Service()->WaitForEngine(std::chrono::seconds(60)))
        Fail(QStringLiteral("no engine"));
    TScanPanel* panel = console.ScanPanel();
    if (!panel->ScanPaths({home}))
        Fail(QStringLiteral("the scan did not start"));

    // Under way: some files scanned, a detection or two already in the carousel.
    WaitUntil(
        [&] {
            // The picture is taken mid-scan. More than 4000 of the 20000+ files must be scanned,
            // at least two must be handled, and at least two items must show in the carousel.
            const ScanProgress p = panel->CurrentScan()->Progress();
            return p.filesScanned > 4000 && p.handled >= 2 && CarouselCount(console) >= 2;
        },
        60000, QStringLiteral("the scan to get going"));
    // A short wait lets the last change paint before the grab.
    QTest::qWait(150);
    Save(console.grab().toImage(), out, QStringLiteral("console-scan.png"));

    WaitUntil([&] { return !panel->IsScanning(); }, 120000, QStringLiteral("the end of the scan"));
    // The carousel can lag behind the end of the scan, so its six items are awaited separately.
    WaitUntil([&] { return CarouselCount(console) == 6; }, 30000, QStringLiteral("the carousel"));
    QTest::qWait(800);
    Save(console.grab().toImage(), out, QStringLiteral("console-scan-result.png"));

    auto* link = console.SuspectsWindow()->findChild<QLabel*>(QStringLiteral("lblShowHistorySuspects"));
    if (!link)
        Fail(QStringLiteral("no history link"));
    // Emitting the signal opens the history as a click would, without moving the parked pointer.
    Q_EMIT link->linkActivated(QStringLiteral("#"));
    QWidget* history = nullptr;
    WaitUntil(
        [&] {
            // `history` keeps the visible HistorySuspectsForm once found, and the grab after the
            // wait uses that pointer.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("HistorySuspectsForm") && w->isVisible())
                    history = w;
            auto* grid = history
                             ? history->findChild<QAbstractItemView*>(QStringLiteral("AdvStringGridSuspects"))
                             : nullptr;
            if (!grid || grid->model()->rowCount() < 6)
                return false;
            // A row counts as linked when its first column holds "</A>". At least six rows and
            // four linked ones must be present before the grid is considered filled.
            int linked = 0;
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                linked +=
                    grid->model()->index(r, 0).data().toString().contains(QLatin1String("</A>")) ? 1 : 0;
            // The two of the malware category read "Archivo sospechoso neutralizado", without a link.
            return linked >= 4;
        },
        30000, QStringLiteral("the history"));
    // Gives the history window time to paint its rows before the grab.
    QTest::qWait(800);
    Save(history->grab().toImage(), out, QStringLiteral("history-scan.png"));
    return 0;
}
