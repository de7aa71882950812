// Opening the product's pages through the utilities library, found through the machine setting,
// and what the windows say when a link of theirs opened nothing.
#include "controls/announcer.h"
#include "controls/htmlabel.h"
#include "forms/suspectsform/suspectsform.h"
#include "forms/uformmessage/uformmessage.h"
#include "support/controllerfixture.h"
#include "support/historyfixture.h"
#include "support/paths.h"

#include <QDesktopServices>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Takes the pages the desktop would open.
class PageCatcher final : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the https handler, in the order it arrived; init() empties it before
    // each test function and each data row.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this slot by its name, "open", while the catcher is the registered
    // https handler. It records the page instead of launching anything, so "a browser opened it"
    // means "this list grew".
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// The tests redirect both QSettings scopes into a temporary folder, so they can set and remove the
// machine's install folder and the user's address overrides without touching real settings.
class TestLaunchers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void opinionPageCarriesTheValue();
    void detectionPageCarriesBothValues();
    void addressesComeFromTheSettings();
    void withoutTheInstallFolderNothingOpens();
    void folders();
    void libraryPaths_data();
    void libraryPaths();
    void launchesSayWhetherThePageOpened_data();
    void launchesSayWhetherThePageOpened();
    void aLinkThatOpenedNothingSaysSo_data();
    void aLinkThatOpenedNothingSaysSo();

private:
    void SetInstallFolder(const QString& folder);

    // Holds the machine and user settings files and gives PATH its target folder. It lives as long
    // as the test object, so the paths set in initTestCase() stay valid for every test.
    QTemporaryDir m_settings;
    // Registered as the https handler by pointer. cleanupTestCase() unregisters it so the desktop
    // services keep no pointer to it afterwards.
    PageCatcher m_catcher;
};

void TestLaunchers::initTestCase() {
    QVERIFY(m_settings.isValid());
    // Native-format settings of each scope now go to files under the temporary folder. Every
    // QSettings built later, including those of the code under test, reads and writes there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       m_settings.filePath(QStringLiteral("machine")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_settings.filePath(QStringLiteral("user")));
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
    // No web browser to be found when the tests take the desktop's handler away.
    qputenv("PATH", m_settings.filePath(QStringLiteral("no-programs")).toLocal8Bit());
    // Each of these variables could also name a browser program, so both are removed as well.
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
}

void TestLaunchers::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// Runs before every test function and data row. It restores the handler that some rows unset,
// empties the page list, wipes the user's overrides (such as the MalwareInfoUrl set by
// addressesComeFromTheSettings), and puts back the install folder that some rows remove.
void TestLaunchers::init() {
    // A desktop that opens pages, unless a test takes it away.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
    m_catcher.opened.clear();
    QSettings user(QSettings::UserScope, QStringLiteral("Norvik Software"), QStringLiteral("ZRUNUtils"));
    // clear() followed by sync() writes the empty state to disk, so the launchers' own QSettings
    // objects see no overrides.
    user.clear();
    user.sync();
    // The build's binary folder is the install folder the other tests expect; folders() compares
    // InstallFolder() with it.
    SetInstallFolder(QStringLiteral(ZRUN_BIN_DIR));
}

// An empty folder removes the Path key instead of writing an empty value. sync() puts the change
// on disk before the launchers read it.
void TestLaunchers::SetInstallFolder(const QString& folder) {
    QSettings machine(QSettings::SystemScope, QStringLiteral("Norvik Software"), QStringLiteral("Setup"));
    if (folder.isEmpty())
        machine.remove(QStringLiteral("Path"));
    else
        machine.setValue(QStringLiteral("Path"), folder);
    machine.sync();
}

void TestLaunchers::opinionPageCarriesTheValue() {
    LaunchYourOpinion(5);
    QCOMPARE(m_catcher.opened.size(), 1);
    QCOMPARE(m_catcher.opened.at(0).host(), QStringLiteral("www.norviksoftware.com"));
    // Only the context part is checked; the rest of the query is not pinned.
    QVERIFY(m_catcher.opened.at(0).query().contains(QStringLiteral("context=5")));
}

void TestLaunchers::detectionPageCarriesBothValues() {
    // The first argument is the context (7) and the second the detection (12345); both must reach
    // the one query.
    LaunchDetectionInfo(7, 12345);
    QCOMPARE(m_catcher.opened.size(), 1);
    const QString query = m_catcher.opened.at(0).query();
    QVERIFY(query.contains(QStringLiteral("detection=12345")));
    QVERIFY(query.contains(QStringLiteral("context=7")));
}

