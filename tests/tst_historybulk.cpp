// Several history rows at once: the grid's multiple selection (Ctrl, Shift, Ctrl+A) and the runs
// of undo, redo and removal on the selected rows, with one question, a few requests out at a
// time, progress, and one report of what failed; a close or a refresh in the middle sends no
// more. Driven through real clicks and keys, the scripted sender and a service of its own.
#include "controls/announcer.h"
#include "controls/zrunbutton.h"
#include "support/historyconsole.h"
#include "support/historyfixture.h"

#include <QDialog>
#include <QLabel>
#include <map>

using namespace history;

namespace {

constexpr std::int32_t kUndo = 6;
constexpr std::int32_t kRedo = 8;
constexpr std::int32_t kRemove = 4;

// A click with modifiers on a data row.
void Click(TAdvStringGrid* grid, int row, Qt::KeyboardModifiers modifiers = {}) {
    const QRect cell = grid->visualRect(grid->model()->index(row - 1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
}

// Steps of a selection, written short: c3 a click on row 3, C3 with Ctrl, S3 with Shift, X3 with
// Ctrl+Shift, D and U Shift+Down and Shift+Up, A Ctrl+A, d a plain Down.
void Run(TAdvStringGrid* grid, const QString& steps) {
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar kind = step.at(0);
        const int row = step.mid(1).toInt();
        if (kind == QLatin1Char('c'))
            Click(grid, row);
        else if (kind == QLatin1Char('C'))
            Click(grid, row, Qt::ControlModifier);
        else if (kind == QLatin1Char('S'))
            Click(grid, row, Qt::ShiftModifier);
        else if (kind == QLatin1Char('X'))
            Click(grid, row, Qt::ControlModifier | Qt::ShiftModifier);
        else if (kind == QLatin1Char('D'))
            QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        else if (kind == QLatin1Char('U'))
            QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
        else if (kind == QLatin1Char('A'))
            QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        else if (kind == QLatin1Char('d'))
            QTest::keyClick(grid, Qt::Key_Down);
    }
}

QList<int> Rows(int first, int last) {
    QList<int> rows;
    for (int r = first; r <= last; ++r)
        rows << r;
    return rows;
}

// The console over a service that carries out what it is asked when it answers: the action
// requests open now get their answers, each applied to the service's list when it succeeds.
struct BulkConsole : Console {
    BulkConsole(int entries, std::uint32_t flags = 0) {
        for (int n = 1; n <= entries; ++n)
            service.elements.push_back(WireEntry(n, flags));
        AnswerLists();
        OpenHistory();
        AnswerLists();
        FillToEnd();
        grid()->setFocus();
    }
    // Answers the open action requests; result gives each item's answer by its number.
    std::size_t AnswerActions(const std::function<std::int32_t(int n)>& result = {},
                              std::size_t most = 1000) {
        std::size_t answered = 0;
        for (const std::size_t i : OpenActions()) {
            if (answered == most)
                break;
            const wire::Request r = f.sender.At(i).request;
            const int n = r.body[8] | (r.body[9] << 8);
            const std::int32_t code = result ? result(n) : 0;
            if (code == 0) {
                if (r.BodyI32(1) == kUndo)
                    service.Find(Id(n))->flags |= 0x80;
                else if (r.BodyI32(1) == kRedo)
                    service.Find(Id(n))->flags &= ~0x80u;
                else if (r.BodyI32(1) == kRemove)
                    service.Drop(Id(n));
            }
            f.sender.Reply(i, wire::StatusReply(code));
            ++answered;
        }
        f.Pump();
        return answered;
    }
    // The numbers of the items the action requests sent so far name, in order.
    QList<int> Sent(std::int32_t code) const {
        QList<int> numbers;
        for (const wire::Request& r : f.ActionRequests())
            if (r.BodyI32(1) == code)
                numbers << (r.body[8] | (r.body[9] << 8));
        return numbers;
    }
    QString Progress() { return child<QLabel>("lblAction")->text(); }
    std::size_t ListRequests() const { return f.ListRequests().size(); }
    std::uint32_t FlagsOf(int n) { return service.Find(Id(n))->flags; }
    TZRUNButton* button(const char* name) { return child<TZRUNButton>(name); }
    // Records each question's texts, and answers it as modalAnswer says.
    QStringList questions;
    void RecordQuestions() {
        f.inspectDialog = [this](QDialog* d) {
            QString text = d->findChild<QLabel*>(QStringLiteral("lblCaption"))->text();
            for (const char* name : {"LMessage1", "LMessage2"})
                if (auto* line = d->findChild<QWidget*>(QString::fromLatin1(name)))
                    text += QStringLiteral(" | ") + line->property("HTMLText").toString();
            questions << text;
        };
    }
};

} // namespace

class TestHistoryBulk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void selection_data();
    void selection();
    void selectionFollowsItsEntries();
    void selectedRowsArePaintedWhole();
    void oneSelectedRowAsksForThatRow_data();
    void oneSelectedRowAsksForThatRow();
    void allSucceed_data();
    void allSucceed();
    void someFailAndAreReportedOnce();
    void busyAndUnfitRowsAreLeftOutAndSaidSo();
    void declinedQuestionSendsNothing();
    void closedInTheMiddle();
    void refreshInTheMiddle();
    void keysActOnTheSelection();
};

