// The suspects window, driven headless through its registered messages and real clicks and
// keys, against a scripted service.
#include "comm/store/blaitemex.h"
#include "controls/htmlabel.h"
#include "controls/smoothimagelist.h"
#include "controls/zrunbutton.h"
#include "forms/historysuspectsform/historysuspectsform.h"
#include "forms/suspectsform/suspectsform.h"
#include "forms/tt1/tt1.h"
#include "module/suspects.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/system.h"
#include "support/controllerfixture.h"

#include <QApplication>
#include <QDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// Payload name that Service uses to tell item-action requests apart from list requests.
const std::u16string kActions = u"class CMsgModBlaActions *";

// Serves list pages from a fixed set of elements; item actions answer with actionResult.
struct Service {
    // Elements are served in order, pageSize at a time.
    std::vector<wire::Element> elements;
    int pageSize = 4;
    // Status returned to every action request while answerActions is true.
    std::int32_t actionResult = 0;
    // When false, action requests get no reply at all, so the window sees an unanswered request.
    bool answerActions = true;

    // Action requests get a status reply or none; any other request is a list request whose body
    // field 3 holds the start position. With 10 elements and pages of 4: position 0 gives 0–3 and
    // next 4, 4 gives 4–7 and next 8, 8 gives 8–9 and next -1, which is three list requests.
    std::optional<wire::Bytes> Answer(const wire::Request& r) const {
        if (r.payloadName == kActions)
            return answerActions ? std::optional<wire::Bytes>(wire::StatusReply(actionResult)) : std::nullopt;
        const std::int32_t position = r.BodyI32(3);
        // A negative position gets a bare status reply with no page.
        if (position < 0)
            return wire::StatusReply(0);
        // Both ends are clamped, so a position past the end yields an empty page instead of an
        // out-of-range slice.
        const auto begin = std::min<std::size_t>(static_cast<std::size_t>(position), elements.size());
        const auto end = std::min<std::size_t>(begin + static_cast<std::size_t>(pageSize), elements.size());
        const std::vector<wire::Element> page(elements.begin() + static_cast<long>(begin),
                                              elements.begin() + static_cast<long>(end));
        // Next is -1 once the page reaches the last element, and otherwise the position just after
        // the page.
        const std::int32_t next = end >= elements.size() ? -1 : static_cast<std::int32_t>(end);
        return wire::ListReply(0, 61, page, next);
    }
};

// A shown suspects window whose fixture sender is answered by Service.
struct Window {
    // service is declared before f, so it is built before the fixture and destroyed after it,
    // which the reply lambda reaching service through this relies on.
    explicit Window(std::vector<wire::Element> elements, bool withSender = true) : f(withSender) {
        service.elements = std::move(elements);
        // Inline delivery answers each request during the send itself; tests switch to Manual when
        // a request must stay pending.
        f.sender.delivery = ScriptedSender::Delivery::Inline;
        f.sender.reply = [this](const wire::Request& r) { return service.Answer(r); };
        f.parent.show();
        // Pumping after showing lets the first list fetch run before a test starts reading the
        // carousel.
        f.Pump();
    }
    // Looks up a child of the suspects window by object name; returns null when none matches.
    template <class T> T* child(const char* name) const {
        return f.window()->findChild<T*>(QString::fromLatin1(name));
    }
    TSmoothImageList* carousel() const { return child<TSmoothImageList>("lwSuspects2"); }
    THTMLabel* description() const { return child<THTMLabel>("lblInformation1"); }
    // Counts the list requests sent so far.
    int ListRequests() const { return static_cast<int>(f.ListRequests().size()); }
    std::vector<wire::Request> Actions() const { return f.ActionRequests(); }

    Service service;
    ControllerFixture f;
};

