// The suspects window's states around the list and its actions: what it shows while the first
// page is awaited, when the service said the list is empty and when it could not be fetched;
// a double click on an action; an item without a location.
#include "comm/store/blaitemex.h"
#include "controls/smoothimagelist.h"
#include "controls/zrunbutton.h"
#include "forms/suspectsform/suspectsform.h"
#include "module/suspects.h"
#include "platform/clock.h"
#include "support/controllerfixture.h"
#include "support/resourcelibrary.h"
#include "support/servicewire.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace {

const QString kEmptyText = QStringLiteral("Si alguna vez ZRUN Antimalware neutraliza un programa que deseas "
                                          "utilizar puedes recuperarlo desde aquí");
const QString kFailureText = QStringLiteral("No se ha podido obtener la lista de elementos bloqueados.\n"
                                            "Pulsa F5 para volver a intentarlo.");
const QString kUnknownName = QStringLiteral("Desconocido");
const QString kUnknownLocation = QStringLiteral("Ubicación desconocida");

// How the service answers list requests.
enum class ListAnswer { Pages, ErrorReply, Refused, NoReply };

// Serves list pages from a fixed set of elements; item actions succeed.
struct Service {
    // The elements served, in order; each page is a slice of this vector.
    std::vector<wire::Element> elements;
    // Set by each test before Show(); Refused is not handled in Answer but by the sender's status
    // callback that Window installs.
    ListAnswer list = ListAnswer::Pages;

    // List requests always go to this method; action requests get status 0 without further checks.
    // For a list request, a negative value at BodyI32(3) also gets a bare status 0. ErrorReply
    // gets status 5 and NoReply gets no reply at all. Otherwise it returns a page of up to four
    // elements starting at that position. Example with five elements: position 0 returns elements
    // 0 to 3 with next 4, and position 4 returns element 4 with next -1.
    std::optional<wire::Bytes> Answer(const wire::Request& r) const {
        if (r.payloadName == wire::kActionRequestName)
            return wire::StatusReply(0);
        const std::int32_t position = r.BodyI32(3);
        if (position < 0)
            return wire::StatusReply(0);
        if (list == ListAnswer::ErrorReply)
            return wire::StatusReply(5);
        if (list == ListAnswer::NoReply)
            return std::nullopt;
        // Clamping begin to the size keeps the iterators in range: position 9 with three elements
        // gives begin 3 and end 3, so the page is empty and next is -1.
        const auto begin = std::min<std::size_t>(static_cast<std::size_t>(position), elements.size());
        const auto end = std::min<std::size_t>(begin + 4, elements.size());
        const std::vector<wire::Element> page(elements.begin() + static_cast<long>(begin),
                                              elements.begin() + static_cast<long>(end));
        // -1 tells the window there is no further page; otherwise next is where the following
        // request should start.
        const std::int32_t next = end >= elements.size() ? -1 : static_cast<std::int32_t>(end);
        return wire::ListReply(0, 61, page, next);
    }
};

