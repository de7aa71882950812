// Keyboard and screen-reader access to the module's windows: what QAccessible reports of the
// controls, where the focus goes on Tab and arrows, and what Enter, Delete and Escape do.
#include "comm/store/blaitemex.h"
#include "controls/advstringgrid.h"
#include "controls/htmlabel.h"
#include "controls/smoothimagelist.h"
#include "controls/zrunbutton.h"
#include "forms/suspectsactionform/suspectsactionform.h"
#include "forms/suspectsform/suspectsform.h"
#include "forms/uformmessage/uformmessage.h"
#include "module/suspects.h"
#include "support/controllerfixture.h"
#include "support/historyfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace {

// Action requests are recognised by comparing each request's payload name with this string; any
// other request is answered as a list fetch.
const std::u16string kActions = u"class CMsgModBlaActions *";

// The suspects window over a service that serves its items in one page; an item it unblocks
// or removes leaves its list.
struct Suspects {
    // Replies are served from the elements vector, so an action that succeeds changes what the
    // next fetch returns; with actionsEnabled false the window is built again with actions off,
    // and with failingList every list fetch fails.
    explicit Suspects(int count, bool actionsEnabled = true, bool failingList = false)
        : listFails(failingList) {
        // The sample items are named item1.exe, item2.exe and so on, and their keys count from 1,
        // as the tests below rely on.
        elements = SampleElements(count);
        // Inline delivery answers each request as it is sent; tests that need a request left
        // pending switch the sender to Manual.
        f.sender.delivery = ScriptedSender::Delivery::Inline;
        // The lambda holds this, so it reads the fields below at the moment of each request, and a
        // test may change actionResult or listFails after construction.
        f.sender.reply = [this](const wire::Request& r) -> std::optional<wire::Bytes> {
            // The payload name alone decides the branch: action requests never reach the list
            // reply below.
            if (r.payloadName == kActions) {
                // Only a zero status removes the item, so a refused action leaves the list as it
                // was and the next fetch still shows the item.
                if (actionResult == 0)
                    std::erase_if(elements, [&r](const wire::Element& e) {
                        // The item's id is compared with the bytes that start 8 bytes into the
                        // request body, over the id's own length.
                        return std::equal(e.id.begin(), e.id.end(), r.body.begin() + 8);
                    });
                // The status goes back as given, so the window sees the same code for a success
                // (0) and for a refusal such as the -3 used below.
                return wire::StatusReply(actionResult);
            }
            // A request whose fourth 32-bit body value is negative gets a bare status 0 and no
            // list.
            if (r.BodyI32(3) < 0)
                return wire::StatusReply(0);
            // With listFails set every list fetch is answered with status 5 and no items, which
            // makes the window show its failure state.
            if (listFails)
                return wire::StatusReply(5);
            // The whole current list goes back in one reply; an item erased above is already
            // absent from it.
            return wire::ListReply(0, 61, elements, -1);
        };
        // With actions off the configuration is changed first and the window is created again, so
        // the new window is built from that configuration.
        if (!actionsEnabled) {
            // Zero turns the actions off in the configuration the window reads when it is created.
            f.configuration.actionsEnabled = 0;
            // Called again after the change; the window built before it kept the old setting.
            f.CreateWindow();
        }
        // Showing the parent and pumping lets the first page arrive; tests still wait on Count
        // with QTRY_COMPARE before looking at items.
        f.parent.show();
        f.Pump();
    }
    // Each call looks the child up again by object name in the current window, so a window created
    // again by CreateWindow is still found; null when no child has that name and type.
    template <class T> T* child(const char* name) const {
        return f.window()->findChild<T*>(QString::fromLatin1(name));
    }
    // The carousel is the list control whose accessible children are the items.
    TSmoothImageList* carousel() const { return child<TSmoothImageList>("lwSuspects2"); }
    // Keys reach a widget only in the active window.
    bool Activate() {
        // Activation is requested and then awaited; a false result means the window never became
        // active and key clicks would not reach it.
        f.parent.activateWindow();
        return QTest::qWaitForWindowActive(&f.parent);
    }

    // The items the service serves; the reply lambda erases from it on a successful action.
    std::vector<wire::Element> elements;
    // Status returned for action requests; 0 erases the item, any other value leaves it and is
    // reported to the window.
    std::int32_t actionResult = 0;
    // Read on every list fetch, so setting it later makes the next fetch fail.
    bool listFails = false;
    // Owns the sender, configuration, parent widget and controller that the window runs against.
    ControllerFixture f;
};

// What a screen reader is told, as it is told: each event with the role and name of its object.
struct Heard {
    // The Qt event type, compared by Listener to pick out focus and show events.
    QAccessible::Event type;
    // NoRole when the event carried no accessible interface.
    QAccessible::Role role;
    // The interface's Name text; empty when there is no interface.
    QString name;
    // The object name of the event's object, used by Focused when the interface has no name.
    QString object;
};

// A function-local static, shared by every Listener and by Hear; it grows until a Listener is
// constructed, which clears it.
std::vector<Heard>& HeardEvents() {
    static std::vector<Heard> events;
    return events;
}

// Installed as Qt's accessibility update handler, so every update event passes through here while
// a Listener lives.
void Hear(QAccessibleEvent* event) {
    // The interface may be null; each field falls back to an empty value instead of touching it.
    QAccessibleInterface* iface = event->accessibleInterface();
    HeardEvents().push_back({event->type(), iface ? iface->role() : QAccessible::NoRole,
                             iface ? iface->text(QAccessible::Name) : QString(),
                             event->object() ? event->object()->objectName() : QString()});
}

// Listens while it lives, as a screen reader would.
struct Listener {
    // Clearing first means the queries below see only events raised after this Listener was
    // created.
    Listener() {
        HeardEvents().clear();
        // Replaces whatever handler was installed before, so events go to HeardEvents and no
        // longer to the platform.
        QAccessible::installUpdateHandler(&Hear);
    }
    // Passing nullptr removes the test handler when the Listener leaves scope.
    ~Listener() { QAccessible::installUpdateHandler(nullptr); }
    // Copies are forbidden because each copy's destructor would remove the handler while the
    // original still listens.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // What was announced without a move of the focus.
    static QStringList Announced() {
        // Only ObjectShow events of Notification role count, so focus moves and other updates are
        // never mistaken for announcements.
        QStringList said;
        for (const Heard& h : HeardEvents())
            if (h.type == QAccessible::ObjectShow && h.role == QAccessible::Notification)
                said << h.name;
        // In the order heard; tests compare the whole list or check that it contains one text.
        return said;
    }
    // The focus events, as "role name" (or the object's name for a control without one).
    static QStringList Focused() {
        // Only Focus events are kept, in the order they were heard, so last() is the newest focus.
        QStringList focused;
        for (const Heard& h : HeardEvents())
            if (h.type == QAccessible::Focus)
                focused << QStringLiteral("%1 %2").arg(int(h.role)).arg(h.name.isEmpty() ? h.object : h.name);
        return focused;
    }
    // Builds the same "role name" string Focused produces, so a test can compare an expected focus
    // with a heard one.
    static QString Role(QAccessible::Role role, const QString& name) {
        return QStringLiteral("%1 %2").arg(int(role)).arg(name);
    }
};