// Delivers a key event synchronously to one widget, with an optional native key code and repeat
// flag.
void SendKey(QWidget* target, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers,
             quint32 nativeKey = 0, bool autoRepeat = false) {
    QKeyEvent event(type, key, modifiers, 0, nativeKey, 0, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
}

// Left Ctrl + left Shift + D, pressed and released on a widget, with a repeat of the D.
void PressRemoveAllKeys(QWidget* target, quint32 control = 0xffe3) {
    SendKey(target, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, control);
    SendKey(target, QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, 0xffe1);
    SendKey(target, QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    // The auto-repeated D press must not start a second removal.
    SendKey(target, QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, 0, true);
    SendKey(target, QEvent::KeyRelease, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    SendKey(target, QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier, 0xffe1);
    SendKey(target, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, control);
}

// Returns false if the window has not become the active window within qWaitFor's default timeout.
bool Activate(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// Counts the events of one type that reach an object.
class EventCounter final : public QObject {
public:
    // The type is stored as an int so that registered custom message types can be counted as well.
    explicit EventCounter(int type) : m_type(type) {}
    int count = 0;

protected:
    // Returning false lets every event through; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == m_type ? 1 : 0;
        return false;
    }

private:
    int m_type;
};

} // namespace

class TestSuspectsForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layoutByName_data();
    void layoutByName();
    void fillsFromSeveralPagesAndDescribesTheFirst();
    void membershipRule_data();
    void membershipRule();
    void hiddenElementsDoNotHideTheirNeighbours();
    void emptyStateNamesTheProduct();
    void selectingTheDescribedItemAgainChangesNothing();
    void clickingAnItemDescribesIt();
    void removeSendsItsIdentifierAndTheItemLeaves();
    void removingTheOnlyItemShowsTheEmptyState();
    void twoQuickClicksSendOneRequest();
    void unblockAsksFirstWithNoOnTheLeft();
    void declinedUnblockSendsNothing();
    void quickUnblockReplyNeverShowsTheLayer();
    void slowUnblockReplyShowsTheLayer();
    void withoutWaitingLayerTheHourglassStays();
    void failuresOpenTheMessageWindow_data();
    void failuresOpenTheMessageWindow();
    void heldF5RefreshesOnce();
    void leftControlShiftDRemovesAllOnce_data();
    void leftControlShiftDRemovesAllOnce();
    void removeAllKeyBelongsToTheSuspectsWindow_data();
    void removeAllKeyBelongsToTheSuspectsWindow();
    void rightControlDoesNotRemoveAll();
    void altShortcutsAreSwallowedButAltF4();
    void navigationOnAnEmptyCarouselStartsNoTimer();
    void navigationScrollsAndRepeats();
    void actionsFollowTheConfiguration();
    void historyLinkBringsBackAMinimisedHistory_data();
    void historyLinkBringsBackAMinimisedHistory();
    void itemHintLeavesWithThePointer_data();
    void itemHintLeavesWithThePointer();
};

// Geometries are relative to each control's parent, so the carousel frame sits at (0, 0) inside
// the body panel, not inside the window.
void TestSuspectsForm::layoutByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("caption") << "pnlCaption" << QRect(0, 0, 520, 60);
    QTest::newRow("title") << "lblStatus" << QRect(24, 8, 493, 27);
    QTest::newRow("history link") << "lblShowHistorySuspects" << QRect(14, 42, 305, 17);
    QTest::newRow("body") << "Panel1" << QRect(0, 60, 520, 173);
    QTest::newRow("carousel frame") << "pnlListView" << QRect(0, 0, 520, 86);
    QTest::newRow("left arrow") << "ZRUNButtonNavLeft" << QRect(0, 0, 24, 84);
    QTest::newRow("right arrow") << "ZRUNButtonNavRight" << QRect(494, 0, 24, 84);
    QTest::newRow("empty state") << "pnlEmptyLw" << QRect(24, 25, 472, 41);
    QTest::newRow("description area") << "pnlInformation" << QRect(0, 89, 520, 89);
    QTest::newRow("unblock") << "btnUnBlock" << QRect(144, 1, 113, 19);
    QTest::newRow("remove") << "btnRemove" << QRect(263, 1, 113, 19);
}

// Each row builds a fresh two-item window and also checks the window's size and its Spanish
// captions.
void TestSuspectsForm::layoutByName() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    Window w(SampleElements(2));
    auto* control = w.f.window()->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(w.f.window()->size(), QSize(520, 233));
    QCOMPARE(w.child<QLabel>("lblStatus")->text(), QStringLiteral("Papelera de reciclaje"));
    QCOMPARE(w.child<TZRUNButton>("btnUnBlock")->Caption(), QStringLiteral("No bloquearlo"));
    QCOMPARE(w.child<TZRUNButton>("btnRemove")->Caption(), QStringLiteral("Eliminarlo"));
    QVERIFY(w.child<THTMLabel>("lblShowHistorySuspects")
                ->HTMLText()
                .contains(QStringLiteral("Restaurar archivos neutralizados...")));
}

void TestSuspectsForm::fillsFromSeveralPagesAndDescribesTheFirst() {
    Window w(SampleElements(10));
    // Ten elements at four per page need the three list requests counted next.
    QTRY_COMPARE(w.carousel()->property("count").toInt(), 10);
    QCOMPARE(w.ListRequests(), 3);
    QVERIFY(w.child<QWidget>("pnlInformation")->isVisible());
    QVERIFY(!w.child<QWidget>("pnlEmptyLw")->isVisible());
    // The first element, key 1, is selected and described, and its link carries href 1001.
    QCOMPARE(w.f.window()->SelectedKey(), 1);
    QCOMPARE(w.carousel()->property("selectedIndex").toInt(), 0);
    QVERIFY(w.description()->HTMLText().contains(QStringLiteral("¿Por qué lo hemos bloqueado?")));
    QVERIFY(w.description()->HTMLText().contains(QStringLiteral("href=\"1001\"")));
}

