// The module's tooltips: the manager's placement and choice of window, its show-hint hook (which
// hints it serves, which it passes on, which it suppresses), and the tooltip windows' sizing,
// anchoring and hiding.

#include "controls/htmlabel.h"
#include "controls/smoothimagelist.h"
#include "forms/formfactory.h"
#include "forms/tt1/tooltipformleft.h"
#include "forms/tt1/tooltipformright.h"
#include "forms/tt1/tooltipmanager.h"
#include "forms/tt1/tt1.h"
#include "module/formvars.h"
#include "support/htmltext.h"
#include "support/utilsresource.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <dlfcn.h>
#include <memory>

using Windows = QList<TZrToolTipFormInfo>;
// Registers the list type with the meta-type system, which QTest needs before a data column can be
// declared as `addColumn<Windows>`.
Q_DECLARE_METATYPE(Windows)

namespace {

// The module's two registrations, in the order the suspects window makes them.
Windows ModuleWindows() {
    // Mirrors the registrations `initTestCase` makes: the right-pointing variant with direction 3
    // and x offset 22, then the left-pointing one with direction 2 and offset -22.
    // `windowsRegisterAndExport` checks these same values against the live registry.
    return {TZrToolTipFormInfo{nullptr, true, QStringLiteral("black"), 3, 22, 0},
            TZrToolTipFormInfo{nullptr, true, QStringLiteral("black"), 2, -22, 0}};
}

// A window opening above, then one opening below.
Windows AboveAndBelow() {
    // By the anchoring rows of `showAtAnchorsByDirection`, direction 3 opens left of and above the
    // point and direction 0 opens right of and below it.
    return {TZrToolTipFormInfo{nullptr, true, QStringLiteral("black"), 3, 0, 0},
            TZrToolTipFormInfo{nullptr, true, QStringLiteral("black"), 0, 0, 0}};
}

// A window of the host's whose controls get the module's tooltips.
class OwnerWindow final : public QWidget, public IToolTipEvents {
public:
    // The widget whose hint requests the tests send; its tooltip text is what the hook is asked to
    // show.
    QLabel* control = nullptr;
    // A second label 10 px below `control`, so the pointer can be moved onto a neighbour that does
    // not overlap the first.
    QLabel* other = nullptr;
    // Counts calls to `ToolTipShow`, which lets tests tell a hint that reached the owner from one
    // the hook dropped before asking.
    int shows = 0;
    // Each anchor passed to `AnchorClick`, in arrival order.
    QStringList anchors;

    OwnerWindow() {
        resize(300, 200);
        control = new QLabel(QStringLiteral("control"), this);
        control->setGeometry(10, 10, 100, 20);
        other = new QLabel(QStringLiteral("other"), this);
        other->setGeometry(10, 40, 100, 20);
        // Registers this window both as the owner of its controls' hints and as the receiver of
        // their events. The destructor undoes this, because every test builds its owner on the
        // stack.
        tooltips::RegisterHintOwner(this, this);
    }
    ~OwnerWindow() override { tooltips::UnregisterHintOwner(this); }
    Q_DISABLE_COPY_MOVE(OwnerWindow)

    void Destroy() override {}
    // `mayShow` is vetoed only for empty text, so an empty hint is still served but nothing opens.
    // Pinning `hintPosition` to `cursorPosition` is what lets `hintOpensWindowOnBestSide` predict
    // the anchor as the cursor plus the registered offset.
    void ToolTipShow(QString& hintText, stHintRequest& request, bool& mayShow) override {
        ++shows;
        if (hintText.isEmpty())
            mayShow = false;
        request.hintPosition = request.cursorPosition;
    }
    void AnchorClick(const QString& anchor) override { anchors.append(anchor); }
};

// Sends the application's tooltip request for a widget with the cursor at a screen position;
// true when someone served it.
bool RequestHint(QWidget* widget, const QPoint& cursor) {
    // The local position is derived from the global one, so both describe the same point the way a
    // real hover would.
    QHelpEvent event(QEvent::ToolTip, widget->mapFromGlobal(cursor), cursor);
    // The return value is whatever the receiving widget's event handling reports; the tests read
    // true as the hook having served the request.
    return QApplication::sendEvent(widget, &event);
}

// A cursor position with room left of and above it, where the right-pointing window opens.
QPoint RoomToTheUpperLeft() {
    // Uses the available area, which excludes panels. 300 px in from the right edge and 150 px up
    // from the bottom leaves room for a window that opens left of and above the cursor.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return QPoint(area.right() - 300, area.bottom() - 150);
}

// Returns null if the window has no child named `lblMsg`.
THTMLabel* Label(QWidget* tooltip) {
    return tooltip->findChild<THTMLabel*>(QStringLiteral("lblMsg"));
}

} // namespace

