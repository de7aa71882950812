// The control package: the skinned button's faces, stretching, keys and modal results, and the
// window frame's pieces, rectangle and resizing edges.

#include "controls/controlpictures.h"
#include "controls/zrunborder.h"
#include "controls/zrunbutton.h"
#include "support/resourcelibrary.h"
#include "support/utilsresource.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

namespace {

// Four distinct colours indexed like the button's faces 0 to 3, so a test can read a face index
// back as the colour of the button's centre pixel.
const QColor kFaceColours[4] = {QColor(0x20, 0x40, 0xC0), QColor(0x30, 0xA0, 0x30), QColor(0xC0, 0x30, 0x30),
                                QColor(0x70, 0x70, 0x70)};

// Used wherever a face's exact colour must be recognised in a grab.
QImage Solid(const QSize& size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A 40 x 19 face whose every column outside the middle differs from the others, with a middle
// of identical columns, as the product's faces are drawn.
QImage PatternedFace() {
    QImage face(40, 19, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < 19; ++y) {
            const bool middle = x >= 10 && x < 30;
            // Outside columns shade as 6 * x, so column 0 is 0 and column 39 is 234, each one
            // unique; columns 10 to 29 all use 128 with blue 200, and green varies by row as (y *
            // 13) % 256, so rows differ too.
            const int shade = middle ? 128 : 6 * x;
            face.setPixelColor(x, y, QColor(shade, (y * 13) % 256, middle ? 200 : 40));
        }
    }
    return face;
}

// Grabs the widget as rendered and samples its centre, away from corners and stretch margins.
QColor CentreColour(QWidget* widget) {
    return widget->grab().toImage().pixelColor(widget->width() / 2, widget->height() / 2);
}

// A window holding one skinned button with four solid faces.
struct ButtonWindow {
    QWidget window;
    TZRUNButton* button = nullptr;

    // Gives faces 0 to 3 the colours of kFaceColours in order; the 100 x 19 button at 50,40 leaves
    // room around it for the pointer to rest outside.
    ButtonWindow() {
        window.resize(200, 100);
        button = new TZRUNButton(&window);
        button->setGeometry(50, 40, 100, 19);
        for (const QColor& colour : kFaceColours)
            button->SkinList().Add(Solid(QSize(40, 19), colour));
        window.show();
    }
    QPoint Centre() const { return button->geometry().center(); }
};

// Paints a possibly translucent piece over an opaque background, which is what a grab of a window
// filled with that background should show under the piece.
QImage Composited(const QImage& piece, const QColor& background) {
    QImage out(piece.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(background);
    QPainter painter(&out);
    painter.drawImage(0, 0, piece);
    return out;
}

// Resource identifiers for the frame's eight pictures, indexed by TZRUNBorder::Piece values, since
// borderPiecesAtTheEdges reads them as kWindowFrame[piece].
constexpr std::array<std::uint32_t, 8> kWindowFrame{21014, 21016, 21015, 21017, 21018, 21010, 21011, 21013};

} // namespace

class TestControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void buttonFacePerState_data();
    void buttonFacePerState();
    void buttonStateWithoutItsFaceShowsTheNormalFace();
    void buttonWithoutFacesDrawsAFlatButton();
    void buttonFallbackCaptionOnlyWithoutFaces_data();
    void buttonFallbackCaptionOnlyWithoutFaces();
    void buttonStretchKeepsCorners_data();
    void buttonStretchKeepsCorners();
    void buttonMouseSignals();
    void buttonModalResultEndsItsDialog_data();
    void buttonModalResultEndsItsDialog();
    void buttonDefaultAndCancelKeys_data();
    void buttonDefaultAndCancelKeys();

    void borderPiecesAtTheEdges_data();
    void borderPiecesAtTheEdges();
    void borderWithoutPicturesDrawsNothing();
    void borderRectIsTheWindowOnScreen();
    void borderFollowsItsWindowAndStaysOnTop();
    void borderResizableEdgesResize_data();
    void borderResizableEdgesResize();
    void borderLetsTheMouseThrough_data();
    void borderLetsTheMouseThrough();
    void roundedRegionCutsTheCorners();

private:
    // Owns the resource library for the whole run; the border tests take their pictures through
    // its handle.
    std::unique_ptr<ResourceLibrary> m_library;
};