// Element 1 of three receives the row's category and flags; shown decides whether the carousel
// ends with 3 items or 2.
void TestSuspectsForm::membershipRule_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("shown");
    QTest::newRow("blocked item") << 100 << 0 << true;
    QTest::newRow("undone action never shown") << 100 << 0x80 << false;
    QTest::newRow("undone in a plain category") << 1 << 0x80 << false;
    QTest::newRow("deleted in category 100") << 100 << 0x04 << false;
    QTest::newRow("deleted in category 20") << 20 << 0x04 << false;
    QTest::newRow("deleted in category with bit 0x40") << 0x40 << 0x04 << false;
    QTest::newRow("deleted in a plain category shown") << 1 << 0x04 << true;
    QTest::newRow("category 20 not deleted") << 20 << 0 << true;
    QTest::newRow("hidden element never stored") << 100 << 0x400 << false;
}

void TestSuspectsForm::membershipRule() {
    QFETCH(int, category);
    QFETCH(int, flags);
    QFETCH(bool, shown);
    auto elements = SampleElements(3);
    elements[1].category = static_cast<std::uint32_t>(category);
    elements[1].flags = static_cast<std::uint32_t>(flags);
    Window w(elements);
    // Waits until the controller has read the last page (next position -1), then pumps so the
    // store's changes reach the carousel before counting.
    QTRY_VERIFY(w.f.controller().NextPosition() == -1);
    w.f.Pump();
    QCOMPARE(w.carousel()->Count(), shown ? 3 : 2);
}

void TestSuspectsForm::hiddenElementsDoNotHideTheirNeighbours() {
    // Pages of four: the service's positions run ahead of the store's once one is hidden.
    auto elements = SampleElements(10);
    // The two hidden elements fall in different pages of four, so the following page requests
    // start at positions beyond what the store holds.
    elements[1].flags = 0x400;
    elements[6].flags = 0x400;
    Window w(elements);
    QTRY_COMPARE(w.carousel()->Count(), 8);
    // Hidden elements never enter the store, which holds the same 8 as the carousel.
    QCOMPARE(w.f.controller().ItemStore()->Count(), std::size_t(8));
}

void TestSuspectsForm::emptyStateNamesTheProduct() {
    // No elements: the empty state shows with the product's name, while navigation, description
    // and carousel are hidden and nothing is selected (-1).
    Window w({});
    QTRY_VERIFY(w.child<QWidget>("pnlEmptyLw")->isVisible());
    QCOMPARE(
        w.child<QLabel>("lblEmptyLw")->text(),
        QStringLiteral("Si alguna vez ZRUN Antimalware neutraliza un programa que deseas utilizar puedes "
                       "recuperarlo desde aquí"));
    QVERIFY(!w.child<QWidget>("ZRUNButtonNavLeft")->isVisible());
    QVERIFY(!w.child<QWidget>("ZRUNButtonNavRight")->isVisible());
    QVERIFY(!w.child<QWidget>("pnlInformation")->isVisible());
    QVERIFY(!w.carousel()->isVisible());
    QCOMPARE(w.f.window()->SelectedKey(), -1);
}

// The marker text and the disabled remove button would both be overwritten if selecting the
// already described item were handled again.
void TestSuspectsForm::selectingTheDescribedItemAgainChangesNothing() {
    Window w(SampleElements(3));
    QTRY_COMPARE(w.carousel()->Count(), 3);
    w.description()->SetHTMLText(QStringLiteral("marker"));
    w.child<TZRUNButton>("btnRemove")->setEnabled(false);
    w.f.window()->lwSuspects2ItemSelect(0);
    QCOMPARE(w.description()->HTMLText(), QStringLiteral("marker"));
    QVERIFY(!w.child<TZRUNButton>("btnRemove")->isEnabled());
}

void TestSuspectsForm::clickingAnItemDescribesIt() {
    Window w(SampleElements(3));
    QTRY_COMPARE(w.carousel()->Count(), 3);
    // Clicking the centre of item index 2 selects key 3 and describes it with href 1003.
    QTest::mouseClick(w.carousel(), Qt::LeftButton, {}, w.carousel()->ItemRect(2).center());
    QCOMPARE(w.f.window()->SelectedKey(), 3);
    QCOMPARE(w.carousel()->SelectedIndex(), 2);
    QVERIFY(w.description()->HTMLText().contains(QStringLiteral("href=\"1003\"")));
    // A click beside the items brings the highlight back to the described item.
    w.carousel()->SetSelectedIndex(0);
    // The click lands near the carousel's top right corner, outside every item.
    QTest::mouseClick(w.carousel(), Qt::LeftButton, {}, QPoint(w.carousel()->width() - 2, 2));
    QCOMPARE(w.carousel()->SelectedIndex(), 2);
    QCOMPARE(w.f.window()->SelectedKey(), 3);
}