// QtTest runs the private slots in declaration order, calling `cleanup` after each one. The
// fixtures are built once in `initTestCase` and shared by every test, so any test that changes
// registrations or the exported globals must restore them before it returns.
class TestTooltips final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void splitHint_data();
    void splitHint();
    void placement_data();
    void placement();
    void labelSize_data();
    void labelSize();

    void windowsRegisterAndExport();
    void unregisteredWindowPassesOn();
    void hintOpensWindowOnBestSide_data();
    void hintOpensWindowOnBestSide();
    void repeatedHintSuppressed();
    void windowGoneWhileHidingIsNotShown();
    void emptyHintShowsNothing();
    void showAtSizesToText();
    void showAtAnchorsByDirection_data();
    void showAtAnchorsByDirection();
    void hideTimer_data();
    void hideTimer();
    void hideTimerRunsByItself();
    void hintLeavesWithThePointerFromWhatItDescribes_data();
    void hintLeavesWithThePointerFromWhatItDescribes();
    void anchorClickReachesOwner();
    void screenshot();

private:
    // The shared window; resetting it removes the hook, as `cleanupTestCase` checks.
    std::unique_ptr<TfrmTT1> m_shared;
    std::unique_ptr<TTooltipFormRight> m_right;
    std::unique_ptr<TTooltipFormLeft> m_left;
    // The parent of every tooltip window. It is declared after the `unique_ptr`s and so is
    // destroyed before them, which would delete its children under them. That is why
    // `cleanupTestCase` resets all three pointers first.
    QWidget m_ownerOfTooltips;
    // The fake clock returned by the tick source of the right and left windows. Tests set it to
    // move time past or short of the hide delay without waiting.
    std::int64_t m_now = 0;
};

void TestTooltips::initTestCase() {
    // As the suspects window builds them: the shared window, then the right and left variants.
    QCOMPARE(tooltips::HideDelay(), 3000);
    // Made as the module makes them, which keeps its window variables.
    TrackWindowVariables();
    // Making the shared window is what installs the show-hint hook, checked on the next line.
    m_shared.reset(formfactory::Make<TfrmTT1>(formfactory::Kind::Tooltip, &m_ownerOfTooltips));
    QVERIFY(tooltips::HookInstalled());
    // Each variant registers itself with the x offset passed here: 22 for the right-pointing one
    // and -22 for the left-pointing one.
    m_right.reset(formfactory::Make<TTooltipFormRight>(formfactory::Kind::TooltipRight, &m_ownerOfTooltips,
                                                       nullptr, 22, 0));
    m_left.reset(formfactory::Make<TTooltipFormLeft>(formfactory::Kind::TooltipLeft, &m_ownerOfTooltips,
                                                     nullptr, -22, 0));
    // Making the variants lowers the delay from 3000 to 2000 ms. The hide-timer rows are built
    // around 2000 ms and a 500 ms grace.
    QCOMPARE(tooltips::HideDelay(), 2000);
    QCOMPARE(tooltips::HoverGrace(), 500);
    // Only the two variants get the fake clock; the shared window keeps its own.
    for (TfrmTT1* window : {static_cast<TfrmTT1*>(m_right.get()), static_cast<TfrmTT1*>(m_left.get())})
        window->SetTickSource([this] { return m_now; });
}

// Releases the windows in the reverse of the order they were made, before the parent widget is
// destroyed.
void TestTooltips::cleanupTestCase() {
    m_left.reset();
    m_right.reset();
    m_shared.reset();
    // Destroying the shared window also clears the exported `frmTT1` global.
    QCOMPARE(frmTT1, nullptr);
    QVERIFY(!tooltips::HookInstalled());
}

// Leaves neither a module tooltip nor a standard one showing, because later tests assert on both
// `AnyTooltipVisible` and `QToolTip::isVisible`.
void TestTooltips::cleanup() {
    tooltips::HideAllTooltips();
    QToolTip::hideText();
}

// A hint splits at '^' into name, placement letters and text. Only the first two separators count,
// so "a^b^c^d" gives "a", "b" and "c^d". Text without any separator is all text, `<BR>` and
// backslashes included.
void TestTooltips::splitHint_data() {
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("text");
    QTest::newRow("text alone") << "file.exe<BR>C:\\dir"
                                << ""
                                << ""
                                << "file.exe<BR>C:\\dir";
    QTest::newRow("name and text") << "black^text"
                                   << "black"
                                   << ""
                                   << "text";
    QTest::newRow("name, letters and text") << "black^tl^text"
                                            << "black"
                                            << "tl"
                                            << "text";
    QTest::newRow("later separators belong to the text") << "a^b^c^d"
                                                         << "a"
                                                         << "b"
                                                         << "c^d";
    QTest::newRow("empty parts") << "^^text"
                                 << ""
                                 << ""
                                 << "text";
}

