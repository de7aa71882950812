// The action history as a screen reader meets it: a window with its title; a fill that never
// moves the reader's focus; rows that say when their action was undone; the row's buttons in
// the tree; an empty or failed history announced rather than read as a table; the focus kept in
// the window after an action.
#include "controls/zrunbutton.h"
#include "support/historyfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

using namespace history;

namespace {

const std::u16string kActions = u"class CMsgModBlaActions *";

struct Heard {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    QObject* object;
};

std::vector<Heard>& HeardEvents() {
    static std::vector<Heard> events;
    return events;
}

void Hear(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    HeardEvents().push_back({event->type(), iface ? iface->role() : QAccessible::NoRole,
                             iface ? iface->text(QAccessible::Name) : QString(), event->object()});
}

// Listens while it lives, as a screen reader would.
struct Listener {
    Listener() {
        HeardEvents().clear();
        QAccessible::installUpdateHandler(&Hear);
    }
    ~Listener() { QAccessible::installUpdateHandler(nullptr); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    static int FocusEventsOn(QObject* object) {
        return static_cast<int>(
            std::count_if(HeardEvents().begin(), HeardEvents().end(), [object](const Heard& h) {
                return h.type == QAccessible::Focus && h.object == object;
            }));
    }
    static QStringList Announced() {
        QStringList said;
        for (const Heard& h : HeardEvents())
            if (h.type == QAccessible::ObjectShow && h.role == QAccessible::Notification)
                said << h.name;
        return said;
    }
};

QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Whether the tree under iface reaches object.
bool Reaches(QAccessibleInterface* iface, QObject* object, int depth = 0) {
    if (!iface || depth > 12)
        return false;
    if (iface->object() == object)
        return true;
    for (int i = 0; i < iface->childCount(); ++i)
        if (Reaches(iface->child(i), object, depth + 1))
            return true;
    return false;
}

bool Activate(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

QString FocusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// Where the window's keys are: its own focus, which the question it asked gives back.
QString WindowFocusName(QWidget* window) {
    QWidget* focus = window->focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

} // namespace

class TestHistoryAccess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void windowIsAWindowWithItsTitle();
    void fillingNeverMovesTheReadersFocus();
    void undoneRowsSaySo();
    void actionsColumnHasAName();
    void rowButtonsAreInTheTree();
    void emptyHistoryIsAnnouncedNotATable_data();
    void emptyHistoryIsAnnouncedNotATable();
    void focusStaysInTheWindowAfterAnAction_data();
    void focusStaysInTheWindowAfterAnAction();
};

void TestHistoryAccess::initTestCase() {
    // As when a screen reader listens: only then do the controls tell what changes.
    QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(accessibility);
    accessibility->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TestHistoryAccess::windowIsAWindowWithItsTitle() {
    Window h;
    QAccessibleInterface* window = Accessible(h.w);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Historial de acciones"));
}

void TestHistoryAccess::fillingNeverMovesTheReadersFocus() {
    Window h;
    QVERIFY(Activate(h.w));
    h.search()->setFocus();
    Listener listener;
    h.LoadAll(Elements(30));
    // The first row is selected, but the keys are in the search box and so is the reader.
    QCOMPARE(h.w->SelectedRow(), 1);
    QCOMPARE(Listener::FocusEventsOn(h.grid()), 0);
    QCOMPARE(FocusName(), QStringLiteral("EditSearch"));
    // The user goes to the grid: now it is said.
    QTest::keyClick(h.search(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("AdvStringGridSuspects"));
    QVERIFY(Listener::FocusEventsOn(h.grid()) >= 1);
}

void TestHistoryAccess::undoneRowsSaySo() {
    Window h;
    h.LoadAll({Element(1), Element(2, 100, 0x80)});
    QAccessibleTableInterface* table = Accessible(h.grid())->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    const QString active = table->cellAt(0, 0)->text(QAccessible::Name);
    const QString undone = table->cellAt(1, 0)->text(QAccessible::Name);
    QVERIFY2(undone.endsWith(QStringLiteral(", acción deshecha")), qPrintable(undone));
    QVERIFY2(!active.contains(QStringLiteral("deshecha")), qPrintable(active));
    // What the cell shows stays the same.
    QCOMPARE(h.Text(0, 2), h.Text(0, 1));
}

void TestHistoryAccess::actionsColumnHasAName() {
    Window h;
    h.LoadAll(Elements(2));
    QAccessibleInterface* grid = Accessible(h.grid());
    QStringList headers;
    for (int i = 0; i < grid->childCount(); ++i)
        if (QAccessibleInterface* child = grid->child(i); child && child->role() == QAccessible::ColumnHeader)
            headers << child->text(QAccessible::Name);
    QCOMPARE(headers, (QStringList{QStringLiteral("Acción"), QStringLiteral("Ubicación"),
                                   QStringLiteral("Fecha/Hora"), QStringLiteral("Acciones")}));
}

void TestHistoryAccess::rowButtonsAreInTheTree() {
    Window h;
    h.LoadAll(Elements(3));
    h.ClickRow(2);
    auto* undo = h.child<TZRUNButton>("btnUndoAction");
    auto* remove = h.child<TZRUNButton>("btnRemoveAction");
    QVERIFY(undo && remove && undo->isVisible());
    QAccessibleInterface* window = Accessible(h.w);
    QVERIFY(Reaches(window, undo));
    QVERIFY(Reaches(window, remove));
    QCOMPARE(Accessible(undo)->text(QAccessible::Name), QStringLiteral("Deshacer acción"));
    QCOMPARE(Accessible(undo)->role(), QAccessible::Button);
}

void TestHistoryAccess::emptyHistoryIsAnnouncedNotATable_data() {
    QTest::addColumn<bool>("failed");
    QTest::newRow("nothing there") << false;
    QTest::newRow("the list could not be fetched") << true;
}

void TestHistoryAccess::emptyHistoryIsAnnouncedNotATable() {
    QFETCH(bool, failed);
    Window h;
    h.LoadAll(Elements(2));
    h.ClickRow(1);
    QVERIFY(Activate(h.w));
    Listener listener;
    if (failed) {
        // A fetch whose first page never came.
        h.f.controller().StartFetch(FetchStart::Always);
        h.f.Pump();
        h.f.controller().GiveUpFirstPage();
        h.f.Pump();
        h.store()->SetResetPending(true);
        h.LoadAll({});
    } else {
        h.LoadAll({});
    }
    const QString said =
        failed ? QStringLiteral(
                     "No se ha podido obtener el historial de acciones.\nPulsa F5 para volver a intentarlo.")
               : QStringLiteral("No hay acciones");
    QCOMPARE(h.child<QLabel>("lblEmptyText")->text(), said);
    QCOMPARE(Accessible(h.grid())->tableInterface()->rowCount(), 0);
    QVERIFY2(Listener::Announced().contains(said), qPrintable(Listener::Announced().join(QLatin1Char('|'))));
    QCOMPARE(Accessible(h.grid())->text(QAccessible::Description), said);
    // Tab goes from the search box to the grid and back: no button of a row that is not there.
    h.search()->setFocus();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(FocusName() == QLatin1String("EditSearch") ||
                     FocusName() == QLatin1String("AdvStringGridSuspects"),
                 qPrintable(FocusName()));
    }
}

void TestHistoryAccess::focusStaysInTheWindowAfterAnAction_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("after");
    // An undone row offers redo in the place of undo: the keys go to the button now there.
    QTest::newRow("undo") << "btnUndoAction" << 0 << "btnRedoAction";
    QTest::newRow("redo") << "btnRedoAction" << 0x80 << "btnUndoAction";
    QTest::newRow("remove") << "btnRemoveAction" << 0 << "btnRemoveAction";
}

void TestHistoryAccess::focusStaysInTheWindowAfterAnAction() {
    QFETCH(QString, button);
    QFETCH(int, flags);
    QFETCH(QString, after);
    Window h;
    h.LoadAll({Element(1, 100, static_cast<std::uint32_t>(flags)),
               Element(2, 100, static_cast<std::uint32_t>(flags))});
    QVERIFY(Activate(h.w));
    h.ClickRow(1);
    auto* pressed = h.child<TZRUNButton>(qPrintable(button));
    pressed->setFocus();
    QCOMPARE(FocusName(), button);
    QTest::keyClick(pressed, Qt::Key_Space);
    h.f.Pump();
    // While it waits, the keys stay in the window.
    QVERIFY2(h.w->focusWidget() && h.w->focusWidget()->isEnabled() && h.w->focusWidget()->isVisible(),
             qPrintable(WindowFocusName(h.w)));
    std::size_t sent = h.f.sender.Count();
    for (std::size_t i = 0; i < h.f.sender.Count(); ++i)
        if (h.f.sender.At(i).request.payloadName == kActions)
            sent = i;
    QVERIFY(sent < h.f.sender.Count());
    if (button != QLatin1String("btnRemoveAction")) {
        // The service did it: the store refilled with the new state, as the refetch brings it.
        auto elements = std::vector<ST_BLELEMENT>{Element(1, 100, static_cast<std::uint32_t>(flags ^ 0x80)),
                                                  Element(2, 100, static_cast<std::uint32_t>(flags))};
        QVERIFY(h.f.sender.Reply(sent, wire::StatusReply(0)));
        h.f.Pump();
        h.LoadAll(elements);
    } else {
        QVERIFY(h.f.sender.Reply(sent, wire::StatusReply(0)));
        h.f.Pump();
    }
    QVERIFY(h.grid()->isEnabled());
    QCOMPARE(WindowFocusName(h.w), after);
}

QTEST_MAIN(TestHistoryAccess)
#include "tst_historyaccess.moc"