// Selects the second item (key 2) and removes it: one action request with code 4 in body field 1
// and the item's identifier from byte 8 of the body.
void TestSuspectsForm::removeSendsItsIdentifierAndTheItemLeaves() {
    Window w(SampleElements(3));
    QTRY_COMPARE(w.carousel()->Count(), 3);
    QTest::mouseClick(w.carousel(), Qt::LeftButton, {}, w.carousel()->ItemRect(1).center());
    QCOMPARE(w.f.window()->SelectedKey(), 2);
    QTest::mouseClick(w.child<TZRUNButton>("btnRemove"), Qt::LeftButton);
    const auto actions = w.Actions();
    QCOMPARE(actions.size(), std::size_t(1));
    QCOMPARE(actions[0].BodyI32(1), 4);
    const auto id = wire::IdOf(2);
    QVERIFY(std::equal(id.begin(), id.end(), actions[0].body.begin() + 8));
    // Pumping delivers the reply; the item leaves and no error is reported (reports stays 0).
    w.f.Pump();
    QCOMPARE(w.carousel()->Count(), 2);
    // The description moves to the first item.
    QCOMPARE(w.f.window()->SelectedKey(), 1);
    QCOMPARE(w.carousel()->SelectedIndex(), 0);
    QCOMPARE(w.f.reports, 0);
}

// The only item is already described, so remove is clicked without selecting it first.
void TestSuspectsForm::removingTheOnlyItemShowsTheEmptyState() {
    Window w(SampleElements(1));
    QTRY_COMPARE(w.carousel()->Count(), 1);
    QTest::mouseClick(w.child<TZRUNButton>("btnRemove"), Qt::LeftButton);
    w.f.Pump();
    QCOMPARE(w.carousel()->Count(), 0);
    QVERIFY(w.child<QWidget>("pnlEmptyLw")->isVisible());
    QCOMPARE(w.f.window()->SelectedKey(), -1);
}

// Manual delivery keeps the first request pending, so the second click must send nothing.
void TestSuspectsForm::twoQuickClicksSendOneRequest() {
    Window w(SampleElements(3));
    QTRY_COMPARE(w.carousel()->Count(), 3);
    w.f.sender.delivery = ScriptedSender::Delivery::Manual;
    auto* remove = w.child<TZRUNButton>("btnRemove");
    QTest::mouseClick(remove, Qt::LeftButton);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(w.Actions().size(), std::size_t(1));
}

void TestSuspectsForm::unblockAsksFirstWithNoOnTheLeft() {
    Window w(SampleElements(2));
    QTRY_COMPARE(w.carousel()->Count(), 2);
    // The request stays pending so the busy state can be checked before the reply.
    w.f.sender.delivery = ScriptedSender::Delivery::Manual;
    bool checked = false;
    // Runs on the confirmation dialog while it is open: Sí and No captions, No to the left of Sí,
    // the title, and a first line naming item1.exe.
    w.f.inspectDialog = [&](QDialog* dialog) {
        auto* accept = dialog->findChild<TZRUNButton*>(QStringLiteral("BAceptar"));
        auto* cancel = dialog->findChild<TZRUNButton*>(QStringLiteral("BCancelar"));
        QVERIFY(accept && cancel);
        QCOMPARE(cancel->Caption(), QStringLiteral("No"));
        QCOMPARE(accept->Caption(), QStringLiteral("Sí, deseo continuar"));
        QVERIFY(cancel->x() < accept->x());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("No bloquear elemento"));
        QVERIFY(w.f.lastDialogFirstLine.contains(QStringLiteral("Vas a desbloquear el elemento:")));
        QVERIFY(w.f.lastDialogFirstLine.contains(QStringLiteral("item1.exe")));
        checked = true;
    };
    QTest::mouseClick(w.child<TZRUNButton>("btnUnBlock"), Qt::LeftButton);
    // Proves the dialog hook actually ran.
    QVERIFY(checked);
    QCOMPARE(w.f.lastDialogName, QStringLiteral("SuspectsActionForm"));
    // While the request is pending both buttons are disabled and the cursor is the hourglass;
    // unblock sends code 6.
    QVERIFY(!w.child<TZRUNButton>("btnUnBlock")->isEnabled());
    QVERIFY(!w.child<TZRUNButton>("btnRemove")->isEnabled());
    const auto actions = w.Actions();
    QCOMPARE(actions.size(), std::size_t(1));
    QCOMPARE(actions[0].BodyI32(1), 6);
    QCOMPARE(platform::ScreenCursor(), platform::kCursorHourglass);
    // The second click finds the item busy.
    w.f.window()->btnUnBlockClick();
    QCOMPARE(w.Actions().size(), std::size_t(1));
    // Answers the last sent request; the cursor returns to default once the reply is handled.
    QVERIFY(w.f.sender.Reply(w.f.sender.Count() - 1, wire::StatusReply(0)));
    w.f.Pump();
    QCOMPARE(platform::ScreenCursor(), platform::kCursorDefault);
}

void TestSuspectsForm::declinedUnblockSendsNothing() {
    Window w(SampleElements(2));
    QTRY_COMPARE(w.carousel()->Count(), 2);
    // The fixture's modal answer 2 declines the confirmation: nothing is sent, the button stays
    // enabled and the cursor stays default.
    w.f.modalAnswer = 2;
    QTest::mouseClick(w.child<TZRUNButton>("btnUnBlock"), Qt::LeftButton);
    QCOMPARE(w.Actions().size(), std::size_t(0));
    QVERIFY(w.child<TZRUNButton>("btnUnBlock")->isEnabled());
    QCOMPARE(platform::ScreenCursor(), platform::kCursorDefault);
}