// Reports the application's focus widget, which may be in any window; "(none)" when nothing has
// the focus.
QString FocusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// May return null for an object without an interface; most tests check or dereference it directly.
QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// The same as Suspects::Activate, for windows built outside that fixture.
bool Activate(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

// Each private slot is run by QTest as one test, with initTestCase first; slots ending in _data
// supply the rows for the slot of the same name.
class TestAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void carouselIsAListOfItems();
    void itemsSayTheirPlace();
    void enteringTheCarouselNamesTheSelectedItem();
    void focusStaysInTheWindowAfterAnAction_data();
    void focusStaysInTheWindowAfterAnAction();
    void statesAreAnnounced_data();
    void statesAreAnnounced();
    void carouselArrowsSelectDescribeAndFocusTheItem();
    void suspectsTabOrder();
    void linkLabelWalksItsLinks();
    void suspectsButtonsAndArrowsHaveNames();
    void focusedControlsDrawAFocusFrame_data();
    void focusedControlsDrawAFocusFrame();
    void confirmationReadsItsTitleAndMessage();
    void messageWindowReadsItsTitleAndMessage();
    void captionButtonTakesTheTranslatedName();
    void linksAreLinks_data();
    void linksAreLinks();
    void movingBetweenTheLinksOfALabelAnnouncesEach();
    void gridIsATableOfPlainCells();
    void historyTabOrder();
    void historyArrowsMoveTheRowAndItsActions();
    void historyKeysRunTheRowActions_data();
    void historyKeysRunTheRowActions();
    void historyKeysDoNothingWhenActionsAreOff();
    void historyKeysLeaveABusyRowAlone();
    void escapeHidesTheHistory();
};

// Runs once before every other slot, so all tests run with accessibility active.
void TestAccessibility::initTestCase() {
    // As when a screen reader listens: only then do the controls tell what changes.
    QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
    // Fails the whole run when the platform integration offers no accessibility backend.
    QVERIFY(accessibility);
    accessibility->setActive(true);
    // The check that the platform's activation took effect as seen from QAccessible.
    QVERIFY(QAccessible::isActive());
}

// Suspects window.

void TestAccessibility::carouselIsAListOfItems() {
    // Three items, with the first selected once the page arrives.
    Suspects s(3);
    // QTRY_COMPARE waits, since the items are added after the reply is processed.
    QTRY_COMPARE(s.carousel()->Count(), 3);
    QAccessibleInterface* list = Accessible(s.carousel());
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    // The list's accessible name is fixed text, the same in every test that checks it.
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Papelera de reciclaje"));
    // One accessible child per item, with nothing else among the list's children.
    QCOMPARE(list->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* item = list->child(i);
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->parent(), list);
        // Parent and index must agree both ways, or a reader walking the tree would lose its
        // place.
        QCOMPARE(list->indexOfChild(item), i);
        const QString n = QString::number(i + 1);
        // For i = 1, n is "2" and the item must read item2.exe.
        QCOMPARE(item->text(QAccessible::Name), "item" + n + ".exe");
        const QString description = item->text(QAccessible::Description);
        // The description carries the item's full path, built from the same n.
        QVERIFY2(description.contains("C:\\Users\\ana\\Descargas\\item" + n + ".exe"),
                 qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("Está bloqueado por ser")), qPrintable(description));
        // A '<' would mean markup reached the reader instead of the plain text.
        QVERIFY2(!description.contains(QLatin1Char('<')), qPrintable(description));
        // Only the first item is selected after the initial load.
        QCOMPARE(item->state().selected, i == 0);
    }
    // Asking past the last index gives null rather than an interface.
    QVERIFY(!list->child(3));
}

// Arrow keys must act as a click: the selection, the window's selected key, the description link
// and the accessible focus all follow.
void TestAccessibility::carouselArrowsSelectDescribeAndFocusTheItem() {
    Suspects s(3);
    QTRY_COMPARE(s.carousel()->Count(), 3);
    // Key clicks reach the carousel only when its window is active.
    QVERIFY(s.Activate());
    s.carousel()->setFocus(Qt::TabFocusReason);
    QCOMPARE(FocusName(), QStringLiteral("lwSuspects2"));
    QAccessibleInterface* list = Accessible(s.carousel());
    // With the carousel focused, the selected item is the list's focus child.
    QVERIFY(list->focusChild());
    QCOMPARE(list->focusChild()->text(QAccessible::Name), QStringLiteral("item1.exe"));

    QTest::keyClick(s.carousel(), Qt::Key_Right);
    // Right moves from index 0 to index 1.
    QCOMPARE(s.carousel()->SelectedIndex(), 1);
    // As a click: the item is described and its actions name it.
    QCOMPARE(s.f.window()->SelectedKey(), 2);
    // The description link targets 1000 plus the key here: key 2 gives 1002, as key 1 gives 1001
    // in linksAreLinks.
    QVERIFY(s.child<THTMLabel>("lblInformation1")->HTMLText().contains(QStringLiteral("href=\"1002\"")));
    QAccessibleInterface* focused = list->focusChild();
    QVERIFY(focused);
    QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("item2.exe"));
    QVERIFY(focused->state().focused);
    QVERIFY(focused->state().selected);
    // Selection is single: the item left behind is no longer selected.
    QVERIFY(!list->child(0)->state().selected);

    // From index 1, Right reaches index 2 (key 3).
    QTest::keyClick(s.carousel(), Qt::Key_Right);
    QTest::keyClick(s.carousel(), Qt::Key_Right); // past the end: stays
    // The second Right found no next item, so the key is still 3.
    QCOMPARE(s.f.window()->SelectedKey(), 3);
    QTest::keyClick(s.carousel(), Qt::Key_Left);
    // Left steps back one, from key 3 to key 2.
    QCOMPARE(s.f.window()->SelectedKey(), 2);
    QCOMPARE(list->focusChild()->text(QAccessible::Name), QStringLiteral("item2.exe"));

    // Focus elsewhere: no item has the focus.
    s.child<QWidget>("btnRemove")->setFocus(Qt::TabFocusReason);
    // Once the carousel loses the focus, no item is its focus child.
    QVERIFY(!list->focusChild());
    // The selected item keeps its selection but not the focused state.
    QVERIFY(!list->child(1)->state().focused);
}