void TestControls::initTestCase() {
    m_library = std::make_unique<ResourceLibrary>();
    // Stops the run when the library did not load, printing the default path it was looked for at.
    QVERIFY2(m_library->Handle(), qPrintable(ResourceLibrary::DefaultPath()));
}

// disabledIndex is the face index set for the disabled state; face is the index, and so the
// colour, expected once the state is reached.
void TestControls::buttonFacePerState_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("disabledIndex");
    QTest::addColumn<int>("face");
    QTest::newRow("normal") << QStringLiteral("normal") << 3 << 0;
    QTest::newRow("pointer over") << QStringLiteral("over") << 3 << 1;
    QTest::newRow("pressed") << QStringLiteral("pressed") << 3 << 2;
    QTest::newRow("disabled, face 3") << QStringLiteral("disabled") << 3 << 3;
    QTest::newRow("disabled, face 2 as the windows set it") << QStringLiteral("disabled") << 2 << 2;
    QTest::newRow("pointer left again") << QStringLiteral("left") << 3 << 0;
}

void TestControls::buttonFacePerState() {
    QFETCH(QString, state);
    QFETCH(int, disabledIndex);
    QFETCH(int, face);
    ButtonWindow w;
    w.button->SetDisabledSkinImageIndex(disabledIndex);
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QWindow* handle = w.window.windowHandle();
    if (state == QLatin1String("over") || state == QLatin1String("left")) {
        // Moving to a point outside the button first means the next move enters it, so the button
        // sees the pointer arrive.
        QTest::mouseMove(handle, QPoint(5, 5));
        QTest::mouseMove(handle, w.Centre());
        QTRY_VERIFY(w.button->underMouse());
        if (state == QLatin1String("left")) {
            QSignalSpy left(w.button, &TZRUNButton::MouseLeave);
            QTest::mouseMove(handle, QPoint(5, 5));
            // Exactly one MouseLeave must arrive before the face is checked, so the "left" row
            // sees the face after leaving, expected back at 0.
            QTRY_COMPARE(left.count(), 1);
        }
    } else if (state == QLatin1String("pressed")) {
        QTest::mousePress(handle, Qt::LeftButton, {}, w.Centre());
    } else if (state == QLatin1String("disabled")) {
        w.button->setEnabled(false);
    }
    QCOMPARE(w.button->CurrentFaceIndex(), face);
    // Checks the painted face as well as the index, so a state that reports the right face but
    // paints another still fails.
    QCOMPARE(CentreColour(w.button), kFaceColours[face]);
    // Releases the press made above so the button is not left down at the end of the row.
    if (state == QLatin1String("pressed"))
        QTest::mouseRelease(handle, Qt::LeftButton, {}, w.Centre());
}

// Faces 0 and 2 are solid and face 1 is blank, and the over state is pointed at the blank face 1.
void TestControls::buttonStateWithoutItsFaceShowsTheNormalFace() {
    TZRUNButton button;
    button.resize(40, 19);
    button.SkinList().Add(Solid(QSize(40, 19), kFaceColours[0]));
    button.SkinList().AddBlank();
    button.SkinList().Add(Solid(QSize(40, 19), kFaceColours[2]));
    button.SetOverSkinImageIndex(1);
    // The pressed state uses face 2, which exists, so its colour shows.
    button.setDown(true);
    QCOMPARE(CentreColour(&button), kFaceColours[2]);
    button.setDown(false);
    button.setEnabled(false); // face 3 does not exist
    // Disabled would use face 3, which the list lacks, so the index falls back to 0 and the centre
    // shows colour 0.
    QCOMPARE(button.CurrentFaceIndex(), 0);
    QCOMPARE(CentreColour(&button), kFaceColours[0]);
}

// With every face blank the button paints its own flat face: opaque, grey within 8 per channel, of
// middle brightness, with rounded corners.
void TestControls::buttonWithoutFacesDrawsAFlatButton() {
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::green);
    window.setPalette(palette);
    window.resize(120, 40);
    auto* button = new TZRUNButton(&window);
    button->setGeometry(10, 10, 97, 19);
    // Missing pictures leave blank faces behind.
    for (int i = 0; i < 3; ++i)
        AddPngToSkinList(button->SkinList(), nullptr, 20143);
    // Three blank faces still give no usable face, hence index -1.
    QCOMPARE(button->CurrentFaceIndex(), -1);
    const QImage shot = window.grab().toImage();
    const QColor centre = shot.pixelColor(button->geometry().center());
    QCOMPARE(centre.alpha(), 255);
    QVERIFY(qAbs(centre.red() - centre.green()) < 8 && qAbs(centre.green() - centre.blue()) < 8);
    // QColor::value is the largest channel, which must lie strictly between 0x40 and 0xA0.
    QVERIFY(centre.value() > 0x40 && centre.value() < 0xA0);
    // Rounded: the very corner still shows the window behind it.
    QCOMPARE(shot.pixelColor(button->geometry().topLeft()), QColor(Qt::green));
}