void TestHistoryBulk::selection_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("current");
    QTest::newRow("a click selects one row") << "c3" << QList<int>{3} << 3;
    QTest::newRow("ctrl click adds a row") << "c2 C5" << QList<int>{2, 5} << 5;
    QTest::newRow("ctrl click again takes it away") << "c2 C5 C5" << QList<int>{2} << 2;
    QTest::newRow("shift click selects the range") << "c2 S5" << Rows(2, 5) << 5;
    QTest::newRow("shift click upwards") << "c6 S3" << Rows(3, 6) << 3;
    QTest::newRow("shift click replaces a range") << "c4 S8 S2" << Rows(2, 4) << 2;
    QTest::newRow("ctrl shift click adds a range") << "c2 C7 X9" << QList<int>{2, 7, 8, 9} << 9;
    QTest::newRow("shift arrows extend") << "c3 D D" << Rows(3, 5) << 5;
    QTest::newRow("shift arrows shrink back") << "c3 D D U" << Rows(3, 4) << 4;
    QTest::newRow("shift arrows from a ctrl click") << "c1 C6 D" << Rows(6, 7) << 7;
    QTest::newRow("ctrl a selects every row") << "c4 A" << Rows(1, 10) << 4;
    QTest::newRow("a click after ctrl a leaves one") << "A c7" << QList<int>{7} << 7;
    QTest::newRow("a plain key leaves one") << "c2 S5 d" << QList<int>{6} << 6;
}

void TestHistoryBulk::selection() {
    QFETCH(QString, steps);
    QFETCH(QList<int>, selected);
    QFETCH(int, current);
    Window h;
    h.LoadAll(Elements(10));
    h.grid()->setFocus();
    Run(h.grid(), steps);
    QCOMPARE(h.grid()->SelectedRows(), selected);
    QCOMPARE(h.w->SelectedRow(), current);
    // The row's buttons sit on the row the keys are on.
    QCOMPARE(h.grid()->CellControl(3, current), h.child<QWidget>("pnlRowActions"));
    // A reader hears how many are chosen.
    const QString said = h.w->findChild<TAnnouncer*>()->Text();
    if (selected.size() > 1)
        QCOMPARE(said, QStringLiteral("%1 acciones seleccionadas").arg(selected.size()));
}

void TestHistoryBulk::selectionFollowsItsEntries() {
    Window h;
    h.LoadAll(Elements(10));
    Run(h.grid(), QStringLiteral("c2 C5 C9"));
    auto keys = [&h] {
        QList<int> out;
        for (const int row : h.grid()->SelectedRows())
            out << h.w->KeyOfGridRow(row);
        std::sort(out.begin(), out.end());
        return out;
    };
    const QList<int> before = keys();
    h.ClickHeader(2); // the rows move
    QCOMPARE(keys(), before);
    h.store()->AppendPage({Element(11), Element(12)});
    h.Post(h.messages().WM_FILLDATA);
    h.RunFill();
    QCOMPARE(keys(), before);
    // One of them leaves: the others stay selected.
    h.Post(h.messages().WM_REMOVEHISTORYITEM, static_cast<std::uintptr_t>(before.at(1)));
    h.f.Pump();
    QCOMPARE(keys(), (QList<int>{before.at(0), before.at(2)}));
}