void TestTooltips::splitHint() {
    QFETCH(QString, hint);
    QFETCH(QString, name);
    QFETCH(QString, letters);
    QFETCH(QString, text);
    // The letters come back in the `placement` field of the result.
    const TZrHintPlacement parts = tooltips::SplitHint(hint);
    QCOMPARE(parts.name, name);
    QCOMPARE(parts.placement, letters);
    QCOMPARE(parts.text, text);
}

// `scores` holds the four values `ComputePlacement` reports, compared in order. `chosen` is an
// index into `windows`, or -1 when none is registered.
void TestTooltips::placement_data() {
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<Windows>("windows");
    QTest::addColumn<QList<int>>("scores");
    QTest::addColumn<int>("chosen");
    // A 1280x800 work area at the origin, so (640, 400) is its centre.
    const QRect screen(0, 0, 1280, 800);
    QTest::newRow("middle, no separator: the first registered wins the tie")
        << QPoint(640, 400) << screen << "text" << ModuleWindows() << QList<int>{4, 2, 0, 0} << 0;
    QTest::newRow("near the top edge lowers both sides above")
        << QPoint(640, 100) << screen << "text" << ModuleWindows() << QList<int>{4, 2, -10, -10} << 0;
    QTest::newRow("near the top edge a window opening below wins")
        << QPoint(640, 100) << screen << "text" << AboveAndBelow() << QList<int>{4, 2, -10, -10} << 1;
    QTest::newRow("half a height from the top lowers once")
        << QPoint(640, 200) << screen << "text" << ModuleWindows() << QList<int>{4, 2, -5, -5} << 0;
    QTest::newRow("right edge: the window opening left wins")
        << QPoint(1200, 400) << screen << "text" << ModuleWindows() << QList<int>{-6, 2, -10, 0} << 0;
    QTest::newRow("left edge: the window opening right wins")
        << QPoint(50, 400) << screen << "text" << ModuleWindows() << QList<int>{4, -8, 0, -10} << 1;
    QTest::newRow("bottom right corner")
        << QPoint(1270, 790) << screen << "text" << ModuleWindows() << QList<int>{-16, -8, -10, 0} << 0;
    // The cursor at x=1300 is 20 px inside a work area that starts at x=1280. This row therefore
    // expects the same scores as the left-edge row at x=50, showing the edges are taken from the
    // given area and not from the origin.
    QTest::newRow("the work area of a second screen")
        << QPoint(1300, 400) << QRect(1280, 0, 1280, 800) << "text" << ModuleWindows()
        << QList<int>{4, -8, 0, -10} << 1;
    QTest::newRow("black^t asks for below; none of the module's opens below")
        << QPoint(640, 400) << screen << "black^t^text" << ModuleWindows() << QList<int>{4, 4, 0, 0} << 0;
    QTest::newRow("black^t with a window opening below")
        << QPoint(640, 400) << screen << "black^t^text" << AboveAndBelow() << QList<int>{4, 4, 0, 0} << 1;
    QTest::newRow("letters add up, in either case")
        << QPoint(640, 400) << screen << "^bR^text" << ModuleWindows() << QList<int>{0, 4, 4, 8} << 0;
    QTest::newRow("l favours the sides opening right")
        << QPoint(640, 400) << screen << "^l^text" << ModuleWindows() << QList<int>{4, 0, 4, 0} << 1;
    QTest::newRow("unknown letters count as none")
        << QPoint(640, 400) << screen << "^xyz^text" << ModuleWindows() << QList<int>{4, 2, 0, 0} << 0;
    // The second window is neither preferred nor of a better direction, yet it is chosen with the
    // same scores, because the hint's name part asks for "plain".
    QTest::newRow("a name asked for beats the preferred")
        << QPoint(640, 400) << screen << "plain^^text"
        << Windows{TZrToolTipFormInfo{nullptr, true, "black", 0, 0, 0},
                   TZrToolTipFormInfo{nullptr, false, "plain", 3, 0, 0}}
        << QList<int>{4, 2, 0, 0} << 1;
    QTest::newRow("no window registered")
        << QPoint(640, 400) << screen << "text" << Windows{} << QList<int>{4, 2, 0, 0} << -1;
}

void TestTooltips::placement() {
    QFETCH(QPoint, cursor);
    QFETCH(QRect, workArea);
    QFETCH(QString, hint);
    QFETCH(Windows, windows);
    QFETCH(QList<int>, scores);
    QFETCH(int, chosen);
    // The scores are copied into a `QList` through `begin`/`end`, so they compare against the data
    // column whatever container holds them.
    const TZrHintPlacement placement = tooltips::ComputePlacement(cursor, workArea, hint, windows);
    QCOMPARE(QList<int>(placement.scores.begin(), placement.scores.end()), scores);
    QCOMPARE(placement.chosen, chosen);
}