void TestControls::buttonFallbackCaptionOnlyWithoutFaces_data() {
    QTest::addColumn<bool>("withFace");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("glyphDrawn");
    QTest::newRow("no face, no caption: the glyph") << false << QString() << true;
    QTest::newRow("a face: no glyph") << true << QString() << false;
    QTest::newRow("a caption: no glyph") << false << QStringLiteral("OK") << false;
}

// Grabs the button once with a non-empty fallback and once with none; the two images differ only
// when the fallback glyph is drawn, which the rows expect only for a blank face with no caption.
void TestControls::buttonFallbackCaptionOnlyWithoutFaces() {
    QFETCH(bool, withFace);
    QFETCH(QString, caption);
    QFETCH(bool, glyphDrawn);
    auto shot = [&](const QString& fallback) {
        TZRUNButton button;
        button.resize(24, 15);
        // The skin list is sized to the button's 24 x 15 so the solid face covers the whole
        // button.
        button.SkinList().SetSize(24, 15);
        if (withFace)
            button.SkinList().Add(Solid(QSize(24, 15), kFaceColours[0]));
        else
            button.SkinList().AddBlank();
        button.SetCaption(caption);
        button.SetFallbackCaption(fallback);
        return button.grab().toImage();
    };
    QCOMPARE(shot(QStringLiteral("\u00D7")) != shot(QString()), glyphDrawn);
}

void TestControls::buttonStretchKeepsCorners_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("face size") << QSize(40, 19);
    QTest::newRow("wider") << QSize(163, 19);
    QTest::newRow("much wider") << QSize(400, 19);
    QTest::newRow("narrower than the face") << QSize(27, 19);
    QTest::newRow("taller: margins become half the face height") << QSize(120, 33);
}

void TestControls::buttonStretchKeepsCorners() {
    QFETCH(QSize, size);
    const QImage face = PatternedFace();
    TZRUNButton button;
    button.SetStrechSkin(true);
    button.SetStretchMargin(10);
    button.SkinList().Add(face);
    button.resize(size);
    const QImage shot = button.grab().toImage();
    const int w = size.width();
    const int h = size.height();
    // For width 163, mx = min(10, 81) = 10; for width 27, mx = min(10, 13) = 10; my is min(10, 19
    // / 2) = 9 in every row, since the face is 19 high whatever the button's height.
    const int mx = std::min(10, w / 2);
    const int my = std::min(10, 19 / 2);
    // Every pixel of each corner block comes from the face's own corner, unscaled.
    for (int y = 0; y < my; ++y) {
        for (int x = 0; x < mx; ++x) {
            QCOMPARE(shot.pixelColor(x, y), face.pixelColor(x, y));
            // Mirrored indices map the right and bottom blocks onto the face's last column 39 and
            // last row 18.
            QCOMPARE(shot.pixelColor(w - 1 - x, y), face.pixelColor(39 - x, y));
            QCOMPARE(shot.pixelColor(x, h - 1 - y), face.pixelColor(x, 18 - y));
            QCOMPARE(shot.pixelColor(w - 1 - x, h - 1 - y), face.pixelColor(39 - x, 18 - y));
        }
    }
    // The stretched middle repeats the face's middle column.
    if (w > 2 * mx)
        QCOMPARE(shot.pixelColor(w / 2, 0), face.pixelColor(20, 0));
}

// Records the three signals in arrival order, so one click proves MouseDown comes before MouseUp
// and both before clicked.
void TestControls::buttonMouseSignals() {
    ButtonWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QStringList order;
    connect(w.button, &TZRUNButton::MouseDown, this, [&] { order << QStringLiteral("down"); });
    connect(w.button, &TZRUNButton::MouseUp, this, [&] { order << QStringLiteral("up"); });
    connect(w.button, &QAbstractButton::clicked, this, [&] { order << QStringLiteral("click"); });
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, w.Centre());
    QCOMPARE(order, (QStringList{QStringLiteral("down"), QStringLiteral("up"), QStringLiteral("click")}));
    // Besides the signals, the button shows a pointing-hand cursor.
    QCOMPARE(w.button->cursor().shape(), Qt::PointingHandCursor);
}