void TestHistoryBulk::selectedRowsArePaintedWhole() {
    Window h;
    h.LoadAll(Elements(10));
    h.w->resize(900, 600);
    h.f.Pump();
    Run(h.grid(), QStringLiteral("c2 S6"));
    h.f.Pump();
    const QImage picture = h.grid()->viewport()->grab().toImage();
    const QColor selection = h.grid()->SelectionColor();
    for (int row = 2; row <= 5; ++row) {
        const QRect cell = h.grid()->visualRect(h.grid()->model()->index(row - 1, 3));
        QVERIFY(cell.width() > 20);
        // Left of the row's buttons, which sit on row 6.
        for (const int x : {cell.left() + 4, cell.center().x(), cell.right() - 4})
            QCOMPARE(picture.pixelColor(x, cell.center().y()), selection);
    }
}

void TestHistoryBulk::oneSelectedRowAsksForThatRow_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::newRow("undo") << "btnUndoAction"
                          << "Deshacer acción";
    QTest::newRow("remove") << "btnRemoveAction"
                            << "Eliminar acción";
}

void TestHistoryBulk::oneSelectedRowAsksForThatRow() {
    QFETCH(QString, button);
    QFETCH(QString, title);
    BulkConsole c(5);
    c.RecordQuestions();
    c.ClickRow(c.RowOfLocation(3));
    c.button(button.toLatin1().constData())->click();
    c.f.Pump();
    QCOMPARE(c.questions.size(), 1);
    QVERIFY2(c.questions.front().startsWith(title + QStringLiteral(" | ")), qPrintable(c.questions.front()));
    QVERIFY(c.questions.front().contains(QStringLiteral("item3.exe")));
    QCOMPARE(c.OpenActions().size(), std::size_t(1));
}

void TestHistoryBulk::allSucceed_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("done");
    QTest::newRow("undo") << "btnUndoAction" << kUndo << 0u << "Vas a deshacer 12 acciones."
                          << "Deshaciendo %1 de 12..."
                          << "Acciones deshechas: 12 de 12.";
    QTest::newRow("redo") << "btnRedoAction" << kRedo << 0x80u << "Vas a rehacer 12 acciones."
                          << "Rehaciendo %1 de 12..."
                          << "Acciones rehechas: 12 de 12.";
    QTest::newRow("remove") << "btnRemoveAction" << kRemove << 0u
                            << "Vas a eliminar definitivamente 12 acciones."
                            << "Eliminando %1 de 12..."
                            << "Acciones eliminadas: 12 de 12.";
}

void TestHistoryBulk::allSucceed() {
    QFETCH(QString, button);
    QFETCH(int, code);
    QFETCH(uint, flags);
    QFETCH(QString, question);
    QFETCH(QString, progress);
    QFETCH(QString, done);
    BulkConsole c(12, flags);
    c.RecordQuestions();
    QTest::keyClick(c.grid(), Qt::Key_A, Qt::ControlModifier);
    c.button(button.toLatin1().constData())->click();
    c.f.Pump();
    QCOMPARE(c.questions.size(), 1);
    QVERIFY2(c.questions.front().contains(question), qPrintable(c.questions.front()));
    const std::size_t lists = c.ListRequests();
    // A few at a time: never all twelve out at once.
    QVERIFY(CSuspects::kBulkInFlight >= 2 && CSuspects::kBulkInFlight <= 6);
    QCOMPARE(c.OpenActions().size(), CSuspects::kBulkInFlight);
    QVERIFY(!c.grid()->isEnabled());
    QCOMPARE(c.Progress(), progress.arg(1));
    c.AnswerActions({}, 3);
    QCOMPARE(c.Progress(), progress.arg(4));
    QCOMPARE(c.OpenActions().size(), CSuspects::kBulkInFlight);
    for (int round = 0; round < 10 && !c.OpenActions().empty(); ++round)
        c.AnswerActions({}, 1);
    // Each item once, every one of them.
    QList<int> sent = c.Sent(code);
    std::sort(sent.begin(), sent.end());
    QCOMPARE(sent, Rows(1, 12));
    QVERIFY(c.grid()->isEnabled());
    QVERIFY(!c.f.controller().BulkRunning());
    QCOMPARE(c.f.reports, 0);
    // How the run went is said (when every row left, the empty history is said after it).
    const QString said = c.history()->findChild<TAnnouncer*>()->Text();
    QVERIFY2(said == done || (code == kRemove && said == QStringLiteral("No hay acciones")),
             qPrintable(said));
    c.AnswerLists();
    c.FillToEnd();
    if (code == kRemove) {
        QCOMPARE(c.Locations(), QList<int>{});
        QCOMPARE(c.ListRequests(), lists); // as for one removal: nothing fetched again
    } else {
        // One fetch for the whole run, and every row shows its new state.
        QCOMPARE(c.ListRequests(), lists + 1);
        QCOMPARE(c.Locations(), Rows(1, 12));
        for (int n = 1; n <= 12; ++n)
            QCOMPARE(c.FlagsOf(n) & 0x80u, code == kUndo ? 0x80u : 0u);
        const QColor green(0xC7, 0xE3, 0x9A);
        for (int r = 1; r <= 12; ++r)
            QCOMPARE(c.grid()->model()->index(r - 1, 0).data(Qt::BackgroundRole).value<QBrush>().color() ==
                         green,
                     code == kUndo);
    }
}