// With `available` 400 wide: a measured width of 120 gets 5 px of slack, giving 125. A width of
// 500 is capped at 445, which is 400 + 45, and the height rises from 13 to 21. A width of 850,
// more than twice 400, rises to 29: one step of 8 per step past the width.
void TestTooltips::labelSize_data() {
    QTest::addColumn<QSize>("measured");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("fits: 5 px of slack") << QSize(120, 39) << QSize(400, 200) << QSize(125, 39);
    QTest::newRow("exactly the available width fits") << QSize(400, 13) << QSize(400, 200) << QSize(405, 13);
    QTest::newRow("wider: 45 px past the available width, one font size more")
        << QSize(500, 13) << QSize(400, 200) << QSize(445, 21);
    QTest::newRow("over twice as wide: two font sizes more")
        << QSize(850, 13) << QSize(400, 200) << QSize(445, 29);
}

void TestTooltips::labelSize() {
    QFETCH(QSize, measured);
    QFETCH(QSize, available);
    QFETCH(QSize, expected);
    // The third argument is 8, the size of each height step in the rows.
    QCOMPARE(TfrmTT1::LabelSizeFor(measured, available, 8), expected);
}

void TestTooltips::windowsRegisterAndExport() {
    // The globals exported to the host point at the windows this fixture owns.
    QCOMPARE(frmTT1, m_shared.get());
    QCOMPARE(TooltipFormRight, m_right.get());
    QCOMPARE(TooltipFormLeft, m_left.get());
    const Windows windows = tooltips::TooltipWindows();
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[0].window, m_right.get());
    QCOMPARE(windows[0].direction, 3);
    QCOMPARE(windows[0].offsetX, 22);
    QCOMPARE(windows[1].window, m_left.get());
    QCOMPARE(windows[1].direction, 2);
    QCOMPARE(windows[1].offsetX, -22);
    for (const auto& info : windows) {
        QCOMPARE(info.name, QStringLiteral("black"));
        QVERIFY(info.preferred);
    }
    // A window already in the registry is refused a second time, and the count stays at two.
    QVERIFY(!tooltips::RegisterTooltipWindow(windows[0])); // once per window

    // A variant made and gone again leaves the registrations as they were.
    {
        // A fourth window of the right-pointing kind adds a third registration and takes over the
        // `TooltipFormRight` global while it lives.
        const std::unique_ptr<TTooltipFormRight> extra(formfactory::Make<TTooltipFormRight>(
            formfactory::Kind::TooltipRight, &m_ownerOfTooltips, nullptr, 0, 0));
        QCOMPARE(tooltips::TooltipWindows().size(), 3);
        QCOMPARE(TooltipFormRight, extra.get());
    }
    QCOMPARE(tooltips::TooltipWindows().size(), 2);
    QCOMPARE(TooltipFormRight, nullptr);
    // Destroying the extra window left the global null rather than restoring it, so it is pointed
    // back at the fixture's window for the later tests.
    TooltipFormRight = m_right.get();
}

// This host never registers as a hint owner, so the hook leaves the request to Qt: no module
// window opens, and the host's own text shows in the standard tooltip. The standard tooltip is
// polled for, not checked once.
void TestTooltips::unregisteredWindowPassesOn() {
    QWidget host;
    host.resize(200, 100);
    auto* label = new QLabel(QStringLiteral("host's own"), &host);
    label->setToolTip(QStringLiteral("the host's tooltip"));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QPoint cursor = label->mapToGlobal(QPoint(5, 5));
    RequestHint(label, cursor);
    QVERIFY(!tooltips::AnyTooltipVisible());
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("the host's tooltip"));
}

void TestTooltips::hintOpensWindowOnBestSide_data() {
    QTest::addColumn<bool>("atLeftEdge");
    QTest::addColumn<bool>("rightPointing");
    QTest::newRow("room to the upper left: the right-pointing window") << false << true;
    QTest::newRow("at the left edge: the left-pointing window") << true << false;
}

