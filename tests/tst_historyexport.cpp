// "Exportar..." from the history window: the grid's menu and Ctrl+S, the rows as shown or all of
// them, CSV or JSON as the save dialog chose, the entries not filled yet included, and a write
// that fails said so with no file left.
#include "support/historyfixture.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>

using namespace history;

namespace {

// Returns an empty array when the file cannot be opened, so a file that was never written reads
// the same as an empty one and yields no records.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Splits on '\n' only, so each record keeps the '\r' of its CRLF ending. The empty piece after the
// final newline is dropped. Example: "h\r\nx\r\n" gives "h\r" and "x\r". An empty input gives no
// records, because its single empty piece is dropped too.
QList<QByteArray> Records(const QByteArray& csv) {
    QList<QByteArray> records = csv.split('\n');
    if (!records.isEmpty() && records.last().isEmpty())
        records.removeLast();
    return records;
}

// Answers every file dialog the window opens. It counts the dialog, keeps the name the dialog
// proposed, and points the dialog at target, so each export lands in the temporary directory and a
// test can check both the proposal and the result.
struct ExportWindow : Window {
    ExportWindow() {
        // Only file dialogs are touched; other dialogs reach this handler and are left alone.
        f.inspectDialog = [this](QDialog* d) {
            if (auto* dialog = qobject_cast<QFileDialog*>(d)) {
                ++fileDialogs;
                defaultName = dialog->selectedFiles().value(0);
                dialog->selectFile(target);
            }
        };
    }
    // The grid's menu, as a right click opens it, and one of its entries.
    void FromMenu(const char* action) {
        // The same point is given in grid and in global coordinates, as a real right click would
        // deliver it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 40),
                                grid()->mapToGlobal(QPoint(20, 40)));
        QCoreApplication::sendEvent(grid(), &event);
        // A failed QVERIFY here returns from this helper only. The failure is recorded, but the
        // calling test goes on with nothing exported.
        auto* menu = w->findChild<QMenu*>(QStringLiteral("mnuGrid"));
        QVERIFY(menu);
        auto* entry = menu->findChild<QAction*>(QString::fromLatin1(action));
        QVERIFY2(entry, action);
        // The entry is triggered directly instead of clicked, after the menu is closed, so no
        // popup is left open while the export's own dialog runs.
        menu->close();
        entry->trigger();
        f.Pump();
    }
    // Declared before target, whose initialiser reads it; members are built in declaration order.
    // Tests that want another file name or an unwritable path reassign target before exporting.
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("history.csv"));
    QString defaultName;
    int fileDialogs = 0;
};

} // namespace

class TestHistoryExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownRowsAsCsv();
    void everyEntryUnderASearch_data();
    void everyEntryUnderASearch();
    void entriesNotFilledYetAreTaken();
    void ctrlSExports();
    void failedWriteSaysSoAndLeavesNoFile();
    void declinedDialogWritesNothing();
};

// The search narrows five entries to one, so the file must hold the header and exactly that row,
// with CSV quoting applied to both the name and the location.
void TestHistoryExport::shownRowsAsCsv() {
    ExportWindow h;
    // The tests pair name key 502 with the second entry, the one the search below keeps.
    h.names()[502].name = u"=HYPERLINK(\"http://x\")";
    std::vector<ST_BLELEMENT> entries = Elements(5);
    entries[1].flags = 0x80;
    entries[1].location = u"C:\\Users\\ana\\a,\"b\".exe";
    h.LoadAll(entries);
    h.Type(QStringLiteral("a,\"b\""));
    QCOMPARE(h.Keys().size(), 1);
    h.FromMenu("actExport");
    QCOMPARE(h.fileDialogs, 1);
    // Before the dialog is redirected, it must already propose a CSV name carrying "historial-".
    QVERIFY(h.defaultName.endsWith(QStringLiteral(".csv")));
    QVERIFY(h.defaultName.contains(QStringLiteral("historial-")));
    const QList<QByteArray> records = Records(Read(h.target));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0], QByteArray("action,detection,location,time_utc,time_shown,state\r"));
    // The name is data, not a formula; the location keeps its comma and quotes, quoted.
    QVERIFY2(records[1].contains(",\"'=HYPERLINK(\"\"http://x\"\")\",\"C:\\Users\\ana\\a,\"\"b\"\".exe\","
                                 "2022-06-18T04:26:42Z,"),
             records[1].constData());
    // The second entry is the one flagged 0x80, and its state column reads "undone".
    QVERIFY(records[1].endsWith(",undone\r"));
    // The time as the grid shows it, from column 2 of the only row, appears in the record as well
    // as the UTC form.
    QVERIFY(records[1].contains(h.Text(2, 1).toUtf8()));
}

