// The picture loaders against the real resource library: every number the windows ask for,
// missing numbers, skin lists, image controls and the pictures of files.
//
// The whole executable runs on a double-density screen (scale factor 2), so the loaders that
// serve the screen must pick the "PNG@2x" pictures while keeping logical sizes.

#include "controls/controlpictures.h"
#include "controls/timage.h"
#include "controls/zrunbutton.h"
#include "support/resourcelibrary.h"
#include "support/utilsresource.h"

#include <QApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QMovie>
#include <QTemporaryDir>
#include <QTest>
#include <initializer_list>
#include <memory>
#include <utility>

namespace {

// Numbers of the PNG pictures the windows use, by ranges.
const std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> kPngRanges = {
    {20003, 20005}, {20015, 20015}, {20017, 20017}, {20028, 20030}, {20062, 20067},
    {20076, 20076}, {20131, 20136}, {20143, 20146}, {20153, 20154}, {20171, 20176},
    {20187, 20189}, {21010, 21018}, {21037, 21047}};

// Used as a number that names no picture of any type in the library; every test below that expects
// an empty result from a real library depends on it being absent.
constexpr std::uint32_t kMissing = 29999;

// Builds an image filled with one colour, used to give a control a known picture that a failed
// load must leave as it was.
QImage Solid(const QSize& size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Renders an icon at 48x48 so that icons from different sources, the loaders and the desktop
// theme, can be compared as plain images.
QImage IconImage(const QIcon& icon) {
    return icon.pixmap(QSize(48, 48)).toImage();
}

// Finds the theme icon for a name by its extension alone (MatchExtension), so the file need not
// exist, trying the specific icon and then the generic one; a null image means the theme has
// neither, and iconForFile then skips its comparison.
QImage DesktopImage(const QString& fileName) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon.isNull() ? QImage() : IconImage(icon);
}

} // namespace

// Qt Test runs the private slots in declared order, after initTestCase, which opens the library
// once for every test.
class TestPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void pngNumbersDecode_data();
    void pngNumbersDecode();
    void otherTypesDecode_data();
    void otherTypesDecode();
    void missingPicturesGiveNothing_data();
    void missingPicturesGiveNothing();

    void showPngUsesTheDoubleSizePicture();
    void showPngMissingLeavesTheControlUnchanged_data();
    void showPngMissingLeavesTheControlUnchanged();
    void showGifAnimatesOrShowsTheFirstFrame_data();
    void showGifAnimatesOrShowsTheFirstFrame();

    void skinListKeepsIndexesPastAMissingFace();
    void skinListTakesItsSizeFromTheFirstFace();

    void iconForFile_data();
    void iconForFile();
    void iconFileIsReadOnlyWithLowerCaseExtension();
    void iconForFileWithoutThemeIsNeverNull();

private:
    // Owned for the whole run; Library() hands its raw handle to each loader under test.
    std::unique_ptr<ResourceLibrary> m_library;
    void* Library() const { return m_library->Handle(); }
};

void TestPictures::initTestCase() {
    // Proves that the QT_SCALE_FACTOR set in main took effect; without it the checks for ratio 2
    // below would fail for a reason unrelated to the loaders.
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    m_library = std::make_unique<ResourceLibrary>();
    // A failure here prints the path that was tried and stops the whole run, since no loader test
    // can pass without the library.
    QVERIFY2(Library(), qPrintable(ResourceLibrary::DefaultPath()));
    // The desktop lookup needs a theme; offscreen platforms name none.
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("Adwaita"));
}

// One row per number in each inclusive range: {20003, 20005} gives rows 20003, 20004 and 20005,
// and {20015, 20015} gives one row.
void TestPictures::pngNumbersDecode_data() {
    QTest::addColumn<std::uint32_t>("number");
    for (const auto& [first, last] : kPngRanges)
        for (std::uint32_t n = first; n <= last; ++n)
            QTest::addRow("PNG %u", n) << n;
}

void TestPictures::pngNumbersDecode() {
    QFETCH(std::uint32_t, number);
    // The default-type picture must decode and carry an alpha channel.
    const QImage single = LoadPngResource(Library(), number);
    QVERIFY(!single.isNull());
    QVERIFY(single.hasAlphaChannel());
    // The same number under type "PNG@2x" must be exactly twice as large on each side, for example
    // 45x45 becoming 90x90 for 20015.
    const QImage doubled = LoadPngResource(Library(), number, u"PNG@2x");
    QCOMPARE(doubled.size(), single.size() * 2);

    // The screen loader must hand back a ratio-2 picture whose logical size equals the single-size
    // picture, so layouts keep their sizes on a double-density screen.
    const QImage forScreen = LoadPngResourceForScreen(Library(), number);
    QCOMPARE(forScreen.devicePixelRatio(), 2.0);
    QCOMPARE(forScreen.deviceIndependentSize(), QSizeF(single.size()));
}