void TestTooltips::hintOpensWindowOnBestSide() {
    QFETCH(bool, atLeftEdge);
    QFETCH(bool, rightPointing);
    OwnerWindow owner;
    // `<BR>` in the hint becomes a line break once the label's HTML is turned into plain text.
    owner.control->setToolTip(QStringLiteral("invoice.scr<BR>Troyano"));
    QPoint cursor = RoomToTheUpperLeft();
    // Near enough to the edge for the left-pointing window, far enough for all of it to show
    // where it is anchored (closer, it is kept on the screen: see tst_safetext).
    if (atLeftEdge)
        cursor.setX(QGuiApplication::primaryScreen()->availableGeometry().left() + 30);

    // A served request returns true and suppresses Qt's standard tooltip.
    QVERIFY(RequestHint(owner.control, cursor)); // served: no standard tooltip
    QVERIFY(!QToolTip::isVisible());
    // Both variants are registered, so the test picks the one the cursor position should select
    // and checks that only that one opens.
    TfrmTT1* shown = rightPointing ? static_cast<TfrmTT1*>(m_right.get()) : m_left.get();
    TfrmTT1* hidden = rightPointing ? static_cast<TfrmTT1*>(m_left.get()) : m_right.get();
    QVERIFY(shown->isVisible());
    QVERIFY(!hidden->isVisible());
    QCOMPARE(HtmlToPlainText(Label(shown)->HTMLText()), QStringLiteral("invoice.scr\nTroyano"));
    // While a hint shows, the hook keeps the events interface of the owner whose control asked.
    QCOMPARE(tooltips::CurrentOwnerEvents(), static_cast<IToolTipEvents*>(&owner));
    // The pointer of the window sits at the hint position moved by the registered offset.
    const int anchorX = rightPointing ? shown->frameGeometry().right() + 1 : shown->frameGeometry().left();
    QCOMPARE(anchorX, cursor.x() + (rightPointing ? 22 : -22));
    // Both variants open above with a y offset of 0, so the frame's bottom edge plus one lands on
    // the cursor row.
    QCOMPARE(shown->frameGeometry().bottom() + 1, cursor.y());
}

void TestTooltips::repeatedHintSuppressed() {
    OwnerWindow owner;
    owner.control->setToolTip(QStringLiteral("first"));
    const QPoint centre = RoomToTheUpperLeft();
    // The first request reaches the owner and opens a window; the later requests move the cursor 3
    // px each time, so none repeats an earlier position.
    RequestHint(owner.control, centre);
    QCOMPARE(owner.shows, 1);
    QVERIFY(tooltips::AnyTooltipVisible());

    // The same hint for the same control while it shows: not again.
    RequestHint(owner.control, centre + QPoint(3, 0));
    // The count staying at 1 shows the repeat was dropped before the owner was asked.
    QCOMPARE(owner.shows, 1);
    // The same text for another control, or a new text for the same control: shown.
    owner.other->setToolTip(QStringLiteral("first"));
    // Suppression is keyed on the control as well as the text: the same text for `other` is shown
    // again.
    QVERIFY(RequestHint(owner.other, centre + QPoint(6, 0)));
    QCOMPARE(owner.shows, 2);
    owner.control->setToolTip(QStringLiteral("second"));
    RequestHint(owner.control, centre + QPoint(9, 0));
    QCOMPARE(owner.shows, 3);
    QCOMPARE(HtmlToPlainText(Label(m_right.get())->HTMLText()), QStringLiteral("second"));

    // Hidden, a request at the very cursor position of the last one is dropped too.
    tooltips::HideAllTooltips();
    // After hiding, a request at exactly the last cursor position is still dropped. Moving 3 px
    // further on the next request shows the hint again.
    RequestHint(owner.control, centre + QPoint(9, 0));
    QCOMPARE(owner.shows, 3);
    QVERIFY(!tooltips::AnyTooltipVisible());
    RequestHint(owner.control, centre + QPoint(12, 0));
    QCOMPARE(owner.shows, 4);
    QVERIFY(tooltips::AnyTooltipVisible());
}

void TestTooltips::windowGoneWhileHidingIsNotShown() {
    // The registrations are saved so they can be put back in their original order at the end.
    const Windows saved = tooltips::TooltipWindows();
    for (const auto& info : saved)
        tooltips::UnregisterTooltipWindow(info.window);
    // The only registered window, so every hint opens in it.
    QPointer<TTooltipFormRight> doomed = new TTooltipFormRight(&m_ownerOfTooltips, nullptr, 0, 0);
    OwnerWindow owner;
    owner.control->setToolTip(QStringLiteral("first"));
    const QPoint centre = RoomToTheUpperLeft();
    RequestHint(owner.control, centre);
    QVERIFY(doomed->isVisible());

    // A new hint while one shows hides it and processes events first; the window goes then.
    QObject context;
    // The queued delete runs at the next event processing. Per the comment above, the hook
    // processes events while hiding the current hint before it shows the new one.
    QMetaObject::invokeMethod(
        &context, [&doomed] { delete doomed.data(); }, Qt::QueuedConnection);
    owner.control->setToolTip(QStringLiteral("second"));
    QVERIFY(RequestHint(owner.control, centre + QPoint(3, 0)));
    // The outcome is captured before the state is restored, and asserted only afterwards, so that
    // a failing check cannot return early and leave the module with no registered windows.
    const bool gone = doomed.isNull();
    const bool anyVisible = tooltips::AnyTooltipVisible();

    // Deleting through a null `QPointer` deletes nothing, so this cleans up only if the window
    // survived.
    delete doomed.data();
    // Deleting a right-pointing variant cleared the global, as `windowsRegisterAndExport` showed.
    TooltipFormRight = m_right.get();
    for (const auto& info : saved)
        tooltips::RegisterTooltipWindow(info);
    QVERIFY(gone);
    QVERIFY(!anyVisible);
    // The owner was still asked for the second hint; only the opening was skipped once the window
    // had gone.
    QCOMPARE(owner.shows, 2);
}