// The window in its parent, not yet shown: tests set the service up, then Show().
struct Window {
    // Both lambdas capture this, so they always consult this object's service, and tests may
    // change service.list or delivery after construction. Inline lets the reply callback answer
    // each request as it is sent; tests that switch to Manual answer held requests themselves
    // through f.sender.Reply.
    explicit Window(std::vector<wire::Element> elements, bool withSender = true, void* resources = nullptr)
        : f(withSender) {
        service.elements = std::move(elements);
        f.sender.delivery = ScriptedSender::Delivery::Inline;
        f.sender.reply = [this](const wire::Request& r) { return service.Answer(r); };
        // Only list requests are refused, and only in the Refused case; every other request gets
        // status 0.
        f.sender.status = [this](const wire::Request& r) -> std::uint32_t {
            return service.list == ListAnswer::Refused && r.payloadName == wire::kListRequestName
                       ? CSuspects::kRefused
                       : 0;
        };
        // The form is created here only when a resource handle is given, as in
        // itemWithoutLocation. withSender false passes a null sender, which gives the "no service"
        // row.
        if (resources)
            f.controller().CreateSuspectsForm(&f.parent, &f.translation.source,
                                              withSender ? &f.sender : nullptr, &f.configuration,
                                              &f.hostState, resources);
    }
    // With Inline delivery the first page has been answered and processed by the time this
    // returns, because of the pump.
    void Show() {
        f.parent.show();
        f.Pump();
    }
    // Looks the child up by object name inside the window, so a renamed widget yields a null
    // pointer and the test crashes on it.
    template <class T> T* child(const char* name) const {
        return f.window()->findChild<T*>(QString::fromLatin1(name));
    }
    QWidget* widget(const char* name) const { return child<QWidget>(name); }
    QLabel* label(const char* name) const { return child<QLabel>(name); }
    platform::TTimer* timer(const char* name) const { return child<platform::TTimer>(name); }
    TSmoothImageList* carousel() const { return child<TSmoothImageList>("lwSuspects2"); }
    TZRUNButton* button(const char* name) const { return child<TZRUNButton>(name); }
    // Counts every list request the fixture recorded, retries included.
    int ListRequests() const { return static_cast<int>(f.ListRequests().size()); }
    std::vector<wire::Request> Actions() const { return f.ActionRequests(); }
    // The key events go to the window itself, not to a focused child. The pump lets the refetch
    // they trigger be answered before the checks run.
    void PressF5() const {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(f.window(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(f.window(), &release);
        f.Pump();
    }

    Service service;
    // Mutable so that the const helpers above can pump and query the fixture.
    mutable ControllerFixture f;
};

// The events a real double click brings a widget: press, release, then the double-click event
// in place of the second press, and its release. Between the two, what happens meanwhile.
void DoubleClick(QWidget* target, const std::function<void()>& meanwhile = {}) {
    // The local centre and its global counterpart must agree, or the widget sees inconsistent
    // coordinates.
    const QPoint at = target->rect().center();
    const QPointF global = target->mapToGlobal(QPointF(at));
    // Every event names LeftButton as its button. The buttons state is LeftButton on press and
    // double-click, and NoButton on release, as it is after a real release.
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // Runs between the first release and the double-click event, for instance a pump so that the
    // reply to the first press lands before the second.
    if (meanwhile)
        meanwhile();
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// Compares the bytes of IdOf(number) with the action body from offset 8 on. The body must hold at
// least 8 bytes plus the id.
bool SameId(const wire::Request& action, std::uint8_t number) {
    const auto id = wire::IdOf(number);
    return std::equal(id.begin(), id.end(), action.body.begin() + 8);
}

// Pixels of an image area that are plainly the orange of the shield picture.
int OrangePixels(const QImage& image, const QRect& area) {
    // QRect's right and bottom are inclusive, hence <= in both loops. The area must lie inside the
    // image.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Red high, green in a middle band and blue low; strongly red, yellow and white pixels
            // all fail.
            count += c.red() > 180 && c.green() > 90 && c.green() < 200 && c.blue() < 90 ? 1 : 0;
        }
    return count;
}

int WhitePixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // All three channels above 200 counts as white, so light grey text pixels count too.
            count += c.red() > 200 && c.green() > 200 && c.blue() > 200 ? 1 : 0;
        }
    return count;
}

} // namespace

class TestSuspectsStates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pendingFirstPageShowsNoEmptyText();
    void emptyListShowsTheEmptyText();
    void failedFetchSaysSo_data();
    void failedFetchSaysSo();
    void f5AfterAFailureFetchesAgain_data();
    void f5AfterAFailureFetchesAgain();
    void newTextsAreTranslated();
    void doubleClickOnRemoveRemovesOneItem();
    void slowSecondClickOfTheSameGestureRemovesNothing_data();
    void slowSecondClickOfTheSameGestureRemovesNothing();
    void quickSecondClickAfterTheReplyDoesNothing();
    void secondPressOfADoubleClickIsIgnored_data();
    void secondPressOfADoubleClickIsIgnored();
    void itemWithoutLocation_data();
    void itemWithoutLocation();
};