// Each row pairs a type name with a number; the type string decides which loader otherTypesDecode
// calls.
void TestPictures::otherTypesDecode_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<std::uint32_t>("number");
    QTest::newRow("GIF 22002 waiting animation") << QStringLiteral("GIF") << 22002u;
    QTest::newRow("ICON 131 window icon") << QStringLiteral("ICON") << 131u;
    QTest::newRow("BITMAP 20074 ascending") << QStringLiteral("BITMAP") << 20074u;
    QTest::newRow("BITMAP 20075 descending") << QStringLiteral("BITMAP") << 20075u;
}

void TestPictures::otherTypesDecode() {
    QFETCH(QString, type);
    QFETCH(std::uint32_t, number);
    // A GIF must load as an animation of more than one frame with a decoded current frame.
    if (type == QLatin1String("GIF")) {
        const std::unique_ptr<QMovie> movie = LoadGifResource(Library(), number);
        QVERIFY(movie);
        QVERIFY(movie->frameCount() > 1);
        QVERIFY(!movie->currentImage().isNull());
    } else if (type == QLatin1String("ICON")) {
        // The icon must contain at least the 16x16 and 48x48 sizes.
        const QIcon icon = LoadIconResource(Library(), number);
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(48, 48)));
    } else {
        // Every remaining row is a BITMAP and goes to the bitmap loader.
        const QPixmap bitmap = LoadBitmapResource(Library(), number);
        QVERIFY(!bitmap.isNull());
    }
}

// Two ways to find nothing: a real library asked for an absent number, and a null library asked
// for numbers that exist.
void TestPictures::missingPicturesGiveNothing_data() {
    QTest::addColumn<bool>("withLibrary");
    QTest::newRow("number not in the library") << true;
    QTest::newRow("no library") << false;
}

void TestPictures::missingPicturesGiveNothing() {
    QFETCH(bool, withLibrary);
    void* library = withLibrary ? Library() : nullptr;
    // With no library the numbers are ones the decode tests load, so only the null handle can
    // explain an empty result.
    const std::uint32_t png = withLibrary ? kMissing : 20015;
    QVERIFY(LoadPngResource(library, png).isNull());
    QVERIFY(LoadPngResourceForScreen(library, png).isNull());
    // The GIF loader returns a pointer; an empty one means nothing was found.
    QVERIFY(!LoadGifResource(library, withLibrary ? kMissing : 22002));
    QVERIFY(LoadIconResource(library, withLibrary ? kMissing : 131).isNull());
    QVERIFY(LoadBitmapResource(library, withLibrary ? kMissing : 20074).isNull());
    // A number of another type is not found under this one.
    if (withLibrary)
        QVERIFY(LoadPngResource(library, 22002).isNull());
}

// The control must report the logical size 45x45 while holding the 90x90 double-size picture.
void TestPictures::showPngUsesTheDoubleSizePicture() {
    TImage image;
    QVERIFY(ShowPngResource(&image, Library(), 20015));
    QCOMPARE(image.PictureSize(), QSize(45, 45));
    QCOMPARE(image.CurrentPicture().size(), QSize(90, 90));
    // The expected picture is the "PNG@2x" resource tagged with ratio 2, matching what the control
    // is expected to hold.
    QImage doubled = LoadPngResource(Library(), 20015, u"PNG@2x");
    doubled.setDevicePixelRatio(2.0);
    QCOMPARE(image.CurrentPicture(), doubled);
}

void TestPictures::showPngMissingLeavesTheControlUnchanged_data() {
    QTest::addColumn<bool>("hadPicture");
    QTest::newRow("control with a picture") << true;
    QTest::newRow("empty control") << false;
}