void TestHistoryBulk::someFailAndAreReportedOnce() {
    BulkConsole c(12);
    c.RecordQuestions();
    QTest::keyClick(c.grid(), Qt::Key_A, Qt::ControlModifier);
    c.button("btnUndoAction")->click();
    c.f.Pump();
    // Items 2, 5 and 11 fail; one gets no reply at all.
    auto result = [](int n) { return n == 2 || n == 5 || n == 11 ? -1100 : 0; };
    for (int round = 0; round < 20 && !c.OpenActions().empty(); ++round) {
        const auto open = c.OpenActions();
        const int n = c.f.sender.At(open.front()).request.body[8];
        if (n == 7) {
            c.f.sender.NoReply(open.front());
            c.f.Pump();
            continue;
        }
        c.AnswerActions(result, 1);
    }
    QVERIFY(!c.f.controller().BulkRunning());
    // The rest went on after each failure, and the failures came once, together.
    QCOMPARE(c.Sent(kUndo).size(), 12);
    QCOMPARE(c.f.reports, 1);
    QCOMPARE(c.f.lastDialogFirstLine, QStringLiteral("No se han podido deshacer 4 de 12 acciones."));
    c.AnswerLists();
    c.FillToEnd();
    for (int n = 1; n <= 12; ++n) {
        const bool failed = n == 2 || n == 5 || n == 11 || n == 7;
        QCOMPARE(c.FlagsOf(n) & 0x80u, failed ? 0u : 0x80u);
    }
    // The failed ones are idle again: they can be undone once more.
    c.ClickRow(c.RowOfLocation(5));
    QVERIFY(c.button("btnUndoAction")->isVisible());
    c.f.modalAnswer = 1;
    c.button("btnUndoAction")->click();
    c.f.Pump();
    QCOMPARE(c.OpenActions().size(), std::size_t(1));
}

void TestHistoryBulk::busyAndUnfitRowsAreLeftOutAndSaidSo() {
    BulkConsole c(8);
    // Items 3 and 4 were undone already; item 6 is busy with an action of its own.
    c.service.Find(Id(3))->flags |= 0x80;
    c.service.Find(Id(4))->flags |= 0x80;
    c.Refresh();
    c.AnswerLists();
    c.FillToEnd();
    c.ClickRow(c.RowOfLocation(6));
    c.button("btnRemoveAction")->click();
    c.f.Pump();
    QCOMPARE(c.OpenActions().size(), std::size_t(1));
    c.RecordQuestions();
    c.ClickRow(c.RowOfLocation(1));
    QTest::keyClick(c.grid(), Qt::Key_A, Qt::ControlModifier);
    c.button("btnUndoAction")->click();
    c.f.Pump();
    QCOMPARE(c.questions.size(), 1);
    QVERIFY2(c.questions.front().contains(QStringLiteral("Vas a deshacer 5 acciones.")),
             qPrintable(c.questions.front()));
    QVERIFY2(
        c.questions.front().contains(QStringLiteral("Se dejarán como están 3 de las acciones seleccionadas")),
        qPrintable(c.questions.front()));
    while (c.OpenActions().size() > 1)
        c.AnswerActions([](int n) { return n == 6 ? 1 : 0; }, 1);
    QList<int> undone = c.Sent(kUndo);
    std::sort(undone.begin(), undone.end());
    QCOMPARE(undone, (QList<int>{1, 2, 5, 7, 8}));
}