// Each item's description opens with its place in the list.
void TestAccessibility::itemsSayTheirPlace() {
    Suspects s(3);
    QTRY_COMPARE(s.carousel()->Count(), 3);
    QAccessibleInterface* list = Accessible(s.carousel());
    for (int i = 0; i < 3; ++i) {
        const QString description = list->child(i)->text(QAccessible::Description);
        // For i = 0 the description must start with "1 de 3" and a line break, the place counted
        // from 1 out of the item count.
        QVERIFY2(description.startsWith(QStringLiteral("%1 de 3\n").arg(i + 1)), qPrintable(description));
    }
}

// Tab into the carousel: the reader hears the list, then the item selected in it, last.
void TestAccessibility::enteringTheCarouselNamesTheSelectedItem() {
    // The item at index 1 is selected before the Tab, so the reader should hear item2.exe, not the
    // first item.
    Suspects s(3);
    QTRY_COMPARE(s.carousel()->Count(), 3);
    QVERIFY(s.Activate());
    s.carousel()->SetSelectedIndex(1);
    // The description label stands just before the carousel in the tab order, as suspectsTabOrder
    // walks it.
    s.child<QWidget>("lblInformation1")->setFocus(Qt::TabFocusReason);
    // Created after the setup, so only events raised by the Tab are heard.
    Listener listener;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("lwSuspects2"));
    // Lets queued accessibility updates arrive before the heard events are read.
    QCoreApplication::processEvents();
    const QStringList focused = Listener::Focused();
    QVERIFY2(!focused.isEmpty(), "no focus event");
    // The item must be the last focus heard, or the reader would end on the list instead of the
    // item.
    QCOMPARE(focused.last(), Listener::Role(QAccessible::ListItem, QStringLiteral("item2.exe")));
    // The list's own focus event must come before the last event; indexOf gives -1 when it is
    // absent, which also passes this check.
    QVERIFY2(focused.indexOf(Listener::Role(QAccessible::List, QStringLiteral("Papelera de reciclaje"))) <
                 focused.size() - 1,
             qPrintable(focused.join(u'|')));
}

// One row per action; the last three columns give the expected focus, the carousel's focused item
// and the exact announcements.
void TestAccessibility::focusStaysInTheWindowAfterAnAction_data() {
    // How many items the service serves when the window opens.
    QTest::addColumn<int>("items");
    // "remove" or "unblock", optionally prefixed with "failed" for a refused action, or "F5" for a
    // refresh.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("focus");     // where the focus is after it
    QTest::addColumn<QString>("focusItem"); // the carousel's focused item, if it has the focus
    // Every announcement expected, in order; empty means nothing must be announced.
    QTest::addColumn<QStringList>("announced");
    // Three items: after the first is removed, the second is selected as 1 of 2.
    QTest::newRow("removed with the keyboard")
        << 3 << "remove"
        << "btnRemove"
        << "" << QStringList{"Se ha eliminado item1.exe. Elemento seleccionado: item2.exe, 1 de 2."};
    // With one item, removing it empties the list and the focus goes to the empty-state label.
    QTest::newRow("the last item removed")
        << 1 << "remove"
        << "lblEmptyLw"
        << ""
        << QStringList{"Se ha eliminado item1.exe. Si alguna vez ZRUN Antimalware neutraliza un programa que "
                       "deseas utilizar puedes recuperarlo desde aquí"};
    // An unblock leaves the focus on the carousel, on the item now selected.
    QTest::newRow("unblocked after the warning")
        << 3 << "unblock"
        << "lwSuspects2"
        << "item2.exe"
        << QStringList{"Se ha desbloqueado item1.exe. Elemento seleccionado: item2.exe, 1 de 2."};
    // The service answers -3: the item stays, a message is shown and reported, and nothing is
    // announced.
    QTest::newRow("a removal the service refused, its message closed") << 3 << "failed remove"
                                                                       << "btnRemove"
                                                                       << "" << QStringList{};
    // The refused unblock keeps the first item selected, so it keeps the carousel's focus.
    QTest::newRow("an unblock the service refused, its message closed") << 3 << "failed unblock"
                                                                        << "lwSuspects2"
                                                                        << "item1.exe" << QStringList{};
    // F5 pressed on the remove button refreshes the list and moves the focus to the carousel.
    QTest::newRow("F5 on a button") << 3 << "F5"
                                    << "lwSuspects2"
                                    << "item1.exe" << QStringList{};
}