// Runs for a control with a picture and an empty one: a missing PNG, a null library, a missing GIF
// and a null control must each return false and change nothing.
void TestPictures::showPngMissingLeavesTheControlUnchanged() {
    QFETCH(bool, hadPicture);
    TImage image;
    // For the empty control before is a null image, so the last comparison checks that the control
    // stayed empty.
    const QImage before = hadPicture ? Solid(QSize(7, 5), Qt::red) : QImage();
    if (hadPicture)
        image.SetPicture(before);
    QVERIFY(!ShowPngResource(&image, Library(), kMissing));
    QVERIFY(!ShowPngResource(&image, nullptr, 20015));
    QVERIFY(!ShowGifResource(&image, Library(), kMissing, true));
    QVERIFY(!ShowPngResource(nullptr, Library(), 20015));
    QCOMPARE(image.HasPicture(), hadPicture);
    QCOMPARE(image.CurrentPicture(), before);
}

void TestPictures::showGifAnimatesOrShowsTheFirstFrame_data() {
    QTest::addColumn<bool>("animate");
    QTest::newRow("animated") << true;
    QTest::newRow("still") << false;
}

// The control sits in a window that is not yet shown, so the movie's state can be watched across
// showing and hiding.
void TestPictures::showGifAnimatesOrShowsTheFirstFrame() {
    QFETCH(bool, animate);
    QWidget window;
    auto* image = new TImage(&window);
    // Auto size makes the control take the GIF's own size, checked as 134x105.
    image->SetAutoSize(true);
    QVERIFY(ShowGifResource(image, Library(), 22002, animate));
    QCOMPARE(image->IsAnimated(), animate);
    QCOMPARE(image->size(), QSize(134, 105));
    if (!animate) {
        // A still GIF shows the first frame, compared with the current image of a freshly loaded
        // movie.
        QCOMPARE(image->CurrentPicture(), LoadGifResource(Library(), 22002)->currentImage());
        return;
    }
    QCOMPARE(image->Movie()->speed(), kAnimationSpeedPercent);
    // It plays while shown, and only then.
    QCOMPARE(image->Movie()->state(), QMovie::NotRunning);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(image->Movie()->state(), QMovie::Running);
    const int firstFrame = image->Movie()->currentFrameNumber();
    // Polls until the frame number moves, up to the default QTRY timeout, proving the movie really
    // plays.
    QTRY_VERIFY(image->Movie()->currentFrameNumber() != firstFrame);
    window.hide();
    // Hiding pauses the movie rather than stopping it.
    QCOMPARE(image->Movie()->state(), QMovie::Paused);
}

// The list is 24x15; the missing number in the middle still takes a slot, so 20028 stays at index
// 2 rather than sliding to 1.
void TestPictures::skinListKeepsIndexesPastAMissingFace() {
    TZRUNSkinList list;
    list.SetSize(24, 15);
    AddPngToSkinList(list, Library(), 20029);
    AddPngToSkinList(list, Library(), kMissing);
    AddPngToSkinList(list, Library(), 20028);
    QCOMPARE(list.Count(), 3);
    QVERIFY(!list.IsBlank(0));
    QVERIFY(list.IsBlank(1));
    // The blank face has the list's size and is transparent; (12, 7) is its centre.
    QCOMPARE(list.Face(1).size(), QSize(24, 15));
    QCOMPARE(list.Face(1).pixelColor(12, 7).alpha(), 0);
    // Real faces come from the screen loader: ratio 2 with the list's logical size 24x15.
    QCOMPARE(list.Face(2), LoadPngResourceForScreen(Library(), 20028));
    QCOMPARE(list.Face(2).deviceIndependentSize(), QSizeF(24, 15));

    // The button draws its normal face for a state whose face is missing.
    TZRUNButton button;
    button.resize(24, 15);
    // The disabled state is mapped to the blank face at index 1 before the list is copied into the
    // button.
    button.SetSkinImageIndex(TZRUNButton::StateDisabled, 1);
    button.SkinList() = list;
    button.setEnabled(false);
    // Disabled, the button shows face 0 instead of the blank one.
    QCOMPARE(button.CurrentFaceIndex(), 0);
}

// Without SetSize the first face sets the list's size: the leading missing number gives a null
// face, 20143 sets 40x19, and the trailing missing number gets a blank face of that size.
void TestPictures::skinListTakesItsSizeFromTheFirstFace() {
    TZRUNSkinList list;
    AddPngToSkinList(list, Library(), kMissing);
    AddPngToSkinList(list, Library(), 20143);
    AddPngToSkinList(list, Library(), kMissing);
    QCOMPARE(list.Width(), 40);
    QCOMPARE(list.Height(), 19);
    QVERIFY(list.Face(0).isNull());
    QCOMPARE(list.Face(2).size(), QSize(40, 19));
    QVERIFY(list.IsBlank(2));
}