void TestControls::buttonModalResultEndsItsDialog_data() {
    QTest::addColumn<int>("modalResult");
    QTest::addColumn<int>("expected");
    QTest::newRow("result 1 ends the dialog with 1") << 1 << 1;
    QTest::newRow("result 7 ends the dialog with 7") << 7 << 7;
    QTest::newRow("result 0 leaves the dialog open") << 0 << -1;
}

// QDialog::exec runs its own event loop, so the zero-delay timer performs the click from inside
// that loop.
void TestControls::buttonModalResultEndsItsDialog() {
    QFETCH(int, modalResult);
    QFETCH(int, expected);
    QDialog dialog;
    dialog.resize(200, 80);
    auto* button = new TZRUNButton(&dialog);
    button->setGeometry(20, 20, 97, 19);
    button->SetModalResult(modalResult);
    bool stillOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
        stillOpen = dialog.isVisible();
        // A dialog the click left open is closed with -1, so exec returns -1 for the result-0 row
        // instead of blocking the test.
        if (stillOpen)
            dialog.done(-1);
    });
    QCOMPARE(dialog.exec(), expected);
    // Only modal result 0 may leave the dialog visible after the click.
    QCOMPARE(stillOpen, modalResult == 0);
}

void TestControls::buttonDefaultAndCancelKeys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("clicked");
    QTest::newRow("enter in an edit answers the default button")
        << QStringLiteral("edit") << int(Qt::Key_Return) << QStringLiteral("ok");
    QTest::newRow("keypad enter answers the default button")
        << QStringLiteral("edit") << int(Qt::Key_Enter) << QStringLiteral("ok");
    QTest::newRow("escape answers the cancel button")
        << QStringLiteral("edit") << int(Qt::Key_Escape) << QStringLiteral("cancel");
    QTest::newRow("enter on the focused cancel button answers it")
        << QStringLiteral("cancel") << int(Qt::Key_Return) << QStringLiteral("cancel");
    QTest::newRow("escape with the default button focused still cancels")
        << QStringLiteral("ok") << int(Qt::Key_Escape) << QStringLiteral("cancel");
    QTest::newRow("a hidden default button does not answer")
        << QStringLiteral("hidden") << int(Qt::Key_Return) << QString();
}

// The dialog holds an edit, a default button ok and a cancel button; the focus column picks which
// widget has focus when the key is sent.
void TestControls::buttonDefaultAndCancelKeys() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, clicked);
    QDialog dialog;
    dialog.resize(300, 100);
    auto* edit = new QLineEdit(&dialog);
    edit->setGeometry(10, 10, 200, 22);
    auto* ok = new TZRUNButton(&dialog);
    ok->setGeometry(10, 50, 97, 19);
    ok->SetDefault(true);
    auto* cancel = new TZRUNButton(&dialog);
    cancel->setGeometry(120, 50, 90, 19);
    cancel->SetCancel(true);
    // The hidden row hides ok and clears cancel's flag, so Return from the edit must reach neither
    // button and both spies stay at zero.
    if (focus == QLatin1String("hidden")) {
        ok->hide();
        cancel->SetCancel(false);
    }
    QSignalSpy okClicks(ok, &QAbstractButton::clicked);
    QSignalSpy cancelClicks(cancel, &QAbstractButton::clicked);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget* target = edit;
    if (focus == QLatin1String("cancel"))
        target = cancel;
    else if (focus == QLatin1String("ok"))
        target = ok;
    target->setFocus();
    // Waits until focus has really moved, since the key is delivered to the focus widget.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(dialog.windowHandle(), Qt::Key(key));
    // An empty clicked column makes both expected counts zero.
    QCOMPARE(okClicks.count(), clicked == QLatin1String("ok") ? 1 : 0);
    QCOMPARE(cancelClicks.count(), clicked == QLatin1String("cancel") ? 1 : 0);
}