void TestTooltips::emptyHintShowsNothing() {
    OwnerWindow owner;
    const QPoint centre = RoomToTheUpperLeft();
    // The control has no tooltip, so the owner receives empty text and vetoes it. The request
    // still counts as served, so no standard tooltip appears either.
    QVERIFY(RequestHint(owner.control, centre + QPoint(0, 17))); // still served, never standard
    QCOMPARE(owner.shows, 1);
    QVERIFY(!tooltips::AnyTooltipVisible());
    QVERIFY(!QToolTip::isVisible());
    // A control without a hint of its own shows its parent's, as the application would.
    auto* inner = new QWidget(owner.control);
    inner->setGeometry(0, 0, 10, 10);
    owner.control->setToolTip(QStringLiteral("parent's hint"));
    // The cursor offsets 17 and 19 differ so that the second request is not dropped as a repeat of
    // the first position.
    RequestHint(inner, centre + QPoint(0, 19));
    QVERIFY(m_right->isVisible());
    QCOMPARE(Label(m_right.get())->HTMLText(), QStringLiteral("parent's hint"));
}

void TestTooltips::showAtSizesToText() {
    TfrmTT1* window = m_right.get();
    THTMLabel* label = Label(window);
    const QString text = QStringLiteral("arc.zip<BR>C:\\dir\\arc.zip<BR>09/12/2026 10:41");
    // Direction 0 anchors the window's top-left corner at (100, 100).
    window->ShowAt(text, 0, 100, 100);
    QVERIFY(window->isVisible());

    // A separate label with the same font and the same fitted HTML gives the size the window's
    // label should take, before slack is added.
    THTMLabel probe;
    probe.setFont(label->font());
    probe.SetHTMLText(FitHtmlToWidth(text, label->font(), window->TextWidth()));
    const QSize measured = probe.MeasureHtml(window->TextWidth());
    // The 5 px of width slack matches the "fits" row of `labelSize`.
    QCOMPARE(label->size(), measured + QSize(5, 0));
    QCOMPARE(HtmlToPlainText(label->HTMLText()),
             QStringLiteral("arc.zip\nC:\\dir\\arc.zip\n09/12/2026 10:41"));

    // A long text is wrapped to the text width, never wider.
    window->ShowAt(QString(60, QLatin1Char('w')) + QStringLiteral(" ") + QString(60, QLatin1Char('x')), 0,
                   100, 100);
    // The width never exceeds the text width plus the same 5 px slack, however long the words are.
    QVERIFY(label->width() <= window->TextWidth() + 5);
    // A third of the three-line height is roughly one line. A taller label shows the long text
    // wrapped onto more than one line.
    QVERIFY(label->height() > measured.height() / 3);
}

void TestTooltips::showAtAnchorsByDirection_data() {
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("leftOfPoint");
    QTest::addColumn<bool>("abovePoint");
    QTest::newRow("0 right and below") << 0 << false << false;
    QTest::newRow("1 left and below") << 1 << true << false;
    QTest::newRow("2 right and above") << 2 << false << true;
    QTest::newRow("3 left and above") << 3 << true << true;
}

void TestTooltips::showAtAnchorsByDirection() {
    QFETCH(int, direction);
    QFETCH(bool, leftOfPoint);
    QFETCH(bool, abovePoint);
    // The left-pointing variant is used for all four rows, so the anchoring follows the direction
    // argument and not the variant.
    TfrmTT1* window = m_left.get();
    const QPoint at(400, 300);
    window->ShowAt(QStringLiteral("invoice.scr"), direction, at.x(), at.y());
    const QRect frame = window->frameGeometry();
    // Inclusive right and bottom edges again need +1 to land on the point.
    QCOMPARE(leftOfPoint ? frame.right() + 1 : frame.left(), at.x());
    QCOMPARE(abovePoint ? frame.bottom() + 1 : frame.top(), at.y());
}