void TestLaunchers::addressesComeFromTheSettings() {
    QSettings user(QSettings::UserScope, QStringLiteral("Norvik Software"), QStringLiteral("ZRUNUtils"));
    user.setValue(QStringLiteral("MalwareInfoUrl"),
                  QStringLiteral("https://support.example.org/info/%2?c=%1"));
    user.sync();
    LaunchDetectionInfo(3, 42);
    QCOMPARE(m_catcher.opened.size(), 1);
    QCOMPARE(m_catcher.opened.at(0), QUrl(QStringLiteral("https://support.example.org/info/42?c=3")));
}

void TestLaunchers::withoutTheInstallFolderNothingOpens() {
    // With the machine's Path key removed, InstallFolder() is empty and neither launcher opens a
    // page.
    SetInstallFolder(QString());
    QVERIFY(InstallFolder().isEmpty());
    LaunchYourOpinion(1);
    LaunchDetectionInfo(1, 2);
    QVERIFY(m_catcher.opened.isEmpty());
}

void TestLaunchers::folders() {
    // init() set this value through the machine setting.
    QCOMPARE(InstallFolder(), QStringLiteral(ZRUN_BIN_DIR));
    // The tests link the module's code into themselves: its folder is theirs.
    QCOMPARE(ModuleFolder(), QCoreApplication::applicationDirPath());
}

void TestLaunchers::libraryPaths_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    // The name passed in ends in .dll, but the path expected back ends in .so, joined to the
    // folder with one slash.
    QTest::newRow("a folder") << QStringLiteral("/opt/zrun") << QStringLiteral("/opt/zrun/ZRUNUtils.so");
    // Otherwise "/ZRUNUtils.so": a library at the file system root.
    QTest::newRow("empty folder: no path") << QStringLiteral("") << QString();
    QTest::newRow("no folder: no path") << QString() << QString();
}

void TestLaunchers::libraryPaths() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    // ProductLibraryPath(folder, name) is expected to give no path at all when the folder is empty
    // or null.
    QCOMPARE(ProductLibraryPath(folder, QStringLiteral("ZRUNUtils.dll")), expected);
}

void TestLaunchers::launchesSayWhetherThePageOpened_data() {
    // There are three desktops: one whose handler opens pages, one with no handler and no browser,
    // and one that also lacks the install folder.
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("opened");
    QTest::newRow("a desktop that opens pages") << "browser" << true;
    QTest::newRow("no web browser") << "none" << false;
    QTest::newRow("no utilities library") << "no library" << false;
}

void TestLaunchers::launchesSayWhetherThePageOpened() {
    QFETCH(QString, desktop);
    QFETCH(bool, opened);
    // With the handler gone, an https link can only go to a browser, and initTestCase() left PATH
    // and the browser variables with none.
    if (desktop != QLatin1String("browser"))
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    if (desktop == QLatin1String("no library"))
        SetInstallFolder(QString());
    // The count is taken before the calls, since nothing shown resets LaunchRecord between rows.
    const int before = LaunchRecord().launches;
    QCOMPARE(LaunchYourOpinion(5), opened);
    QCOMPARE(LaunchDetectionInfo(7, 12345), opened);
    // Each of the two calls counts as a launch whether or not it opened a page, and lastOpened
    // holds the result of the last one.
    QCOMPARE(LaunchRecord().launches, before + 2);
    QCOMPARE(LaunchRecord().lastOpened, opened);
}

namespace {
// The link-action callback that SetLinkAction takes. It ignores the pointer and the text and
// passes the extra value as the context; the message test registers it with 0.
void OpenOpinion(void*, std::uint32_t extra, const QString&) {
    LaunchYourOpinion(extra);
}
} // namespace

void TestLaunchers::aLinkThatOpenedNothingSaysSo_data() {
    // There are six rows, one for each of the three windows with and without a browser.
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("browser");
    QTest::newRow("the description's link, no browser") << "suspects" << false;
    QTest::newRow("the description's link, a browser") << "suspects" << true;
    QTest::newRow("the message's feedback link, no browser") << "message" << false;
    QTest::newRow("the message's feedback link, a browser") << "message" << true;
    QTest::newRow("a history row's link, no browser") << "history" << false;
    QTest::newRow("a history row's link, a browser") << "history" << true;
}