void TestControls::borderPiecesAtTheEdges_data() {
    QTest::addColumn<int>("piece");
    QTest::addColumn<QRect>("rect");
    // A 200 x 120 window with the product's frame: 6 x 6 corners, 6 px thick edges.
    QTest::newRow("top-left corner") << int(TZRUNBorder::TopLeft) << QRect(0, 0, 6, 6);
    // The top edge is 200 - 6 - 6 = 188 wide, starting after the 6 px corner; the side edges are
    // 120 - 12 = 108 high.
    QTest::newRow("top edge") << int(TZRUNBorder::Top) << QRect(6, 0, 188, 6);
    QTest::newRow("top-right corner") << int(TZRUNBorder::TopRight) << QRect(194, 0, 6, 6);
    QTest::newRow("right edge") << int(TZRUNBorder::Right) << QRect(194, 6, 6, 108);
    QTest::newRow("bottom-right corner") << int(TZRUNBorder::BottomRight) << QRect(194, 114, 6, 6);
    QTest::newRow("bottom edge") << int(TZRUNBorder::Bottom) << QRect(6, 114, 188, 6);
    QTest::newRow("bottom-left corner") << int(TZRUNBorder::BottomLeft) << QRect(0, 114, 6, 6);
    QTest::newRow("left edge") << int(TZRUNBorder::Left) << QRect(0, 6, 6, 108);
}

void TestControls::borderPiecesAtTheEdges() {
    QFETCH(int, piece);
    QFETCH(QRect, rect);
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::green);
    window.setPalette(palette);
    window.resize(200, 120);
    auto* border = new TZRUNBorder(&window);
    // The pieces load from the library's PNG resources by kWindowFrame's identifiers.
    border->SetResources(m_library->Handle(), kWindowFrame, u"PNG");
    const auto which = static_cast<TZRUNBorder::Piece>(piece);
    QCOMPARE(border->PieceRect(which), rect);

    const QImage picture = LoadPngResource(m_library->Handle(), kWindowFrame[std::size_t(piece)]);
    const QImage expected = Composited(picture, Qt::green);
    // Converted to the same format as expected so pixel colours compare alike.
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Corners are drawn as they are; edges repeat the picture's first row or column.
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x) {
            // A piece as wide as its picture keeps each column; the 188 px top edge instead reads
            // column 0 everywhere, and height works the same way for rows.
            const int px = rect.width() == picture.width() ? x : 0;
            const int py = rect.height() == picture.height() ? y : 0;
            QCOMPARE(shot.pixelColor(rect.x() + x, rect.y() + y), expected.pixelColor(px, py));
        }
    }
    // Inside the frame the window shows untouched.
    QCOMPARE(shot.pixelColor(100, 60), QColor(Qt::green));
}

void TestControls::borderWithoutPicturesDrawsNothing() {
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::green);
    window.setPalette(palette);
    window.resize(100, 60);
    auto* border = new TZRUNBorder(&window);
    // A null library handle leaves the border without pictures; the grab must then equal a plain
    // green image of the window's size, compared as RGB32 so alpha plays no part.
    border->SetResources(nullptr, kWindowFrame, u"PNG");
    QVERIFY(!border->HasPictures());
    QImage expected(window.size(), QImage::Format_RGB32);
    expected.fill(Qt::green);
    QCOMPARE(window.grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
}