// Manual delivery keeps the first list request unanswered, so the waiting state can be inspected.
void TestSuspectsStates::pendingFirstPageShowsNoEmptyText() {
    Window w(SampleElements(2));
    w.f.sender.delivery = ScriptedSender::Delivery::Manual;
    // Before the window is shown nothing is claimed about the list either.
    QVERIFY(w.widget("pnlEmptyLw")->isHidden());
    w.Show();
    QCOMPARE(w.ListRequests(), 1);
    QVERIFY(!w.widget("pnlEmptyLw")->isVisible());
    QVERIFY(!w.label("lblListFailedLw")->isVisible());
    // The loading text waits its delay, so a quick first page never flashes it.
    QVERIFY(!w.label("lblLoadingLw")->isVisible());
    // Loading-text timer: single shot, 500 ms. The give-up timer runs alongside it.
    QVERIFY(w.timer("TimerLoading")->isActive());
    QVERIFY(w.timer("TimerLoading")->isSingleShot());
    QCOMPARE(w.timer("TimerLoading")->interval(), 500);
    QVERIFY(w.timer("TimerListTimeout")->isActive());
    QCOMPARE(w.timer("TimerListTimeout")->interval(), static_cast<int>(CSuspects::kFirstPageGiveUpMs));
    // Its turn, taken at once.
    w.f.window()->TimerLoadingTimer();
    QVERIFY(w.label("lblLoadingLw")->isVisible());
    QCOMPARE(w.label("lblLoadingLw")->text(), QStringLiteral("Cargando..."));
    QVERIFY(!w.widget("pnlEmptyLw")->isVisible());
    // The first page replaces it with the items.
    QVERIFY(w.f.sender.Reply(0, *w.service.Answer(w.f.ListRequests()[0])));
    w.f.Pump();
    // Two elements fit in one page of four, so this single reply completes the list.
    QCOMPARE(w.carousel()->Count(), 2);
    QVERIFY(!w.label("lblLoadingLw")->isVisible());
    QVERIFY(!w.widget("pnlEmptyLw")->isVisible());
    QVERIFY(!w.timer("TimerLoading")->isActive());
    QVERIFY(!w.timer("TimerListTimeout")->isActive());
}

void TestSuspectsStates::emptyListShowsTheEmptyText() {
    // With no elements the first reply is an empty page with next -1, delivered inline during
    // Show().
    Window w({});
    w.Show();
    QVERIFY(w.widget("pnlEmptyLw")->isVisible());
    QCOMPARE(w.label("lblEmptyLw")->text(), kEmptyText);
    QVERIFY(!w.label("lblListFailedLw")->isVisible());
    QVERIFY(!w.label("lblLoadingLw")->isVisible());
    QVERIFY(!w.timer("TimerLoading")->isActive());
    QVERIFY(!w.timer("TimerListTimeout")->isActive());
}

void TestSuspectsStates::failedFetchSaysSo_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("withSender");
    QTest::addColumn<bool>("silent");
    // The answer is stored as an int and cast back in the test. silent uses Manual delivery so
    // that no reply comes and only the timeout can fail the fetch.
    QTest::newRow("service refuses the request") << int(ListAnswer::Refused) << true << false;
    QTest::newRow("service replies with an error") << int(ListAnswer::ErrorReply) << true << false;
    QTest::newRow("service cannot answer") << int(ListAnswer::NoReply) << true << false;
    QTest::newRow("service never answers") << int(ListAnswer::Pages) << true << true;
    QTest::newRow("no service") << int(ListAnswer::Pages) << false << false;
}

void TestSuspectsStates::failedFetchSaysSo() {
    QFETCH(int, answer);
    QFETCH(bool, withSender);
    QFETCH(bool, silent);
    Window w(SampleElements(3), withSender);
    w.service.list = static_cast<ListAnswer>(answer);
    if (silent)
        w.f.sender.delivery = ScriptedSender::Delivery::Manual;
    w.Show();
    if (silent) {
        // Still waiting: no verdict yet, until the timeout's turn.
        QVERIFY(!w.label("lblListFailedLw")->isVisible());
        QVERIFY(!w.widget("pnlEmptyLw")->isVisible());
        QVERIFY(w.timer("TimerListTimeout")->isActive());
        w.f.window()->TimerListTimeoutTimer();
        w.f.Pump();
    }
    // Every row, whatever the cause, must reach this same failed state.
    QVERIFY(w.f.controller().ListFetchFailed());
    QVERIFY(w.label("lblListFailedLw")->isVisible());
    QCOMPARE(w.label("lblListFailedLw")->text(), kFailureText);
    QVERIFY(!w.widget("pnlEmptyLw")->isVisible());
    QVERIFY(!w.label("lblLoadingLw")->isVisible());
    QVERIFY(!w.carousel()->isVisible());
    QVERIFY(!w.widget("pnlInformation")->isVisible());
    QVERIFY(!w.timer("TimerLoading")->isActive());
    QVERIFY(!w.timer("TimerListTimeout")->isActive());
    // -1 means no item is selected while the list has failed.
    QCOMPARE(w.f.window()->SelectedKey(), -1);
    if (silent) {
        // The answer that comes after all belongs to a fetch given up on.
        QVERIFY(w.f.sender.Reply(0, *w.service.Answer(w.f.ListRequests()[0])));
        w.f.Pump();
        QCOMPARE(w.carousel()->Count(), 0);
        QVERIFY(w.label("lblListFailedLw")->isVisible());
    }
}