void TestSuspectsForm::quickUnblockReplyNeverShowsTheLayer() {
    Window w(SampleElements(2));
    QTRY_COMPARE(w.carousel()->Count(), 2);
    // The reply comes at once: the layer must never show.
    QTest::mouseClick(w.child<TZRUNButton>("btnUnBlock"), Qt::LeftButton);
    // Inline delivery answered during the click; pumping lets the reply's handling finish before
    // the checks.
    w.f.Pump();
    auto* layer = w.child<QWidget>("pnlWaitingUnblock");
    // The reply stopped the timer that would have shown it.
    QVERIFY(!w.child<platform::TTimer>("TimerUnblock")->isActive());
    QVERIFY(!layer->isVisible());
    QCOMPARE(platform::ScreenCursor(), platform::kCursorDefault);
}

void TestSuspectsForm::slowUnblockReplyShowsTheLayer() {
    Window w(SampleElements(2));
    QTRY_COMPARE(w.carousel()->Count(), 2);
    // With the reply held back, the layer is hidden right after the click and shows once
    // TimerUnblock fires, within the 5 s allowed.
    w.f.sender.delivery = ScriptedSender::Delivery::Manual;
    QTest::mouseClick(w.child<TZRUNButton>("btnUnBlock"), Qt::LeftButton);
    auto* layer = w.child<QWidget>("pnlWaitingUnblock");
    QVERIFY(!layer->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(layer->isVisible(), 5000);
    // The layer covers the whole window and the cursor is default while it shows.
    QCOMPARE(layer->geometry(), w.f.window()->rect());
    QCOMPARE(platform::ScreenCursor(), platform::kCursorDefault);
    auto* picture = w.child<QWidget>("ImageUndo");
    auto* label = w.child<QLabel>("lblUndoAction");
    QCOMPARE(label->text(), QStringLiteral("Desbloqueando elemento..."));
    // The label sits 5 px below the picture, and the picture is centred across the layer's width.
    QCOMPARE(label->y(), picture->y() + picture->height() + 5);
    QCOMPARE(picture->x(), layer->width() / 2 - picture->width() / 2);
    QVERIFY(w.f.sender.Reply(w.f.sender.Count() - 1, wire::StatusReply(0)));
    w.f.Pump();
    QVERIFY(!layer->isVisible());
}

void TestSuspectsForm::withoutWaitingLayerTheHourglassStays() {
    Window w(SampleElements(2));
    // showWaitingLayer is cleared before the list arrives, so the window sees it off when unblock
    // is clicked.
    w.f.hostState.showWaitingLayer = 0;
    QTRY_COMPARE(w.carousel()->Count(), 2);
    w.f.sender.delivery = ScriptedSender::Delivery::Manual;
    QTest::mouseClick(w.child<TZRUNButton>("btnUnBlock"), Qt::LeftButton);
    // The timer's turn, taken at once rather than waited for.
    auto* timer = w.child<platform::TTimer>("TimerUnblock");
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    // The timer's slot is called directly instead of waiting its 1000 ms; it stops the timer,
    // keeps the layer hidden and leaves the hourglass until the reply.
    w.f.window()->TimerUnblockTimer();
    QVERIFY(!timer->isActive());
    QVERIFY(!w.child<QWidget>("pnlWaitingUnblock")->isVisible());
    QCOMPARE(platform::ScreenCursor(), platform::kCursorHourglass);
    QVERIFY(w.f.sender.Reply(w.f.sender.Count() - 1, wire::StatusReply(0)));
    w.f.Pump();
    QCOMPARE(platform::ScreenCursor(), platform::kCursorDefault);
}

// Remove and unblock, each answered with error status -3 or left unanswered; each case has its own
// reported code, 5 to 8.
void TestSuspectsForm::failuresOpenTheMessageWindow_data() {
    QTest::addColumn<bool>("unblock");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("code");
    QTest::newRow("remove answered with an error") << false << -3 << true << 5;
    QTest::newRow("remove without reply") << false << 0 << false << 6;
    QTest::newRow("unblock answered with an error") << true << -3 << true << 7;
    QTest::newRow("unblock without reply") << true << 0 << false << 8;
}

void TestSuspectsForm::failuresOpenTheMessageWindow() {
    QFETCH(bool, unblock);
    QFETCH(int, result);
    QFETCH(bool, answered);
    QFETCH(int, code);
    Window w(SampleElements(2));
    QTRY_COMPARE(w.carousel()->Count(), 2);
    // Changed after the list has loaded, so only action requests are affected.
    w.service.actionResult = result;
    w.service.answerActions = answered;
    QTest::mouseClick(w.child<TZRUNButton>(unblock ? "btnUnBlock" : "btnRemove"), Qt::LeftButton);
    w.f.Pump();
    QTRY_COMPARE(w.f.reports, 1);
    QCOMPARE(w.f.lastDialogName, QStringLiteral("FormMessage"));
    QCOMPARE(w.f.lastReportedCode, static_cast<std::uint32_t>(code));
    // The message window's first line shows the same code, for example "Código 7".
    QVERIFY(w.f.lastDialogFirstLine.contains(QStringLiteral("Código %1").arg(code)));
    // The failed action leaves both items in place.
    QTRY_COMPARE(w.carousel()->Count(), 2);
}

void TestSuspectsForm::heldF5RefreshesOnce() {
    Window w(SampleElements(2));
    QTRY_COMPARE(w.carousel()->Count(), 2);
    const int before = w.ListRequests();
    // Refreshes are counted as posted: the fetch's own guard would hide a repeat in requests.
    EventCounter refreshes(static_cast<int>(w.f.window()->UpdateMessage()));
    w.f.window()->installEventFilter(&refreshes);
    // One press, four auto-repeats and a release must post exactly one refresh and send one more
    // list request.
    SendKey(w.f.window(), QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    for (int i = 0; i < 4; ++i)
        SendKey(w.f.window(), QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, 0, true);
    SendKey(w.f.window(), QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
    w.f.Pump();
    QCOMPARE(refreshes.count, 1);
    QCOMPARE(w.ListRequests(), before + 1);
    QTRY_COMPARE(w.carousel()->Count(), 2);
}

void TestSuspectsForm::leftControlShiftDRemovesAllOnce_data() {
    QTest::addColumn<bool>("actionsEnabled");
    QTest::newRow("actions on") << true;
    QTest::newRow("actions off") << false;
}

void TestSuspectsForm::leftControlShiftDRemovesAllOnce() {
    QFETCH(bool, actionsEnabled);
    Window w(SampleElements(3));
    // With actions off the fixture builds its window again from the changed configuration, then
    // shows it and pumps.
    if (!actionsEnabled) {
        // The host turned the actions off: the hidden key must not remove anything either.
        w.f.configuration.actionsEnabled = 0;
        QVERIFY(w.f.CreateWindow());
        w.f.window()->show();
        w.f.Pump();
    }
    QTRY_COMPARE(w.carousel()->Count(), 3);
    // The remove-all key is tried with the host window active, as a user would type it.
    QVERIFY(Activate(&w.f.parent));
    w.f.sender.delivery = ScriptedSender::Delivery::Manual;
    PressRemoveAllKeys(w.carousel());
    const auto actions = w.Actions();
    if (!actionsEnabled) {
        QCOMPARE(actions.size(), std::size_t(0));
        QCOMPARE(w.carousel()->Count(), 3);
        return;
    }
    QCOMPARE(actions.size(), std::size_t(1));
    // Remove-all sends code 7, and the view empties without waiting for the reply.
    QCOMPARE(actions[0].BodyI32(1), 7);
    // The view empties at once and shows the empty state.
    QCOMPARE(w.carousel()->Count(), 0);
    QVERIFY(w.child<QWidget>("pnlEmptyLw")->isVisible());
}

void TestSuspectsForm::removeAllKeyBelongsToTheSuspectsWindow_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("removes");
    QTest::newRow("the suspects window, on its carousel") << "carousel" << true;
    QTest::newRow("the suspects window, on a button") << "button" << true;
    QTest::newRow("typed in the history's search box") << "history search" << false;
    QTest::newRow("in the history's grid") << "history grid" << false;
    QTest::newRow("in a text field of the host's window") << "host field" << false;
    QTest::newRow("another window of the host is active") << "other window" << false;
}

// Typed anywhere but in the suspects window itself, the keys are the other window's (or text).
void TestSuspectsForm::removeAllKeyBelongsToTheSuspectsWindow() {
    QFETCH(QString, where);
    QFETCH(bool, removes);
    Window w(SampleElements(3));
    QTRY_COMPARE(w.carousel()->Count(), 3);
    // A text field of the host window, placed below the suspects window, which is 233 px high.
    auto* field = new QLineEdit(&w.f.parent);
    field->setObjectName(QStringLiteral("hostField"));
    field->move(0, 240);
    field->show();
    // A separate top-level window; it outlives the key sends in this test.
    QWidget other;
    QWidget* target = nullptr;
    if (where.startsWith(QLatin1String("history"))) {
        // Opens the history window through the link's handler.
        w.f.window()->lblShowHistorySuspectsAnchorClick(QStringLiteral("#"));
        QWidget* history = w.f.controller().HistoryWindow();
        QVERIFY(history && history->isVisible());
        // A window of the host's window counts as active with it: wait for the history itself.
        history->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), history);
        target = history->findChild<QWidget*>(where == QLatin1String("history search")
                                                  ? QStringLiteral("EditSearch")
                                                  : QStringLiteral("AdvStringGridSuspects"));
    } else if (where == QLatin1String("other window")) {
        other.show();
        QVERIFY(Activate(&other));
        target = &other;
    } else {
        QVERIFY(Activate(&w.f.parent));
        target = where == QLatin1String("carousel") ? static_cast<QWidget*>(w.carousel())
                 : where == QLatin1String("button") ? w.child<QWidget>("btnRemove")
                                                    : static_cast<QWidget*>(field);
    }
    QVERIFY(target);
    // Focus goes to the target before the keys, matching where a user would be typing.
    target->setFocus(Qt::OtherFocusReason);
    w.f.sender.delivery = ScriptedSender::Delivery::Manual;
    PressRemoveAllKeys(target);
    // Only the two targets inside the suspects window send one action and empty the carousel.
    QCOMPARE(w.Actions().size(), std::size_t(removes ? 1 : 0));
    QCOMPARE(w.carousel()->Count(), removes ? 0 : 3);
}