void TestTooltips::hideTimer_data() {
    // A positive step sets the clock and ticks. A negative step moves the cursor onto the tooltip
    // and ticks. Zero moves the cursor away without a tick. In the grace rows, the last tick with
    // the cursor on the tooltip is at 10000, so a tick at 10499 is 499 ms later and still within
    // the 500 ms grace. At 10500 the window hides.
    QTest::addColumn<QList<int>>("steps"); // clock times; a negative one moves the cursor onto the tooltip
    QTest::addColumn<bool>("visible");
    QTest::newRow("just before the delay") << QList<int>{1999} << true;
    QTest::newRow("at the delay") << QList<int>{2000} << false;
    QTest::newRow("cursor resting on it") << QList<int>{-100, 10000, 20000} << true;
    QTest::newRow("within the grace after leaving") << QList<int>{-100, 10000, 0, 10499} << true;
    QTest::newRow("after the grace") << QList<int>{-100, 10000, 0, 10500} << false;
}

void TestTooltips::hideTimer() {
    QFETCH(QList<int>, steps);
    QFETCH(bool, visible);
    TfrmTT1* window = m_right.get();
    // The cursor is kept away from the window, which is shown at (300, 300).
    QCursor::setPos(0, 0);
    m_now = 0;
    window->ShowAt(QStringLiteral("invoice.scr"), 0, 300, 300);
    auto* timer = window->findChild<QTimer*>(QStringLiteral("timHideToolTip"));
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 100);
    // With the real timer stopped, only the calls in the loop decide when the window hides.
    timer->stop(); // the ticks below are driven by hand
    for (int step : steps) {
        if (step < 0)
            QCursor::setPos(window->frameGeometry().center());
        else if (step == 0)
            QCursor::setPos(0, 0);
        else
            m_now = step;
        // The away step deliberately skips the tick, so the next clock step measures the grace
        // from the last tick taken on the tooltip.
        if (step != 0)
            window->timHideToolTipTimer();
    }
    QCOMPARE(window->isVisible(), visible);
}

void TestTooltips::hideTimerRunsByItself() {
    TfrmTT1* window = m_right.get();
    QCursor::setPos(0, 0);
    m_now = 0;
    window->ShowAt(QStringLiteral("invoice.scr"), 0, 300, 300);
    // 2500 is past the 2000 ms delay, so the next real tick, 100 ms at most away, hides the
    // window. The timer then stops itself, as the last check shows.
    m_now = 2500;
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    QVERIFY(!window->findChild<QTimer*>(QStringLiteral("timHideToolTip"))->isActive());
}

void TestTooltips::hintLeavesWithThePointerFromWhatItDescribes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cursor"); // where the cursor goes after the hint showed
    QTest::addColumn<bool>("passesClicks");
    QTest::addColumn<bool>("visible");
    // Each row uses a different offset from the control's centre, so no request repeats the
    // previous row's cursor position and gets dropped.
    QTest::addColumn<int>("at"); // where on the control: each row asks from a place of its own
    const QString plain = QStringLiteral("invoice.scr<BR>C:\\Users\\ana\\invoice.scr");
    const QString linked = QStringLiteral("Troyano: <A href=\"4711\">W32/Agent</A>");
    QTest::newRow("no links, the cursor on its control") << plain << "control" << true << true << -30;
    QTest::newRow("no links, the cursor gone to another control") << plain << "other" << true << false << -15;
    QTest::newRow("no links, the cursor over the hint itself") << plain << "hint" << true << false << 0;
    QTest::newRow("a link, the cursor gone onto the hint") << linked << "hint" << false << true << 15;
    QTest::newRow("a link, the cursor on another control") << linked << "other" << false << true << 30;
}

// A hint with nothing to click lets clicks through and leaves as soon as the pointer leaves what
// it describes; one with a link waits for the pointer that may be on its way to the link.
void TestTooltips::hintLeavesWithThePointerFromWhatItDescribes() {
    QFETCH(QString, text);
    QFETCH(QString, cursor);
    QFETCH(bool, passesClicks);
    QFETCH(bool, visible);
    QFETCH(int, at);
    OwnerWindow owner;
    // Places the owner so that its control sits near the point with room to the upper left.
    owner.move(RoomToTheUpperLeft() - QPoint(60, 20));
    owner.show();
    owner.control->setToolTip(text);
    m_now = 0;
    const QPoint onControl = owner.control->mapToGlobal(owner.control->rect().center() + QPoint(at, 0));
    QCursor::setPos(onControl);
    RequestHint(owner.control, onControl);
    // The choice of side is not what this test is about, so it uses whichever variant opened.
    TfrmTT1* window = m_right->isVisible() ? static_cast<TfrmTT1*>(m_right.get()) : m_left.get();
    QVERIFY(window->isVisible());
    // `TakesNoInput` is true only for the hint without a link, as the `passesClicks` column
    // expects.
    QCOMPARE(window->TakesNoInput(), passesClicks);
    window->findChild<QTimer*>(QStringLiteral("timHideToolTip"))->stop(); // its turns taken by hand
    if (cursor == QLatin1String("other"))
        QCursor::setPos(owner.other->mapToGlobal(owner.other->rect().center()));
    else if (cursor == QLatin1String("hint"))
        QCursor::setPos(window->frameGeometry().center());
    // 100 ms is far below the 2000 ms delay, so any hiding on this tick comes from where the
    // pointer is, not from elapsed time.
    m_now = 100;
    window->timHideToolTipTimer();
    QCOMPARE(window->isVisible(), visible);
}