// The control that acted may be disabled or hidden by what it did: the focus never falls to the
// window's first control (the history link, whose Enter opens the history), and what came of
// the action is said.
void TestAccessibility::focusStaysInTheWindowAfterAnAction() {
    // Rows come from focusStaysInTheWindowAfterAnAction_data.
    QFETCH(int, items);
    QFETCH(QString, action);
    QFETCH(QString, focus);
    QFETCH(QString, focusItem);
    QFETCH(QStringList, announced);
    // The first item is selected after the load, so every action here applies to item1.exe.
    Suspects s(items);
    QTRY_COMPARE(s.carousel()->Count(), items);
    QVERIFY(s.Activate());
    // Any "failed" row makes the service refuse the action with -3; other rows succeed and erase
    // the item.
    s.actionResult = action.startsWith(QLatin1String("failed")) ? -3 : 0;
    // "failed unblock" ends with "unblock" too, so it uses the unblock button.
    const bool unblock = action.endsWith(QLatin1String("unblock"));
    QWidget* button = s.child<QWidget>(unblock ? "btnUnBlock" : "btnRemove");
    button->setFocus(Qt::TabFocusReason);
    // 1 accepts the question, as historyKeysRunTheRowActions uses it; 2 declines.
    s.f.modalAnswer = 1;
    // As a real modal loop: the question or message takes the activation and the focus.
    s.f.inspectDialog = [](QDialog* d) {
        d->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), d);
    };
    // Only what happens from the key press on is heard.
    Listener listener;
    // F5 is sent to the remove button itself; every other row presses it with Space.
    if (action == QLatin1String("F5"))
        QTest::keyClick(button, Qt::Key_F5);
    else
        QTest::keyClick(button, Qt::Key_Space);
    // A question or a message took the window's activation; closed, they give it back.
    QVERIFY(s.Activate());
    // Delivers the action reply and the refresh it leads to.
    s.f.Pump();
    // Waits until the fetch after the action has been answered.
    QTRY_VERIFY(!s.f.controller().AwaitingFirstPage());
    // A second pump handles what the reply scheduled.
    s.f.Pump();
    // A refused action is reported exactly once; a successful one or F5 is not reported.
    QCOMPARE(s.f.reports, action.startsWith(QLatin1String("failed")) ? 1 : 0);
    // Activation again, since a message shown for a refusal may have taken it.
    QVERIFY(s.Activate());
    QCoreApplication::processEvents();
    // Where the focus is (the window's own focus, which it takes back once a message closed).
    QWidget* focused = s.f.parent.focusWidget();
    QCOMPARE(focused ? focused->objectName() : QStringLiteral("(none)"), focus);
    // Rows that leave the carousel focused also name its focused item.
    if (!focusItem.isEmpty()) {
        QAccessibleInterface* item = Accessible(s.carousel())->focusChild();
        QVERIFY(item);
        QCOMPARE(item->text(QAccessible::Name), focusItem);
        // And the reader was told, last.
        QCOMPARE(Listener::Focused().last(), Listener::Role(QAccessible::ListItem, focusItem));
    }
    // The history link is the window's first control; its name in any focus event would mean the
    // focus fell to it.
    for (const QString& f : Listener::Focused())
        QVERIFY2(!f.endsWith(QStringLiteral("Restaurar archivos neutralizados...")), qPrintable(f));
    // Compares the full list, so an extra or missing announcement fails too.
    QCOMPARE(Listener::Announced(), announced);
}

// Each row names a state the window can show instead of, or over, the list, and the exact text
// announced for it.
void TestAccessibility::statesAreAnnounced_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("said");
    // Needs failingList, so the F5 fetch returns status 5.
    QTest::newRow("the list could not be fetched")
        << "failed"
        << "No se ha podido obtener la lista de elementos bloqueados. Pulsa F5 para volver a intentarlo.";
    // Needs a fetch left pending by Manual delivery.
    QTest::newRow("a list on its way") << "loading"
                                       << "Cargando...";
    // Needs an unblock left pending by Manual delivery.
    QTest::newRow("an unblock on its way") << "unblocking"
                                           << "Desbloqueando elemento...";
    // Zero items, so the fetch after F5 returns an empty list.
    QTest::newRow("nothing blocked")
        << "empty"
        << "Si alguna vez ZRUN Antimalware neutraliza un programa que deseas utilizar puedes recuperarlo "
           "desde aquí";
}

// What replaces the list, or covers the window, is said as it shows, wherever the focus is.
void TestAccessibility::statesAreAnnounced() {
    // Rows come from statesAreAnnounced_data.
    QFETCH(QString, state);
    QFETCH(QString, said);
    // Zero items only for "empty"; failing fetches only for "failed"; the other states start from
    // two items.
    Suspects s(state == QLatin1String("empty") ? 0 : 2, true, state == QLatin1String("failed"));
    QVERIFY(s.Activate());
    // The focus sits on the history link, away from the list, so the announcement cannot come from
    // a focus move.
    s.child<QWidget>("lblShowHistorySuspects")->setFocus(Qt::TabFocusReason);
    Listener listener;
    if (state == QLatin1String("failed") || state == QLatin1String("empty")) {
        // F5 fetches again: a failing or empty reply replaces the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        s.f.Pump();
    } else if (state == QLatin1String("loading")) {
        // Manual delivery holds the fetch, so the list stays loading.
        s.f.sender.delivery = ScriptedSender::Delivery::Manual;
        // Clears the shown list before the refresh, as a fresh load would.
        s.f.window()->ResetViews();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        s.f.Pump();
        // The timer's handler is called directly, so the loading state shows without waiting for
        // the timer.
        s.f.window()->TimerLoadingTimer();
    } else {
        // Manual delivery keeps the unblock request unanswered.
        s.f.sender.delivery = ScriptedSender::Delivery::Manual;
        // The unblock question is accepted.
        s.f.modalAnswer = 1;
        // Calls the button's handler directly, leaving the focus on the history link.
        s.f.window()->btnUnBlockClick();
        // Fires the unblock timer's handler at once, showing its in-progress state.
        s.f.window()->TimerUnblockTimer();
    }
    // contains, not equality: other announcements may come before or after the expected one.
    QVERIFY2(Listener::Announced().contains(said), qPrintable(Listener::Announced().join(u'|')));
    // No state change may take the focus away from where the user left it.
    QCOMPARE(FocusName(), QStringLiteral("lblShowHistorySuspects"));
}

void TestAccessibility::suspectsTabOrder() {
    // Two items, so both action buttons and the carousel are visible and enabled.
    Suspects s(2);
    QTRY_COMPARE(s.carousel()->Count(), 2);
    QVERIFY(s.Activate());
    // Round and round from the last button: the links, the carousel, the buttons.
    s.child<QWidget>("btnRemove")->setFocus(Qt::TabFocusReason);
    // Five stops; a Tab from the last wraps to the first.
    const QStringList order{"lblShowHistorySuspects", "lblInformation1", "lwSuspects2", "btnUnBlock",
                            "btnRemove"};
    // Two full rounds show that the order repeats after the wrap.
    for (int round = 0; round < 2; ++round) {
        for (const QString& next : order) {
            // Each Tab goes to the current focus widget, since that widget handles it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(FocusName(), next);
        }
    }
    // Back the same way.
    for (int i = static_cast<int>(order.size()) - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(FocusName(), order.at(i));
    }
    // Tab lands on the link itself: Enter follows it and the history window opens.
    QCOMPARE(FocusName(), QStringLiteral("lblShowHistorySuspects"));
    // Return on the focused link follows it as a click would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The controller creates the history window when the link is followed.
    QVERIFY(s.f.controller().HistoryWindow());
    QVERIFY(s.f.controller().HistoryWindow()->isVisible());
}

