// The console's status line against what the suspects window shows: a count of blocked items
// only while the window shows the list, and that the list could not be fetched when it shows that.
#include "consoleform.h"
#include "consoleoptions.h"
#include "platform/clock.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Runs one data-driven check that builds a whole console for each row; m_dir holds every row's
// store file for the whole run and, as a QTemporaryDir, removes them when the test object is
// destroyed.
class TestConsoleStatus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fails the run before any row if the temporary directory could not be made, since every store
    // path is built inside it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void statusLineAgreesWithTheList_data();
    void statusLineAgreesWithTheList();

private:
    QTemporaryDir m_dir;
};

// Each row pairs a language and a simulated fault with whether the list must end in failure and
// the exact status text expected; the "refuse" row has a fault that leaves the list intact, so its
// line keeps the count and adds the fault.
void TestConsoleStatus::statusLineAgreesWithTheList_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("listFails");
    QTest::addColumn<QString>("status");
    QTest::newRow("es, the list shown")
        << "es"
        << "" << false << QString::fromUtf8("Demostración · 14 elementos bloqueados");
    QTest::newRow("es, the service answers the list with an error")
        << "es"
        << "error:5" << true
        << QString::fromUtf8(
               "Demostración · no se ha podido obtener la lista de elementos bloqueados · fallo "
               "simulado: error:5");
    QTest::newRow("es, the service never answers")
        << "es"
        << "silent" << true
        << QString::fromUtf8(
               "Demostración · no se ha podido obtener la lista de elementos bloqueados · fallo "
               "simulado: silent");
    QTest::newRow("en, the service answers the list with an error")
        << "en"
        << "error:7" << true
        << QString::fromUtf8("Demo · the list of blocked items could not be retrieved · simulated fault: "
                             "error:7");
    QTest::newRow("en, actions refused, the list shown")
        << "en"
        << "refuse" << false << QString::fromUtf8("Demo · 14 blocked items · simulated fault: refuse");
}

void TestConsoleStatus::statusLineAgreesWithTheList() {
    QFETCH(QString, language);
    QFETCH(QString, fault);
    QFETCH(bool, listFails);
    QFETCH(QString, status);
    ConsoleOptions options;
    // The data tag with its spaces removed names the store, so "es, the list shown" becomes
    // "es,thelistshown.sqlite" and no two rows share a database.
    options.storePath = m_dir.filePath(QStringLiteral("%1.sqlite").arg(QTest::currentDataTag()).remove(' '));
    options.demo = true; // the sample quarantine: fourteen blocked items
    options.reseed = true;
    options.latencyMs = 5;
    options.language = language;
    options.fault = fault;
    TConsoleForm console(options);
    console.show();
    QVERIFY(console.StartModule());
    // The failure label must exist in every row, even where it is expected to stay hidden.
    QWidget* failed = console.SuspectsWindow()->findChild<QWidget*>(QStringLiteral("lblListFailedLw"));
    QVERIFY(failed);
    if (fault == QLatin1String("silent")) {
        // The first page's time runs out now rather than in 15 s.
        auto* timeout =
            console.SuspectsWindow()->findChild<platform::TTimer*>(QStringLiteral("TimerListTimeout"));
        // Waits until the first page's request has armed the timer, then restarts it with a zero
        // interval so it fires on the next turn of the event loop.
        QTRY_VERIFY(timeout->isActive());
        timeout->start(0);
    }
    // Waits up to 20 s for the outcome the row expects: the failure label becoming visible, or the
    // carousel's count property reaching the fourteen demo items.
    if (listFails) {
        QTRY_VERIFY_WITH_TIMEOUT(failed->isVisible(), 20000);
    } else {
        auto* carousel = console.SuspectsWindow()->findChild<QWidget*>(QStringLiteral("lwSuspects2"));
        QTRY_COMPARE_WITH_TIMEOUT(carousel->property("count").toInt(), 14, 20000);
    }
    // At once, not at the line's next refresh.
    QCOMPARE(console.StatusText(), status);
    // A non-empty Misses list fails the row and prints its entries joined by '|'.
    QVERIFY2(console.Translator().Misses().isEmpty(), qPrintable(console.Translator().Misses().join(u'|')));
}

QTEST_MAIN(TestConsoleStatus)
#include "tst_console_status.moc"