void TestHistoryExport::everyEntryUnderASearch_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("json");
    QTest::newRow("csv") << "all.csv" << false;
    QTest::newRow("json") << "all.json" << true;
}

void TestHistoryExport::everyEntryUnderASearch() {
    QFETCH(QString, file);
    QFETCH(bool, json);
    ExportWindow h;
    h.target = h.dir.filePath(file);
    h.LoadAll(Elements(5));
    h.Type(QStringLiteral("item3."));
    QCOMPARE(h.Keys().size(), 1);
    // Export-all ignores the search that leaves one key shown, so all five entries are written.
    h.FromMenu("actExportAll");
    const QByteArray bytes = Read(h.target);
    if (json) {
        // JSON is an array with one object per entry, so exactly five "location" keys must appear.
        QVERIFY(bytes.startsWith("[\n{\"action\":"));
        QCOMPARE(bytes.count("\"location\":"), 5);
        QVERIFY(bytes.endsWith("}\n]\n"));
    } else {
        // 6 records = the header + all five entries.
        QCOMPARE(Records(bytes).size(), 6);
    }
    for (int n = 1; n <= 5; ++n)
        QVERIFY(bytes.contains(QStringLiteral("item%1.exe").arg(n).toUtf8()));
}

void TestHistoryExport::entriesNotFilledYetAreTaken() {
    ExportWindow h;
    // With a zero budget, one tick fills only the first batch of the 150 entries and the fill is
    // still running.
    h.Load(Elements(150));
    h.w->SetFillBudgetMs(0);
    h.Tick();
    QVERIFY(h.w->FillInProgress());
    h.FromMenu("actExport");
    // 151 = the header + all 150 entries, including the ones the grid has not received yet.
    QCOMPARE(Records(Read(h.target)).size(), 151);
}

void TestHistoryExport::ctrlSExports() {
    ExportWindow h;
    h.LoadAll(Elements(3));
    // The shortcut only reaches a window that is active and has the grid focused, so both are set
    // up before the key is pressed.
    h.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.w));
    h.grid()->setFocus();
    QTest::keyClick(h.grid(), Qt::Key_S, Qt::ControlModifier);
    h.f.Pump();
    QCOMPARE(h.fileDialogs, 1);
    QCOMPARE(Records(Read(h.target)).size(), 4);
}

void TestHistoryExport::failedWriteSaysSoAndLeavesNoFile() {
    ExportWindow h;
    // The parent folders do not exist, so the file cannot be opened for writing.
    h.target = h.dir.filePath(QStringLiteral("missing/folder/history.csv"));
    h.LoadAll(Elements(3));
    h.FromMenu("actExport");
    QCOMPARE(h.f.reports, 1);
    QVERIFY2(h.f.lastDialogFirstLine.startsWith(QStringLiteral("No se ha podido guardar el archivo ")),
             qPrintable(h.f.lastDialogFirstLine));
    QVERIFY(!QFile::exists(h.target));
    // The whole temporary directory stays empty, so no partial or side file is left anywhere
    // either.
    QCOMPARE(QDir(h.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestHistoryExport::declinedDialogWritesNothing() {
    ExportWindow h;
    // The file dialog is still shown, but it is rejected, so there is no target and no write.
    h.f.modalAnswer = QDialog::Rejected;
    h.LoadAll(Elements(3));
    h.FromMenu("actExport");
    QCOMPARE(h.fileDialogs, 1);
    QVERIFY(!QFile::exists(h.target));
}

QTEST_MAIN(TestHistoryExport)
#include "tst_historyexport.moc"