void TestAccessibility::linkLabelWalksItsLinks() {
    // A bare window with one button on each side of the label, so leaving the label both ways can
    // be checked.
    QWidget window;
    auto* before = new TZRUNButton(&window);
    before->setObjectName(QStringLiteral("before"));
    auto* label = new THTMLabel(&window);
    label->setObjectName(QStringLiteral("label"));
    // The second link uses upper-case tag and attribute names; both must be found as links.
    label->SetHTMLText(QStringLiteral("<a href=\"one\">Uno</a> y <A HREF=\"two\">dos</A>"));
    auto* after = new TZRUNButton(&window);
    after->setObjectName(QStringLiteral("after"));
    QStringList followed;
    // Records each anchor the label follows, in order.
    connect(label, &THTMLabel::AnchorClick, this, [&](const QString& anchor) { followed << anchor; });
    window.show();
    // Tab and Backtab reach the widgets only in an active window.
    QVERIFY(Activate(&window));
    before->setFocus(Qt::TabFocusReason);
    // Tab enters the label at its first link, moves to its second, then leaves to the next button;
    // the anchor is empty once the focus has left.
    const QList<QPair<QString, QString>> forward{{"label", "one"}, {"label", "two"}, {"after", ""}};
    for (const auto& [widget, anchor] : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(FocusName(), widget);
        QCOMPARE(label->FocusedAnchor(), anchor);
        // Return follows only while a link is focused.
        if (!anchor.isEmpty())
            QTest::keyClick(label, Qt::Key_Return);
    }
    // One follow per link, in document order.
    QCOMPARE(followed, QStringList({"one", "two"}));
    // Back in, the last link first.
    const QList<QPair<QString, QString>> backward{{"label", "two"}, {"label", "one"}, {"before", ""}};
    for (const auto& [widget, anchor] : backward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(FocusName(), widget);
        QCOMPARE(label->FocusedAnchor(), anchor);
    }
    // Space follows a link too; a label without links is no tab stop.
    label->setFocus(Qt::TabFocusReason);
    QTest::keyClick(label, Qt::Key_Space);
    QCOMPARE(followed.last(), QStringLiteral("one"));
    // With no links the label stops being a tab stop.
    label->SetHTMLText(QStringLiteral("Sin enlaces"));
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
}

// The carousel's buttons must read as names, since they show pictures.
void TestAccessibility::suspectsButtonsAndArrowsHaveNames() {
    Suspects s(2);
    QTRY_COMPARE(s.carousel()->Count(), 2);
    // Object names paired with the exact accessible names expected.
    const struct {
        const char* name;
        const char* spoken;
    } controls[] = {{"btnUnBlock", "No bloquearlo"},
                    {"btnRemove", "Eliminarlo"},
                    {"ZRUNButtonNavLeft", "Anterior"},
                    {"ZRUNButtonNavRight", "Siguiente"}};
    // Each control must exist, be a Button and read its expected name.
    for (const auto& c : controls) {
        QAccessibleInterface* button = Accessible(s.child<QWidget>(c.name));
        QVERIFY2(button, c.name);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QString::fromUtf8(c.spoken));
    }
    // The history link reads as its words.
    QCOMPARE(Accessible(s.child<QWidget>("lblShowHistorySuspects"))->text(QAccessible::Name),
             QStringLiteral("Restaurar archivos neutralizados..."));
}

// Each row names the window and the control whose look must change when it takes the focus.
void TestAccessibility::focusedControlsDrawAFocusFrame_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::newRow("carousel") << "suspects"
                              << "lwSuspects2";
    QTest::newRow("history link") << "suspects"
                                  << "lblShowHistorySuspects";
    QTest::newRow("action button") << "suspects"
                                   << "btnUnBlock";
    // The grid is in the history window, not the suspects window.
    QTest::newRow("grid") << "history"
                          << "AdvStringGridSuspects";
}

// The same control grabbed without and with the focus must look different.
void TestAccessibility::focusedControlsDrawAFocusFrame() {
    // Rows come from focusedControlsDrawAFocusFrame_data.
    QFETCH(QString, window);
    QFETCH(QString, control);
    // A suspects window is built for every row, even the history row, which does not use it.
    Suspects s(2);
    QTRY_COMPARE(s.carousel()->Count(), 2);
    // Created only for the history row; the unique_ptr destroys it at the end of the test.
    std::unique_ptr<history::Window> h;
    QWidget* widget = nullptr;
    if (window == QLatin1String("suspects")) {
        QVERIFY(s.Activate());
        widget = s.child<QWidget>(qPrintable(control));
    } else {
        h = std::make_unique<history::Window>();
        // Three rows, so the grid has data to draw.
        h->LoadAll(history::Elements(3));
        QVERIFY(Activate(h->w));
        widget = h->child<QWidget>(qPrintable(control));
    }
    QVERIFY(widget);
    // Another control in the same window takes the focus first: btnRemove in the suspects window,
    // the search box in the history window.
    QWidget* elsewhere = window == QLatin1String("suspects") ? s.child<QWidget>("btnRemove")
                                                             : static_cast<QWidget*>(h->search());
    elsewhere->setFocus(Qt::TabFocusReason);
    QVERIFY(!widget->hasFocus());
    // Grabbed while another control holds the focus.
    const QImage without = widget->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    QVERIFY(widget->hasFocus());
    const QImage with = widget->grab().toImage();
    // The two images differ only if the control draws something when focused.
    QVERIFY(without != with);
}

// Dialogs.

namespace {

// Every text a reader can meet in a window: the names and descriptions of all its objects.
void CollectTexts(QAccessibleInterface* iface, QStringList& texts) {
    // A null child ends that branch instead of failing.
    if (!iface)
        return;
    // Only Name and Description are gathered; empty texts are skipped.
    for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Description})
        if (const QString text = iface->text(t); !text.isEmpty())
            texts << text;
    // Depth-first over every child, so texts keep the tree's order and a text read twice appears
    // twice.
    for (int i = 0; i < iface->childCount(); ++i)
        CollectTexts(iface->child(i), texts);
}

} // namespace