void TestSuspectsForm::rightControlDoesNotRemoveAll() {
    Window w(SampleElements(3));
    QTRY_COMPARE(w.carousel()->Count(), 3);
    QVERIFY(Activate(&w.f.parent));
    // The same key sequence with a different native code for Control sends nothing and keeps the
    // three items.
    PressRemoveAllKeys(w.carousel(), 0xffe4);
    QCOMPARE(w.Actions().size(), std::size_t(0));
    QCOMPARE(w.carousel()->Count(), 3);
}

// Each event starts ignored, so isAccepted() afterwards means the window took it.
void TestSuspectsForm::altShortcutsAreSwallowedButAltF4() {
    Window w(SampleElements(1));
    QKeyEvent altX(QEvent::ShortcutOverride, Qt::Key_X, Qt::AltModifier);
    altX.ignore();
    QApplication::sendEvent(w.f.window(), &altX);
    // Alt shortcuts and the Alt key itself are taken by the window.
    QVERIFY(altX.isAccepted());
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    alt.ignore();
    QApplication::sendEvent(w.f.window(), &alt);
    QVERIFY(alt.isAccepted());
    QKeyEvent altF4(QEvent::ShortcutOverride, Qt::Key_F4, Qt::AltModifier);
    altF4.ignore();
    QApplication::sendEvent(w.f.window(), &altF4);
    // Alt+F4 is let through so the window can still be closed, as is X without Alt.
    QVERIFY(!altF4.isAccepted());
    QKeyEvent plain(QEvent::ShortcutOverride, Qt::Key_X, Qt::NoModifier);
    plain.ignore();
    QApplication::sendEvent(w.f.window(), &plain);
    QVERIFY(!plain.isAccepted());
}