void TestSuspectsStates::f5AfterAFailureFetchesAgain_data() {
    QTest::addColumn<bool>("silent");
    QTest::newRow("after an error reply") << false;
    QTest::newRow("after no answer in time") << true;
}

void TestSuspectsStates::f5AfterAFailureFetchesAgain() {
    QFETCH(bool, silent);
    Window w(SampleElements(3));
    if (silent) {
        w.f.sender.delivery = ScriptedSender::Delivery::Manual;
        w.Show();
        w.f.window()->TimerListTimeoutTimer();
        w.f.Pump();
    } else {
        w.service.list = ListAnswer::ErrorReply;
        w.Show();
    }
    QVERIFY(w.label("lblListFailedLw")->isVisible());
    // The request count after a failure differs between the rows, so it is recorded rather than
    // assumed.
    const int before = w.ListRequests();
    w.service.list = ListAnswer::Pages;
    // Back to Inline so the refetch F5 starts is answered within PressF5's pump.
    w.f.sender.delivery = ScriptedSender::Delivery::Inline;
    w.PressF5();
    QCOMPARE(w.ListRequests(), before + 1);
    QCOMPARE(w.carousel()->Count(), 3);
    QVERIFY(w.carousel()->isVisible());
    QVERIFY(!w.label("lblListFailedLw")->isVisible());
    QVERIFY(!w.widget("pnlEmptyLw")->isVisible());
    QVERIFY(!w.f.controller().ListFetchFailed());
    // After the fresh fetch the first item, key 1, is selected.
    QCOMPARE(w.f.window()->SelectedKey(), 1);
}

void TestSuspectsStates::newTextsAreTranslated() {
    Window w({});
    // Translations go in before CreateWindow so the labels take them when built. The failure text
    // is translated line by line and rejoined with a newline.
    w.f.translation.translator.table.insert(QStringLiteral("Cargando..."), QStringLiteral("Loading..."));
    w.f.translation.translator.table.insert(
        QStringLiteral("No se ha podido obtener la lista de elementos bloqueados."),
        QStringLiteral("Failed."));
    w.f.translation.translator.table.insert(QStringLiteral("Pulsa F5 para volver a intentarlo."),
                                            QStringLiteral("Press F5."));
    QVERIFY(w.f.CreateWindow());
    QCOMPARE(w.label("lblLoadingLw")->text(), QStringLiteral("Loading..."));
    QCOMPARE(w.label("lblListFailedLw")->text(), QStringLiteral("Failed.\nPress F5."));
}

void TestSuspectsStates::doubleClickOnRemoveRemovesOneItem() {
    Window w(SampleElements(3));
    w.Show();
    // The window reads time from this local, advanced by hand, so the test controls the gesture's
    // timing.
    std::int64_t now = 5000;
    w.f.window()->SetClock([&now] { return now; });
    QCOMPARE(w.carousel()->Count(), 3);
    auto* remove = w.button("btnRemove");
    // The service answers at once: the next item is described before the second press.
    DoubleClick(remove, [&] { w.f.Pump(); });
    w.f.Pump();
    QCOMPARE(w.Actions().size(), std::size_t(1));
    QVERIFY(SameId(w.Actions()[0], 1));
    // Only one removal happened, so the double-click event was not taken as a second press.
    QCOMPARE(w.carousel()->Count(), 2);
    QCOMPARE(w.f.window()->SelectedKey(), 2);
    // The buttons stay as they are (a focused one keeps the focus); a deliberate click, once
    // the gesture is over, removes the item described now.
    QVERIFY(remove->isEnabled());
    QVERIFY(w.button("btnUnBlock")->isEnabled());
    // 1100 ms is past the span within which a second press is ignored: 990 ms still counts as the
    // same gesture in the next test.
    now += 1100;
    QTest::mouseClick(remove, Qt::LeftButton);
    w.f.Pump();
    QCOMPARE(w.Actions().size(), std::size_t(2));
    QVERIFY(SameId(w.Actions()[1], 2));
    QCOMPARE(w.carousel()->Count(), 1);
}