// The unblock question must read its title and lines once each, plain, with the focus on the
// button that declines.
void TestAccessibility::confirmationReadsItsTitleAndMessage() {
    // One item, the one the question names.
    Suspects s(1);
    QTRY_COMPARE(s.carousel()->Count(), 1);
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QString focus;
    QString closeName;
    QStringList texts;
    // 2 declines, so nothing is sent to the service.
    s.f.modalAnswer = 2;
    // Every value is captured while the dialog is open, since it is gone once the modal answer is
    // given.
    s.f.inspectDialog = [&](QDialog* d) {
        QAccessibleInterface* dialog = Accessible(d);
        role = dialog->role();
        name = dialog->text(QAccessible::Name);
        description = dialog->text(QAccessible::Description);
        // Empty when the dialog has no focus widget.
        focus = d->focusWidget() ? d->focusWidget()->objectName() : QString();
        closeName = Accessible(d->findChild<QWidget*>(QStringLiteral("btnClose")))->text(QAccessible::Name);
        CollectTexts(dialog, texts);
    };
    // A mouse click starts the same question the Space key does.
    QTest::mouseClick(s.child<QWidget>("btnUnBlock"), Qt::LeftButton);
    QCOMPARE(role, QAccessible::Dialog);
    QCOMPARE(name, QStringLiteral("No bloquear elemento"));
    // Read once: by its lines, not again in a description.
    QCOMPARE(description, QString());
    const QStringList lines{
        "Vas a desbloquear el elemento: item1.exe, bloqueado por ser una barra de herramientas.",
        "Norvik Software recomienda no desbloquear éste elemento ya que podría resultar muy perjudicial para "
        "el funcionamiento de tu PC y la integridad de tus archivos.",
        "¿Deseas ignorar la recomendación y continuar?"};
    // Each line must occur exactly once among all the dialog's texts.
    for (const QString& line : lines)
        QVERIFY2(texts.count(line) == 1, qPrintable(line + QStringLiteral(" in: ") + texts.join(u'|')));
    // No text may carry markup.
    for (const QString& text : std::as_const(texts))
        QVERIFY2(!text.contains(QLatin1Char('<')), qPrintable(text));
    QCOMPARE(closeName, QStringLiteral("Cerrar"));
    // "No" has the focus.
    QCOMPARE(focus, QStringLiteral("BCancelar"));
}

// A message window built alone, without the suspects window, with one button and a link in its
// second line.
void TestAccessibility::messageWindowReadsItsTitleAndMessage() {
    // The resource path does not exist; the window is still built and tested from it.
    TFormMessage window(QStringLiteral("/nonexistent/ZRUNResources.so"));
    // Title, two message lines, then the button's caption; the last text is empty.
    window.Fill(TFormMessage::kSingleButton, QStringLiteral("Ha ocurrido un error inesperado"),
                QStringLiteral("Ha ocurrido un error inesperado con el Código 5"),
                QStringLiteral("Si quieres ayudarnos, <A HREF=\"sendSugest\">envíanos una sugerencia</A>."),
                QStringLiteral("Cerrar"), QString());
    QAccessibleInterface* dialog = Accessible(&window);
    // A message that something went wrong is an alert.
    QCOMPARE(dialog->role(), QAccessible::AlertMessage);
    QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Ha ocurrido un error inesperado"));
    // Empty for the same reason as the confirmation: the lines are read from the labels.
    QCOMPARE(dialog->text(QAccessible::Description), QString());
    QStringList texts;
    CollectTexts(dialog, texts);
    // The second line is compared without its markup, as it is read.
    for (const char* line : {"Ha ocurrido un error inesperado con el Código 5",
                             "Si quieres ayudarnos, envíanos una sugerencia."})
        QVERIFY2(texts.count(QString::fromUtf8(line)) == 1, qPrintable(texts.join(u'|')));
    QCOMPARE(Accessible(window.findChild<QWidget*>(QStringLiteral("btnClose")))->text(QAccessible::Name),
             QStringLiteral("Cerrar"));
    // The link of the second line is a tab stop and a link; the first line, without one, is not.
    auto* second = window.findChild<THTMLabel*>(QStringLiteral("LMessage2"));
    // A label with a link is a tab stop.
    QCOMPARE(second->focusPolicy(), Qt::TabFocus);
    QCOMPARE(window.findChild<QWidget*>(QStringLiteral("LMessage1"))->focusPolicy(), Qt::NoFocus);
    // The label's first accessible child is its only link.
    QAccessibleInterface* link = Accessible(second)->child(0);
    QVERIFY(link);
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("envíanos una sugerencia"));
}

// The close button's accessible name follows the text given to SetCloseName.
void TestAccessibility::captionButtonTakesTheTranslatedName() {
    // Built with null arguments, outside any controller.
    TSuspectsActionForm window(nullptr, nullptr);
    window.SetTexts(QStringLiteral("Title"), QStringLiteral("One"), QStringLiteral("Two"),
                    QStringLiteral("Three"), QStringLiteral("Yes"), QStringLiteral("No"));
    // Set after the texts, so the name given here must be the one read.
    window.SetCloseName(QStringLiteral("Close"));
    QCOMPARE(Accessible(window.findChild<QWidget*>(QStringLiteral("btnClose")))->text(QAccessible::Name),
             QStringLiteral("Close"));
}

// Each row names a label, the text of its link and the target it reports when followed.
void TestAccessibility::linksAreLinks_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    // The history link's target is "#".
    QTest::newRow("the history link") << "lblShowHistorySuspects"
                                      << "Restaurar archivos neutralizados..."
                                      << "#";
    // The description's link target is 1001, the first item's key plus 1000.
    QTest::newRow("the description's link") << "lblInformation1"
                                            << "¿Por qué lo hemos bloqueado?"
                                            << "1001";
}

// A link reads as a link, and pressing it follows it as Enter does.
void TestAccessibility::linksAreLinks() {
    // Rows come from linksAreLinks_data.
    QFETCH(QString, label);
    QFETCH(QString, link);
    QFETCH(QString, target);
    Suspects s(2);
    QTRY_COMPARE(s.carousel()->Count(), 2);
    auto* widget = s.child<THTMLabel>(qPrintable(label));
    QAccessibleInterface* iface = Accessible(widget);
    QVERIFY(iface->childCount() >= 1);
    // The link is taken as the label's last child.
    QAccessibleInterface* child = iface->child(iface->childCount() - 1);
    QCOMPARE(child->role(), QAccessible::Link);
    QCOMPARE(child->text(QAccessible::Name), link);
    // Parent and index must agree, as for the carousel's items.
    QCOMPARE(child->parent(), iface);
    QCOMPARE(iface->indexOfChild(child), iface->childCount() - 1);
    QAccessibleActionInterface* actions = child->actionInterface();
    QVERIFY(actions);
    // A reader can follow the link only if press is among its actions.
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Records every AnchorClick from the label.
    QSignalSpy followed(widget, &THTMLabel::AnchorClick);
    // The press is expected to emit AnchorClick synchronously, as QCOMPARE runs right after it.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(followed.size(), 1);
    // The one emission carries the target from the data row.
    QCOMPARE(followed.at(0).at(0).toString(), target);
    // The label reads as its words, link included.
    QVERIFY2(iface->text(QAccessible::Name).contains(link), qPrintable(iface->text(QAccessible::Name)));
}