void TestControls::borderRectIsTheWindowOnScreen() {
    QWidget window;
    // Frameless, so the window's position on screen is not shifted by a system frame.
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(50, 40, 230, 110);
    auto* border = new TZRUNBorder(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QRect rect;
    // GetRect fills the rectangle in screen coordinates, which for this window equals its geometry
    // 50,40, 230 x 110.
    border->GetRect(rect);
    QCOMPARE(rect, QRect(50, 40, 230, 110));
}

void TestControls::borderFollowsItsWindowAndStaysOnTop() {
    QWidget window;
    window.resize(100, 60);
    auto* border = new TZRUNBorder(&window);
    auto* later = new QWidget(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The border starts covering the whole window and follows it to the new 180 x 90 rectangle
    // after a resize.
    QCOMPARE(border->geometry(), QRect(0, 0, 100, 60));
    window.resize(180, 90);
    QTRY_COMPARE(border->geometry(), QRect(0, 0, 180, 90));
    // Created after the frame, yet below it.
    QCOMPARE(window.children().last(), border);
    // Although the border is the last child, childAt at 1,1 still finds the later widget rather
    // than the frame.
    QCOMPARE(window.childAt(1, 1), later);
}

void TestControls::borderResizableEdgesResize_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<QRect>("expected");
    // The window starts at 100,100, 300 x 200.
    QTest::newRow("right edge") << QPoint(298, 100) << QPoint(-40, 0) << QRect(100, 100, 260, 200);
    QTest::newRow("bottom edge") << QPoint(150, 199) << QPoint(0, -25) << QRect(100, 100, 300, 175);
    QTest::newRow("left edge") << QPoint(1, 100) << QPoint(30, 0) << QRect(130, 100, 270, 200);
    QTest::newRow("top edge") << QPoint(150, 0) << QPoint(0, 20) << QRect(100, 120, 300, 180);
    QTest::newRow("bottom-left corner") << QPoint(0, 199) << QPoint(20, -10) << QRect(120, 100, 280, 190);
    QTest::newRow("bottom-right corner") << QPoint(299, 199) << QPoint(-20, -10) << QRect(100, 100, 280, 190);
    QTest::newRow("not below the minimum size")
        << QPoint(298, 100) << QPoint(-250, 0) << QRect(100, 100, 120, 200);
}

void TestControls::borderResizableEdgesResize() {
    QFETCH(QPoint, press);
    QFETCH(QPoint, move);
    QFETCH(QRect, expected);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setMinimumSize(120, 80);
    window.setGeometry(100, 100, 300, 200);
    auto* border = new TZRUNBorder(&window);
    border->SetResources(m_library->Handle(), kWindowFrame, u"PNG");
    border->SetResizable(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    // The pointer ends at one place on the screen, wherever the window has gone meanwhile.
    const QPoint end = handle->mapToGlobal(press + move);
    QTest::mousePress(handle, Qt::LeftButton, {}, press);
    QTest::mouseMove(handle, handle->mapFromGlobal(end));
    QTRY_COMPARE(window.geometry(), expected);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(end));
    // After the release the geometry stays as dragged.
    QCOMPARE(window.geometry(), expected);
}

// A fixed frame passes an edge click to the control beneath and a resizable one keeps it for
// resizing, while a click inside the frame reaches the control either way.
void TestControls::borderLetsTheMouseThrough_data() {
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<bool>("reachesControl");
    QTest::newRow("inside, resizable frame") << true << QPoint(150, 100) << true;
    QTest::newRow("on the edge, fixed frame") << false << QPoint(2, 100) << true;
    QTest::newRow("on the edge, resizable frame") << true << QPoint(2, 100) << false;
}

void TestControls::borderLetsTheMouseThrough() {
    QFETCH(bool, resizable);
    QFETCH(QPoint, click);
    QFETCH(bool, reachesControl);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 300, 200);
    auto* control = new QPushButton(&window);
    // The push button covers the whole window, so every click point lies on it.
    control->setGeometry(window.rect());
    auto* border = new TZRUNBorder(&window);
    border->SetResources(m_library->Handle(), kWindowFrame, u"PNG");
    border->SetResizable(resizable);
    QSignalSpy clicks(control, &QPushButton::clicked);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, click);
    QCOMPARE(clicks.count(), reachesControl ? 1 : 0);
    // A click without a drag leaves the window's geometry unchanged, even on a resizable edge.
    QCOMPARE(window.geometry(), QRect(100, 100, 300, 200));
}

void TestControls::roundedRegionCutsTheCorners() {
    // For a 100 x 50 region with the frame's corner radius, each corner pixel and neighbours such
    // as 2,0 and 1,1 fall outside, while 3,0, 0,3, 2,2 and the middle of each edge fall inside.
    const QRegion region = TZRUNBorder::RoundedWindowRegion(QSize(100, 50), TZRUNBorder::kFrameCornerRadius);
    for (const QPoint& outside : {QPoint(0, 0), QPoint(2, 0), QPoint(0, 2), QPoint(1, 1), QPoint(99, 0),
                                  QPoint(0, 49), QPoint(99, 49), QPoint(97, 49)})
        QVERIFY2(!region.contains(outside),
                 qPrintable(QStringLiteral("%1,%2").arg(outside.x()).arg(outside.y())));
    for (const QPoint& inside : {QPoint(3, 0), QPoint(0, 3), QPoint(96, 0), QPoint(99, 46), QPoint(50, 0),
                                 QPoint(0, 25), QPoint(50, 25), QPoint(2, 2)})
        QVERIFY2(region.contains(inside),
                 qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