void TestSuspectsStates::slowSecondClickOfTheSameGestureRemovesNothing_data() {
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<int>("removed");
    // afterMs is how far the clock moves before the second press, and removed is the expected
    // number of actions. 700 and 990 ms count as the same gesture, 1100 ms does not, and leaving
    // the button or clicking the described item ends the gesture early.
    QTest::newRow("a second click 700 ms later") << 700 << "" << false << 1;
    QTest::newRow("a second click 990 ms later") << 990 << "" << false << 1;
    QTest::newRow("a click 1100 ms later") << 1100 << "" << false << 2;
    QTest::newRow("a click after the pointer left the button") << 700 << "leave" << false << 2;
    QTest::newRow("a click after choosing the item described now") << 300 << "choose" << false << 2;
    QTest::newRow("a second key press 700 ms later") << 700 << "" << true << 1;
    QTest::newRow("a key press 1100 ms later") << 1100 << "" << true << 2;
}

// Select the fourth item, remove it, press again: the description moved to another item, and
// the second press of the same gesture must not remove that one.
void TestSuspectsStates::slowSecondClickOfTheSameGestureRemovesNothing() {
    QFETCH(int, afterMs);
    QFETCH(QString, meanwhile);
    QFETCH(bool, keyboard);
    QFETCH(int, removed);
    Window w(SampleElements(5));
    w.Show();
    std::int64_t now = 10000;
    w.f.window()->SetClock([&now] { return now; });
    QCOMPARE(w.carousel()->Count(), 5);
    // ItemRect(3) is the fourth tile, whose key is 4.
    QTest::mouseClick(w.carousel(), Qt::LeftButton, {}, w.carousel()->ItemRect(3).center());
    QCOMPARE(w.f.window()->SelectedKey(), 4);
    auto* remove = w.button("btnRemove");
    // The pointer goes through the window, as a real one does: the button hears it come and go.
    QWindow* window = w.f.parent.windowHandle();
    auto pointAt = [&](QWidget* widget, QPoint at) {
        QTest::mouseMove(window, widget->mapTo(&w.f.parent, at));
    };
    // A move to where the pointer already is goes unheard: come in from the window's corner.
    QTest::mouseMove(window, QPoint(1, 1));
    auto press = [&] {
        if (keyboard) {
            // Tab focus followed by Space presses the button from the keyboard, with no pointer
            // involved.
            remove->setFocus(Qt::TabFocusReason);
            QTest::keyClick(remove, Qt::Key_Space);
        } else {
            pointAt(remove, remove->rect().center());
            QTest::mouseClick(remove, Qt::LeftButton);
        }
        w.f.Pump();
    };
    press();
    QCOMPARE(w.Actions().size(), std::size_t(1));
    QVERIFY(SameId(w.Actions()[0], 4));
    // The key the window moved its description to after removing item 4; a second removal must
    // target this key.
    const std::int32_t described = w.f.window()->SelectedKey();
    QVERIFY(described != 4);
    now += afterMs;
    if (meanwhile == QLatin1String("leave"))
        pointAt(w.carousel(), QPoint(2, 2));
    else if (meanwhile == QLatin1String("choose")) {
        QTest::mouseClick(w.carousel(), Qt::LeftButton, {},
                          w.carousel()->ItemRect(w.carousel()->SelectedIndex()).center());
    }
    press();
    QCOMPARE(static_cast<int>(w.Actions().size()), removed);
    QCOMPARE(w.carousel()->Count(), 5 - removed);
    if (removed == 2)
        QVERIFY(SameId(w.Actions()[1], static_cast<std::uint8_t>(described)));
}

// No clock is installed here. Two ordinary clicks, the second after the reply, must still count as
// one gesture and remove only once.
void TestSuspectsStates::quickSecondClickAfterTheReplyDoesNothing() {
    Window w(SampleElements(3));
    w.Show();
    auto* remove = w.button("btnRemove");
    QTest::mouseClick(remove, Qt::LeftButton);
    w.f.Pump();
    QCOMPARE(w.carousel()->Count(), 2);
    // Two separate clicks, the second after the reply described the next item.
    QTest::mouseClick(remove, Qt::LeftButton);
    w.f.Pump();
    QCOMPARE(w.Actions().size(), std::size_t(1));
    QCOMPARE(w.carousel()->Count(), 2);
    // The second click left key 2 selected and in the list.
    QCOMPARE(w.f.window()->SelectedKey(), 2);
}