void TestTooltips::anchorClickReachesOwner() {
    OwnerWindow owner;
    owner.control->setToolTip(QStringLiteral("Troyano: <A href=\"4711\">W32/Agent</A>"));
    // The offset gives a cursor position no other test in this sequence used.
    RequestHint(owner.control, RoomToTheUpperLeft() + QPoint(1, 23));
    QVERIFY(m_right->isVisible());
    // A click on a link in the label reaches the owner with the link's href unchanged.
    Q_EMIT Label(m_right.get())->AnchorClick(QStringLiteral("4711"));
    QCOMPARE(owner.anchors, QStringList{QStringLiteral("4711")});
    m_right->Hide();
    // Hiding drops the current owner, so a later click, here called directly on the slot, reaches
    // no one.
    QCOMPARE(tooltips::CurrentOwnerEvents(), nullptr);
    m_right->lblMsgAnchorClick(QStringLiteral("4712"));
    QCOMPARE(owner.anchors.size(), 1);
}

// With ZRUN_SCREENSHOT_DIR set, under a real X server, writes tooltip.png: the right-pointing
// window with a three-line hint over a carousel item of the suspects window's dark panel, the
// pictures coming from the built resource library.
void TestTooltips::screenshot() {
    const QString folder = qEnvironmentVariable("ZRUN_SCREENSHOT_DIR");
    // Only the X11 platform plugin is accepted, because the capture uses the desktop grab below.
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("ZRUN_SCREENSHOT_DIR not set, or no X server");
    // `ZRUN_BIN_DIR` is pasted in front of the file name as a string literal. On failure,
    // `dlerror` supplies the message for the check that follows.
    void* library = dlopen(ZRUN_BIN_DIR "/ZRUNResources.so", RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(library, dlerror());

    // The panel's geometry, and also the region captured for the picture.
    const QRect area(100, 100, 520, 233);
    QWidget panel(nullptr, Qt::FramelessWindowHint);
    panel.setGeometry(area);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, QColor(0x4C, 0x4B, 0x4B));
    pal.setColor(QPalette::WindowText, Qt::white);
    panel.setPalette(pal);
    panel.setAutoFillBackground(true);
    auto* carousel = new TSmoothImageList(&panel);
    carousel->setGeometry(25, 140, 470, 84);
    // One icon from the resource library is used for every carousel item.
    const QPixmap icon = LoadIconResource(library, 131).pixmap(48, 48);
    for (const char* name : {"setup_free.exe", "invoice.scr", "crack.zip", "file.exe", "autorun.inf"})
        carousel->SetItemFontColor(carousel->AddItem(QString::fromLatin1(name), icon), Qt::white);
    carousel->SetSelectedIndex(3);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    {
        // Scoped so that the tooltip, which is given the library handle, is destroyed before the
        // library is closed.
        TTooltipFormRight tooltip(&panel, library, 22, 0);
        // The cursor rests on the picture of item 3.
        const QPoint cursor = carousel->mapToGlobal(carousel->ItemRect(3).topLeft() + QPoint(24, 8));
        // Direction 3 opens left of and above the point. The x is shifted by the same 22 px as the
        // registered right-pointing variant.
        tooltip.ShowAt(QStringLiteral("arc.zip\\inner\\file.exe<BR>C:\\dir\\arc.zip\\inner\\file.exe<BR>"
                                      "09/12/2026 10:41"),
                       3, cursor.x() + 22, cursor.y());
        QVERIFY(QTest::qWaitForWindowExposed(&tooltip));
        // A short wait gives the window time to finish painting before the grab.
        QTest::qWait(300);
        const QPixmap shot =
            QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("tooltip.png"))));
        tooltip.Hide();
    }
    // Puts the hide delay back to the 2000 ms the hide-timer tests rely on.
    tooltips::SetHideDelay(2000);
    dlclose(library);
}

// Creates the `QApplication` the widgets need and runs the test slots.
QTEST_MAIN(TestTooltips)
#include "tst_tooltips.moc"