void TestSuspectsForm::navigationOnAnEmptyCarouselStartsNoTimer() {
    Window w({});
    QTRY_VERIFY(w.child<QWidget>("pnlEmptyLw")->isVisible());
    auto* timer = w.f.window()->findChild<platform::TTimer*>(QStringLiteral("TimerScrolling"));
    QVERIFY(timer);
    // The navigation handlers are called directly, since the buttons are hidden in the empty
    // state; neither may start the scrolling timer.
    w.f.window()->ZRUNButtonNavLeftMouseDown();
    QVERIFY(!timer->isActive());
    w.f.window()->ZRUNButtonNavRightMouseDown();
    QVERIFY(!timer->isActive());
}

void TestSuspectsForm::navigationScrollsAndRepeats() {
    Window w(SampleElements(20));
    QTRY_COMPARE(w.carousel()->Count(), 20);
    auto* timer = w.f.window()->findChild<platform::TTimer*>(QStringLiteral("TimerScrolling"));
    auto* right = w.child<TZRUNButton>("ZRUNButtonNavRight");
    // Pressing moves one step at once and starts a 200 ms repeat timer; the poll waits for a
    // further step, and releasing stops the timer.
    QTest::mousePress(right, Qt::LeftButton);
    QCOMPARE(w.carousel()->TopIndex(), 1); // one step at once
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 200);
    QTRY_VERIFY(w.carousel()->TopIndex() >= 2); // then every 200 ms
    QTest::mouseRelease(right, Qt::LeftButton);
    QVERIFY(!timer->isActive());
}

void TestSuspectsForm::actionsFollowTheConfiguration() {
    // A fixture without Window, created with actions turned off: both action buttons start
    // disabled.
    ControllerFixture f;
    f.configuration.actionsEnabled = 0;
    QVERIFY(f.CreateWindow());
    auto* unblock = f.window()->findChild<TZRUNButton*>(QStringLiteral("btnUnBlock"));
    QVERIFY(!unblock->isEnabled());
    QVERIFY(!f.window()->findChild<TZRUNButton*>(QStringLiteral("btnRemove"))->isEnabled());
}

void TestSuspectsForm::historyLinkBringsBackAMinimisedHistory_data() {
    QTest::addColumn<bool>("maximised");
    QTest::newRow("a normal window") << false;
    QTest::newRow("a window maximised before") << true;
}