void TestSuspectsStates::secondPressOfADoubleClickIsIgnored_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("remove") << "btnRemove";
    QTest::newRow("unblock") << "btnUnBlock";
}

void TestSuspectsStates::secondPressOfADoubleClickIsIgnored() {
    QFETCH(QString, button);
    Window w(SampleElements(3));
    w.Show();
    int questions = 0;
    // Counts every dialog shown. Answer 2 declines the unblock warning, so unblock sends nothing
    // after the question.
    w.f.inspectDialog = [&](QDialog*) { ++questions; };
    w.f.modalAnswer = 2; // the unblock warning is declined
    auto* target = w.button(button.toLatin1().constData());
    QTest::mouseClick(target, Qt::LeftButton);
    w.f.Pump();
    // Baselines are taken after the first click, so the checks concern only the double-click pair.
    const std::size_t actions = w.Actions().size();
    const int asked = questions;
    // Only the double-click event of the pair reaches the button now.
    QTest::mouseDClick(target, Qt::LeftButton);
    QTest::mouseRelease(target, Qt::LeftButton);
    w.f.Pump();
    QCOMPARE(w.Actions().size(), actions);
    QCOMPARE(questions, asked);
}

void TestSuspectsStates::itemWithoutLocation_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("name");
    // An empty QString stands for a missing location; an ordinary path yields its file name as the
    // item's name.
    QTest::newRow("empty location") << QString() << kUnknownName;
    QTest::newRow("ordinary location")
        << QStringLiteral("C:\\Users\\ana\\item9.exe") << QStringLiteral("item9.exe");
}

void TestSuspectsStates::itemWithoutLocation() {
    QFETCH(QString, location);
    QFETCH(QString, name);
    ResourceLibrary library;
    QVERIFY(library.Handle());
    auto elements = SampleElements(2);
    // The location field takes UTF-16, hence the conversion.
    elements[0].location = location.toStdU16String();
    Window w(elements, true, library.Handle());
    w.Show();
    QCOMPARE(w.carousel()->Count(), 2);
    // The hint names it and its location, known or not.
    QString hint;
    // Fills hint for the tile at index 0, the element whose location was set.
    w.f.window()->lwSuspects2ItemHint(0, hint);
    // With no location, the hint must show the placeholder instead of an empty line.
    const QString shownLocation = location.isEmpty() ? kUnknownLocation : location;
    QVERIFY2(hint.startsWith(name + QStringLiteral("<BR>") + shownLocation + QStringLiteral("<BR>")),
             qPrintable(hint));
    // The unblock warning names it.
    w.f.modalAnswer = 2;
    QTest::mouseClick(w.button("btnUnBlock"), Qt::LeftButton);
    QVERIFY2(w.f.lastDialogFirstLine.contains(name + QStringLiteral(", bloqueado por")),
             qPrintable(w.f.lastDialogFirstLine));
    // Only the tile without a location needs its drawing checked.
    if (!location.isEmpty())
        return;
    // The tile draws a picture and a name.
    const QImage image = w.carousel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect tile = w.carousel()->ItemRect(0);
    const int size = w.carousel()->ImageSize();
    const int top = tile.y() + w.carousel()->ImageTopMargin();
    // The picture is a square of ImageSize, centred horizontally in the tile and placed
    // ImageTopMargin below its top.
    const QRect picture(tile.x() + (tile.width() - size) / 2, top, size, size);
    // More than an eighth of the square must be orange. With a size of 64 that is more than 512 of
    // 4096 pixels.
    QVERIFY(OrangePixels(image, picture) > size * size / 8);
    // The name strip starts 2 pixels below the picture and runs to the tile's bottom edge.
    const QRect text(tile.x(), top + size + 2, tile.width(), tile.bottom() - (top + size + 2));
    // More than 20 white pixels shows that some name text was drawn under the picture.
    QVERIFY(WhitePixels(image, text) > 20);
}

// QTEST_MAIN supplies main with a QApplication. The moc include is needed because the Q_OBJECT
// class lives in this .cpp file.
QTEST_MAIN(TestSuspectsStates)
#include "tst_suspectsstates.moc"