// Without a browser a link would do nothing visible: the window says so, and tells a screen
// reader; with one, it says nothing.
void TestLaunchers::aLinkThatOpenedNothingSaysSo() {
    QFETCH(QString, window);
    QFETCH(bool, browser);
    if (!browser)
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The Spanish text each window shows in its note and gives to its announcer when a link opened
    // nothing.
    const QString said = QStringLiteral("No se ha podido abrir la página en el navegador.");
    // A QWidget, so geometry and mapTo work for the note whichever window it was found in.
    QWidget* note = nullptr;
    TAnnouncer* announcer = nullptr;
    if (window == QLatin1String("suspects")) {
        ControllerFixture f;
        f.sender.delivery = ScriptedSender::Delivery::Inline;
        const auto elements = SampleElements(2);
        // Field 3 of the body is the position, and -1 there is a cancel, which gets a bare status.
        // Any other list request gets one last page: handle 61, the two sample elements, next
        // position -1.
        f.sender.reply = [&elements](const wire::Request& r) -> std::optional<wire::Bytes> {
            return r.BodyI32(3) < 0 ? wire::StatusReply(0) : wire::ListReply(0, 61, elements, -1);
        };
        f.parent.show();
        // Pumping events lets the fetch finish and fills in the selected item's description.
        f.Pump();
        auto* description = f.window()->findChild<THTMLabel*>(QStringLiteral("lblInformation1"));
        QVERIFY(description->HTMLText().contains(QStringLiteral("href=\"1001\"")));
        description->setFocus(Qt::TabFocusReason);
        // The label's anchor signal is emitted directly with the link's href, as a click on the
        // link would emit it.
        Q_EMIT description->AnchorClick(QStringLiteral("1001"));
        note = f.window()->findChild<QLabel*>(QStringLiteral("lblLinkFailed"));
        announcer = f.window()->findChild<TAnnouncer*>();
        QVERIFY(note && announcer);
        // The note is shown only when the page did not open. With a browser the announcer stays
        // empty.
        QCOMPARE(note->isVisible(), !browser);
        QCOMPARE(announcer->Text(), browser ? QString() : said);
        if (!browser) {
            QCOMPARE(static_cast<QLabel*>(note)->text(), said);
            // Clear of the buttons under it.
            QVERIFY(note->geometry().bottom() <
                    f.window()->findChild<QWidget*>(QStringLiteral("pnlButtons"))->y());
            // Another item's description takes the note away.
            f.window()->lwSuspects2ItemSelect(1);
            QVERIFY(!note->isVisible());
        }
    } else if (window == QLatin1String("history")) {
        history::Window h;
        h.names()[501].name = u"W32/Known";
        // Loads one history row, built from element 1, which carries the link to 1001.
        h.LoadAll({history::Element(1)});
        // The grid's anchor handler is called directly for row 1, column 0, with the same href.
        h.w->AdvStringGridSuspectsAnchorClick(1, 0, QStringLiteral("1001"));
        note = h.child<QLabel>("lblLinkFailed");
        announcer = h.w->findChild<TAnnouncer*>();
        QVERIFY(note && announcer);
        QCOMPARE(note->isVisible(), !browser);
        // Only whether the announcer said the failure text is compared. With a browser its text is
        // not required to be empty.
        QCOMPARE(announcer->Text() == said, !browser);
        if (!browser) {
            QCOMPARE(static_cast<QLabel*>(note)->text(), said);
            // A link that opens takes the note away.
            QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
            h.w->AdvStringGridSuspectsAnchorClick(1, 0, QStringLiteral("1001"));
            QVERIFY(!note->isVisible());
            // The page just opened is dropped, so the final check still finds none for this row,
            // which had no browser.
            m_catcher.opened.clear();
        }
    } else {
        TFormMessage message;
        // This is a one-button message whose second text carries a link with href "sendSugest".
        message.Fill(
            TFormMessage::kSingleButton, QStringLiteral("Ha ocurrido un error inesperado"),
            QStringLiteral("Ha ocurrido un error inesperado con el Código 5"),
            QStringLiteral(
                "Si quieres ayudarnos a mejorar <A HREF=\"sendSugest\">envíanos una sugerencia</A>."),
            QStringLiteral("Cerrar"), QString());
        // A click on that link runs OpenOpinion, and through it LaunchYourOpinion(0).
        message.SetLinkAction(&OpenOpinion, nullptr, 0);
        message.show();
        // The height is taken before the click, to see whether showing the note grew the window.
        const int height = message.height();
        message.LMessage2AnchorClick(QStringLiteral("sendSugest"));
        note = message.findChild<QLabel*>(QStringLiteral("lblLinkFailed"));
        announcer = message.findChild<TAnnouncer*>();
        QVERIFY(note && announcer);
        QCOMPARE(note->isVisible(), !browser);
        QCOMPARE(announcer->Text(), browser ? QString() : said);
        // The window grows to hold the note, the buttons under it.
        QCOMPARE(message.height() > height, !browser);
        if (!browser)
            QVERIFY(note->mapTo(&message, note->rect().bottomLeft()).y() <
                    message.findChild<QWidget*>(QStringLiteral("pnlButtons"))->y());
    }
    // Exactly one page opened with a browser and none without, whichever window the link was in.
    QCOMPARE(m_catcher.opened.size(), browser ? 1 : 0);
}

QTEST_MAIN(TestLaunchers)
#include "tst_launchers.moc"