// Tab walks the links of one label: the reader hears each link as the keyboard reaches it.
void TestAccessibility::movingBetweenTheLinksOfALabelAnnouncesEach() {
    QWidget window;
    auto* before = new TZRUNButton(&window);
    before->setObjectName(QStringLiteral("before"));
    // Same label as in linkLabelWalksItsLinks.
    auto* label = new THTMLabel(&window);
    label->setObjectName(QStringLiteral("label"));
    label->SetHTMLText(QStringLiteral("<a href=\"one\">Uno</a> y <A HREF=\"two\">dos</A>"));
    window.show();
    QVERIFY(Activate(&window));
    before->setFocus(Qt::TabFocusReason);
    // Created after the focus is placed on the first button, so only the Tab moves are heard.
    Listener listener;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Lets the queued focus event arrive.
    QCoreApplication::processEvents();
    // Entering the label, the reader hears its first link, not the label.
    QCOMPARE(Listener::Focused().last(), Listener::Role(QAccessible::Link, QStringLiteral("Uno")));
    QCOMPARE(Accessible(label)->focusChild()->text(QAccessible::Name), QStringLiteral("Uno"));
    // Tab sent to the label moves between its links.
    QTest::keyClick(label, Qt::Key_Tab);
    QCoreApplication::processEvents();
    QCOMPARE(Listener::Focused().last(), Listener::Role(QAccessible::Link, QStringLiteral("dos")));
    // The second link is now focused, and the first one no longer is.
    QVERIFY(Accessible(label)->child(1)->state().focused);
    QVERIFY(!Accessible(label)->child(0)->state().focused);
    // Backtab returns to the first link and the reader hears it again.
    QTest::keyClick(label, Qt::Key_Backtab, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    QCOMPARE(Listener::Focused().last(), Listener::Role(QAccessible::Link, QStringLiteral("Uno")));
}

// History window.

void TestAccessibility::gridIsATableOfPlainCells() {
    // A history window over its own fixture, with actions on by default.
    history::Window h;
    // A known detection name makes the action cell a link.
    h.names()[501].name = u"Trj/Agent.X";
    // Three rows; grid row 0 holds the headers and data rows are 1 to 3.
    h.LoadAll(history::Elements(3));
    QAccessibleInterface* grid = Accessible(h.grid());
    QVERIFY(grid);
    QCOMPARE(grid->role(), QAccessible::Table);
    QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Historial de acciones"));
    QAccessibleTableInterface* table = grid->tableInterface();
    QVERIFY(table);
    // The table counts only data rows, 3 here.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(table->columnDescription(0), QStringLiteral("Acción"));
    // Grid rows count from 1 and table rows from 0, so grid row 2 is table row 1.
    for (int row = 1; row <= 3; ++row) {
        // Only the first three columns are compared with the grid's text.
        for (int col = 0; col < 3; ++col) {
            QAccessibleInterface* cell = table->cellAt(row - 1, col);
            QVERIFY(cell);
            QCOMPARE(cell->role(), QAccessible::Cell);
            // Text(col, row) is read with grid rows, cellAt with table rows.
            QCOMPARE(cell->text(QAccessible::Name), h.Text(col, row));
            QVERIFY2(!cell->text(QAccessible::Name).contains(QLatin1Char('<')),
                     qPrintable(cell->text(QAccessible::Name)));
        }
    }
    // The action column is marked up; what is read is not.
    QVERIFY(h.Markup(0, 1).contains(QLatin1Char('<')));
    // The same cell as read: plain text, with the name set above.
    QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name),
             QStringLiteral("TYPE_201 neutralizado/a: Trj/Agent.X"));
    // Column headers and cells are the grid's children.
    QVERIFY(grid->childCount() >= 4 * 4);
    bool header = false;
    // At least one child must be a column header.
    for (int i = 0; i < grid->childCount(); ++i)
        header = header || grid->child(i)->role() == QAccessible::ColumnHeader;
    QVERIFY(header);
}