void TestHistoryBulk::declinedQuestionSendsNothing() {
    BulkConsole c(6);
    c.f.modalAnswer = 2;
    QTest::keyClick(c.grid(), Qt::Key_A, Qt::ControlModifier);
    c.button("btnRemoveAction")->click();
    c.f.Pump();
    QVERIFY(c.OpenActions().empty());
    QVERIFY(c.grid()->isEnabled());
    // Nothing was left busy: the same rows can still be acted on.
    c.f.modalAnswer = 1;
    c.button("btnRemoveAction")->click();
    c.f.Pump();
    QCOMPARE(c.OpenActions().size(), CSuspects::kBulkInFlight);
}

void TestHistoryBulk::closedInTheMiddle() {
    BulkConsole c(12);
    QTest::keyClick(c.grid(), Qt::Key_A, Qt::ControlModifier);
    c.button("btnUndoAction")->click();
    c.f.Pump();
    c.AnswerActions({}, 2);
    QCOMPARE(c.Sent(kUndo).size(), 6);
    c.history()->btnCloseClick();
    c.f.Pump();
    // What was out is applied as its replies come; nothing more goes.
    c.AnswerActions();
    QCOMPARE(c.Sent(kUndo).size(), 6);
    QVERIFY(c.OpenActions().empty());
    QVERIFY(!c.f.controller().BulkRunning());
    // Those never sent are not busy: opened again, the window acts on them.
    c.OpenHistory();
    c.AnswerLists();
    c.FillToEnd();
    const int row = c.RowOfLocation(12);
    c.ClickRow(row);
    QVERIFY(c.grid()->isEnabled());
    QVERIFY(c.button("btnUndoAction")->isVisible());
    c.button("btnUndoAction")->click();
    c.f.Pump();
    QCOMPARE(c.Sent(kUndo).size(), 7);
    // Undone for real: the six that went.
    int undone = 0;
    for (int n = 1; n <= 12; ++n)
        undone += (c.FlagsOf(n) & 0x80u) ? 1 : 0;
    QCOMPARE(undone, 6);
}

void TestHistoryBulk::refreshInTheMiddle() {
    BulkConsole c(12);
    QTest::keyClick(c.grid(), Qt::Key_A, Qt::ControlModifier);
    c.button("btnRemoveAction")->click();
    c.f.Pump();
    c.AnswerActions({}, 1);
    QCOMPARE(c.Sent(kRemove).size(), 5);
    c.Refresh(); // another console's change, or F5
    c.AnswerLists();
    c.FillToEnd();
    QCOMPARE(c.Sent(kRemove).size(), 5);
    // The four still out are applied when answered, each to its own item, once.
    QCOMPARE(c.OpenActions().size(), std::size_t(4));
    QVERIFY(!c.grid()->isEnabled());
    c.AnswerActions();
    QVERIFY(c.grid()->isEnabled());
    QCOMPARE(c.Sent(kRemove).size(), 5);
    QCOMPARE(c.Locations().size(), 7);
    for (const int n : c.Sent(kRemove))
        QVERIFY(!c.Locations().contains(n));
    // The seven not sent count as not done: one report says so.
    QCOMPARE(c.f.reports, 1);
    QCOMPARE(c.f.lastDialogFirstLine, QStringLiteral("No se han podido eliminar 7 de 12 acciones."));
}

void TestHistoryBulk::keysActOnTheSelection() {
    BulkConsole c(6);
    c.RecordQuestions();
    c.ClickRow(c.RowOfLocation(2));
    QTest::keyClick(c.grid(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(c.grid(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(c.grid(), Qt::Key_Delete);
    c.f.Pump();
    QCOMPARE(c.questions.size(), 1);
    QVERIFY2(c.questions.front().contains(QStringLiteral("Vas a eliminar definitivamente 3 acciones.")),
             qPrintable(c.questions.front()));
    QCOMPARE(c.OpenActions().size(), std::size_t(3));
    c.AnswerActions();
    c.questions.clear();
    QTest::keyClick(c.grid(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(c.grid(), Qt::Key_Return);
    c.f.Pump();
    QCOMPARE(c.questions.size(), 1);
    QVERIFY2(c.questions.front().contains(QStringLiteral("Vas a deshacer 3 acciones.")),
             qPrintable(c.questions.front()));
}

QTEST_MAIN(TestHistoryBulk)
#include "tst_historybulk.moc"