// A minimised window counts as visible; the link must bring it back, in front, as it was.
void TestSuspectsForm::historyLinkBringsBackAMinimisedHistory() {
    QFETCH(bool, maximised);
    Window w(SampleElements(2));
    QTRY_COMPARE(w.carousel()->Count(), 2);
    auto* link = w.child<THTMLabel>("lblShowHistorySuspects");
    Q_EMIT link->AnchorClick(QStringLiteral("#"));
    QWidget* history = w.f.controller().HistoryWindow();
    QVERIFY(history && history->isVisible());
    if (maximised) {
        // The visible restore button confirms the history window is maximised before it is
        // minimised.
        QTest::mouseClick(history->findChild<QWidget*>(QStringLiteral("btnMaximize")), Qt::LeftButton);
        QVERIFY(history->findChild<QWidget*>(QStringLiteral("btnRestore"))->isVisibleTo(history));
    }
    // Geometry is recorded before minimising so the second link click can be checked to restore it
    // exactly.
    const QRect before = history->geometry();
    QTest::mouseClick(history->findChild<QWidget*>(QStringLiteral("btnMinimize")), Qt::LeftButton);
    QVERIFY(history->isMinimized());
    QVERIFY(history->isVisible());
    Q_EMIT link->AnchorClick(QStringLiteral("#"));
    QVERIFY(!history->isMinimized());
    QVERIFY(history->isVisible());
    QTRY_COMPARE(history->geometry(), before);
    QTRY_COMPARE(QApplication::activeWindow(), history);
}

void TestSuspectsForm::itemHintLeavesWithThePointer_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<int>("from"); // where on the item, a place of the row's own
    QTest::newRow("up to the history link") << "link" << false << 0;
    QTest::newRow("on to the next item") << "next item" << false << 2;
    QTest::newRow("off the items, within the row") << "row" << false << 4;
    QTest::newRow("within its own item") << "own item" << true << 6;
}

// Moving from the second item up to the history link, the click must reach the link: the hint
// lets clicks through and leaves as soon as the pointer leaves its item.
void TestSuspectsForm::itemHintLeavesWithThePointer() {
    QFETCH(QString, to);
    QFETCH(bool, stays);
    QFETCH(int, from);
    Window w(SampleElements(5));
    QTRY_COMPARE(w.carousel()->Count(), 5);
    // Pointer moves go to the host's native window, so every point is mapped into the host
    // window's coordinates.
    QWindow* window = w.f.parent.windowHandle();
    auto pointAt = [&](QWidget* widget, QPoint at) {
        QTest::mouseMove(window, widget->mapTo(&w.f.parent, at));
    };
    // Each row from a point of its own: the same request at the same place is not served twice.
    const QPoint row(from, 0);
    const QRect item = w.carousel()->ItemRect(1);
    // Starting at the host window's corner makes the move onto the item a real entry.
    pointAt(&w.f.parent, QPoint(1, 1));
    pointAt(w.carousel(), item.center() + row);
    // Asks the carousel for a tooltip at the same point the pointer rests on, with its global
    // position.
    QHelpEvent request(QEvent::ToolTip, item.center() + row, w.carousel()->mapToGlobal(item.center() + row));
    QApplication::sendEvent(w.carousel(), &request);
    // Returns the first visible hint window among the top-level widgets, or null.
    auto shownHint = []() -> TfrmTT1* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* hint = qobject_cast<TfrmTT1*>(top); hint && hint->isVisible())
                return hint;
        return nullptr;
    };
    TfrmTT1* hint = shownHint();
    QVERIFY(hint);
    QVERIFY(hint->findChild<THTMLabel*>(QStringLiteral("lblMsg"))
                ->HTMLText()
                .contains(QStringLiteral("item2.exe")));
    // A click on it goes to what lies under it.
    QVERIFY(hint->TakesNoInput());
    auto* link = w.child<THTMLabel>("lblShowHistorySuspects");
    // Moves to the history link, the centre of the next item, 2 px right of the item within the
    // row, or 5 px further within the same item.
    if (to == QLatin1String("link"))
        pointAt(link, QPoint(40, link->height() / 2));
    else if (to == QLatin1String("next item"))
        pointAt(w.carousel(), w.carousel()->ItemRect(2).center());
    else if (to == QLatin1String("row"))
        pointAt(w.carousel(), QPoint(item.right() + 2, 2));
    else
        pointAt(w.carousel(), item.center() + row + QPoint(5, 5));
    // The hint must remain only while the pointer stays inside its own item.
    QCOMPARE(shownHint() != nullptr, stays);
    if (to != QLatin1String("link"))
        return;
    // The click where the hint was must reach the link and open the history window.
    QTest::mouseClick(window, Qt::LeftButton, {}, link->mapTo(&w.f.parent, QPoint(40, link->height() / 2)));
    QVERIFY(w.f.controller().HistoryWindow());
    QVERIFY(w.f.controller().HistoryWindow()->isVisible());
}

QTEST_MAIN(TestSuspectsForm)
#include "tst_suspectsform.moc"