void TestAccessibility::historyTabOrder() {
    // Three rows loaded, the first of them neutralised, so its undo button shows.
    history::Window h;
    h.LoadAll(history::Elements(3));
    QVERIFY(Activate(h.w));
    // Starting from the search box, the first stop.
    h.search()->setFocus(Qt::TabFocusReason);
    QCOMPARE(FocusName(), QStringLiteral("EditSearch"));
    // The undo button shows on a neutralised row, the redo button stays hidden.
    for (const char* next : {"AdvStringGridSuspects", "btnUndoAction", "btnRemoveAction"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(FocusName(), QString::fromLatin1(next));
    }
    // The row's buttons read as their hints.
    QAccessibleInterface* remove = Accessible(h.child<QWidget>("btnRemoveAction"));
    QCOMPARE(remove->text(QAccessible::Name), QStringLiteral("Eliminar acción"));
    // Name and description both carry the hint.
    QCOMPARE(remove->text(QAccessible::Description), QStringLiteral("Eliminar acción"));
    QCOMPARE(Accessible(h.child<QWidget>("btnUndoAction"))->text(QAccessible::Name),
             QStringLiteral("Deshacer acción"));
    QCOMPARE(Accessible(h.search())->text(QAccessible::Name), QStringLiteral("Buscar"));
    QCOMPARE(Accessible(h.child<QWidget>("btnClose"))->text(QAccessible::Name), QStringLiteral("Cerrar"));
}

void TestAccessibility::historyArrowsMoveTheRowAndItsActions() {
    // Three rows; focusing the grid selects row 1.
    history::Window h;
    h.LoadAll(history::Elements(3));
    QVERIFY(Activate(h.w));
    h.grid()->setFocus(Qt::TabFocusReason);
    QCOMPARE(h.w->SelectedRow(), 1);
    // The panel holding the row's buttons must exist when actions are on.
    auto* panel = h.child<QWidget>("pnlRowActions");
    QVERIFY(panel);
    QTest::keyClick(h.grid(), Qt::Key_Down);
    QCOMPARE(h.w->SelectedRow(), 2);
    // The panel follows the selected row in column 3.
    QCOMPARE(h.grid()->CellControl(3, 2), panel);
    QTest::keyClick(h.grid(), Qt::Key_Down);
    QCOMPARE(h.w->SelectedRow(), 3);
    QCOMPARE(h.grid()->CellControl(3, 3), panel);
    QTest::keyClick(h.grid(), Qt::Key_Up);
    QCOMPARE(h.w->SelectedRow(), 2);
    // The selected key follows the row.
    QCOMPARE(h.w->SelectedKey(), h.w->KeyOfGridRow(2));
    QCOMPARE(h.grid()->CellControl(3, 2), panel);
    // The selected row is the table's selected row for a screen reader.
    QAccessibleTableInterface* table = Accessible(h.grid())->tableInterface();
    // Grid row 2 is table row 1 for a reader, since headers are not counted.
    QCOMPARE(table->selectedRows(), QList<int>{1});
}

// Each row: the key pressed, the flags given to the second element, the question's expected title
// (empty for none), the action requests expected and where the focus is when the key is pressed.
void TestAccessibility::historyKeysRunTheRowActions_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("focus");
    QTest::newRow("Delete removes after the question")
        << int(Qt::Key_Delete) << 0 << "Eliminar acción" << 1 << "AdvStringGridSuspects";
    QTest::newRow("Enter undoes a neutralised row after the question")
        << int(Qt::Key_Return) << 0 << "Deshacer acción" << 1 << "AdvStringGridSuspects";
    // 0x80 is passed as the flags of the second element; no question is expected and one request
    // is sent.
    QTest::newRow("Enter redoes an undone row at once")
        << int(Qt::Key_Return) << 0x80 << "" << 1 << "AdvStringGridSuspects";
    // The key goes to the row's button rather than the grid.
    QTest::newRow("Delete on the focused row button")
        << int(Qt::Key_Delete) << 0 << "Eliminar acción" << 1 << "btnUndoAction";
    // The question is declined, so no request is sent.
    QTest::newRow("Delete declined sends nothing")
        << int(Qt::Key_Delete) << 0 << "Eliminar acción" << 0 << "AdvStringGridSuspects";
}

void TestAccessibility::historyKeysRunTheRowActions() {
    // Rows come from historyKeysRunTheRowActions_data.
    QFETCH(int, key);
    QFETCH(int, flags);
    QFETCH(QString, title);
    QFETCH(int, requests);
    QFETCH(QString, focus);
    history::Window h;
    // Two elements; the second takes the row's flags and is the one acted on.
    h.LoadAll({history::Element(1), history::Element(2, 100, static_cast<std::uint32_t>(flags))});
    QVERIFY(Activate(h.w));
    h.grid()->setFocus(Qt::TabFocusReason);
    // Row 2 is the second element.
    QTest::keyClick(h.grid(), Qt::Key_Down);
    QCOMPARE(h.w->SelectedRow(), 2);
    // The focus is moved to where the row says before the key is pressed.
    h.child<QWidget>(qPrintable(focus))->setFocus(Qt::TabFocusReason);
    QCOMPARE(FocusName(), focus);
    QStringList titles;
    // One expected request answers 1, accepting; zero answers 2, declining.
    h.f.modalAnswer = requests > 0 ? 1 : 2;
    // Each question's title is collected as a reader would hear it.
    h.f.inspectDialog = [&](QDialog* d) { titles << Accessible(d)->text(QAccessible::Name); };
    // The key goes to whatever widget holds the focus.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
    // Exactly one question with the expected title, or none when the title is empty.
    QCOMPARE(titles, title.isEmpty() ? QStringList() : QStringList{title});
    // Counts the action requests sent through the fixture.
    QCOMPARE(static_cast<int>(h.f.ActionRequests().size()), requests);
}

void TestAccessibility::historyKeysDoNothingWhenActionsAreOff() {
    // false builds the window with actions off.
    history::Window h(false);
    h.LoadAll(history::Elements(2));
    QVERIFY(Activate(h.w));
    h.grid()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(h.grid(), Qt::Key_Down);
    QCOMPARE(h.w->SelectedRow(), 2);
    // Every dialog opened is counted.
    int dialogs = 0;
    h.f.inspectDialog = [&](QDialog*) { ++dialogs; };
    // Delete and both Enter keys are tried on the selected row.
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(h.grid(), key);
    QCOMPARE(dialogs, 0);
    QVERIFY(h.f.ActionRequests().empty());
    // With actions off the row has no button panel.
    QVERIFY(!h.child<QWidget>("pnlRowActions"));
    // Tab leaves the grid for the search box: there is nothing of the row to reach.
    QTest::keyClick(h.grid(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("EditSearch"));
}

void TestAccessibility::historyKeysLeaveABusyRowAlone() {
    history::Window h;
    h.LoadAll(history::Elements(2));
    QVERIFY(Activate(h.w));
    h.grid()->setFocus(Qt::TabFocusReason);
    QCOMPARE(h.w->SelectedRow(), 1);
    stItemRef item;
    // Fails when the selected row's key finds no item in the store.
    QVERIFY(h.store()->RefOfKey(static_cast<std::uint32_t>(h.w->SelectedKey()), item));
    // Marks the item busy, as if an action were already running on it.
    QVERIFY(h.store()->StartAction(item, busy::kRemovingOrUndoing));
    int dialogs = 0;
    h.f.inspectDialog = [&](QDialog*) { ++dialogs; };
    // Delete and Return on the busy row must neither ask nor send.
    QTest::keyClick(h.grid(), Qt::Key_Delete);
    QTest::keyClick(h.grid(), Qt::Key_Return);
    QCOMPARE(dialogs, 0);
    QVERIFY(h.f.ActionRequests().empty());
}

void TestAccessibility::escapeHidesTheHistory() {
    history::Window h;
    h.LoadAll(history::Elements(2));
    QVERIFY(Activate(h.w));
    // Escape is tried from the search box and from the grid.
    for (const char* from : {"EditSearch", "AdvStringGridSuspects"}) {
        // The window is shown again, since the previous pass hid it.
        h.w->show();
        QVERIFY(Activate(h.w));
        h.child<QWidget>(from)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Escape hides the window; the failure message names the control it was pressed on.
        QVERIFY2(!h.w->isVisible(), from);
    }
}

// Builds the application and runs every test slot in order of declaration.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