// desktopName is the bare file name whose theme icon the result must match; the empty-path row
// expects a null icon instead.
void TestPictures::iconForFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("desktopName");
    QTest::newRow("empty path has no icon") << QString() << QString();
    QTest::newRow("capital ICO goes to the desktop")
        << QStringLiteral("C:\\x\\a.ICO") << QStringLiteral("a.ICO");
    QTest::newRow("missing icon file falls back to the desktop")
        << QStringLiteral("C:\\x\\gone.ico") << QStringLiteral("gone.ico");
    QTest::newRow("executable without its own icon")
        << QStringLiteral("C:\\Windows\\notepad.exe") << QStringLiteral("notepad.exe");
    QTest::newRow("archive by name only")
        << QStringLiteral("D:\\descargas\\arc.zip") << QStringLiteral("arc.zip");
    QTest::newRow("unix path") << QStringLiteral("/tmp/nothing/setup.sh") << QStringLiteral("setup.sh");
    QTest::newRow("unknown extension") << QStringLiteral("C:\\a\\b.zzqq") << QStringLiteral("b.zzqq");
    QTest::newRow("no extension") << QStringLiteral("C:\\a\\README") << QStringLiteral("README");
}

// A non-empty path must always give some icon; it is compared with the desktop icon only when the
// theme has one for that name.
void TestPictures::iconForFile() {
    QFETCH(QString, path);
    QFETCH(QString, desktopName);
    const QIcon icon = IconForFile(path);
    if (path.isEmpty()) {
        QVERIFY(icon.isNull());
        return;
    }
    QVERIFY(!icon.isNull());
    const QImage expected = DesktopImage(desktopName);
    if (!expected.isNull())
        QCOMPARE(IconImage(icon), expected);
}

// Copies the raw bytes of ICON 131 into two files that differ only in the case of their name; only
// the lower-case .ico must be read as the file's own icon.
void TestPictures::iconFileIsReadOnlyWithLowerCaseExtension() {
    // The library's icon bytes are an ICO file: write them out under both spellings.
    using Find = int32_t (*)(const char16_t*, uint32_t, const void**, uint32_t*);
    // The library's exported finder is looked up by name through its handle and called with the
    // type, number and two out-parameters.
    auto find = reinterpret_cast<Find>(dlsym(Library(), "ZRUN_FindResource"));
    QVERIFY(find);
    const void* data = nullptr;
    uint32_t size = 0;
    // A non-zero result means found, with data pointing at the resource bytes and size giving
    // their length.
    QVERIFY(find(u"ICON", 131, &data, &size));
    const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString lower = folder.filePath(QStringLiteral("product.ico"));
    const QString upper = folder.filePath(QStringLiteral("PRODUCT.ICO"));
    // Both files receive identical bytes, so any difference in the icons comes from the name
    // alone.
    for (const QString& path : {lower, upper}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    const QImage own = IconImage(IconForFile(lower));
    // The lower-case file yields the same picture as the resource loaded directly.
    QCOMPARE(own, IconImage(LoadIconResource(Library(), 131)));
    const QImage desktop = IconImage(IconForFile(upper));
    // The upper-case file does not, and matches the theme's icon for that name instead.
    QVERIFY(desktop != own);
    QCOMPARE(desktop, DesktopImage(QStringLiteral("PRODUCT.ICO")));
}

// Even with no theme set, a file must get a non-null icon that renders to a non-null image.
void TestPictures::iconForFileWithoutThemeIsNeverNull() {
    const QString theme = QIcon::themeName();
    QIcon::setThemeName(QString());
    const QIcon icon = IconForFile(QStringLiteral("C:\\x\\report.pdf"));
    // The theme is restored before any check, so a failing QVERIFY, which returns at once, cannot
    // leave later tests without a theme.
    QIcon::setThemeName(theme);
    QVERIFY(!icon.isNull());
    QVERIFY(!IconImage(icon).isNull());
}

int main(int argc, char** argv) {
    // A double-density screen for every test of this executable (see the top of the file).
    qputenv("QT_SCALE_FACTOR", "2");
    // The variable is set before QApplication is constructed so that the scale factor applies;
    // initTestCase confirms it.
    QApplication app(argc, argv);
    TestPictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pictures.moc"
