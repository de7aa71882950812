// The language the console starts in: the desktop's, unless --language says otherwise.
#include "consolelanguage.h"
#include "consoleoptions.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The first pair of slots checks the choice of language from a list of preferred languages. The
// second pair starts the console binary in a prepared environment and reads which language its
// error message comes in.
class TestConsoleLanguage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstPreferredLanguageItSpeaks_data();
    void firstPreferredLanguageItSpeaks();
    void startsInTheDesktopsLanguage_data();
    void startsInTheDesktopsLanguage();

private:
    QTemporaryDir m_dir;
    QString m_notAStore;
};

void TestConsoleLanguage::initTestCase() {
    QVERIFY(m_dir.isValid());
    // A store the console refuses, so that it says why in its language and ends at once.
    m_notAStore = m_dir.filePath(QStringLiteral("garbage.sqlite"));
    // 4096 bytes of 'x' make a file that is not an SQLite database, which the console rejects with
    // exit code 1.
    QFile file(m_notAStore);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
}

// The first entry whose language is English or Spanish wins. It is matched on the whole language
// part in any case, whatever region, script or encoding follows. With neither language in the
// list, or with an empty list, the answer is "es".
void TestConsoleLanguage::firstPreferredLanguageItSpeaks_data() {
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringList{"en-GB", "en-Latn-GB"} << "en";
    QTest::newRow("Spanish") << QStringList{"es-ES", "es-Latn-ES", "es"} << "es";
    QTest::newRow("Latin American Spanish") << QStringList{"es-419"} << "es";
    QTest::newRow("another language") << QStringList{"de-DE", "de"} << "es";
    QTest::newRow("English after another") << QStringList{"de", "de-DE", "en", "en-US"} << "en";
    QTest::newRow("Spanish before English") << QStringList{"fr", "es-MX", "en"} << "es";
    QTest::newRow("the C locale") << QStringList{"C"} << "es";
    QTest::newRow("a locale name") << QStringList{"en_US.UTF-8"} << "en";
    QTest::newRow("capitals") << QStringList{"EN-us"} << "en";
    QTest::newRow("nothing") << QStringList{} << "es";
    // "enm" and "est" begin like "en" and "es" but are other languages, so they fall to the
    // default.
    QTest::newRow("a language that only begins alike") << QStringList{"enm", "est"} << "es";
}

void TestConsoleLanguage::firstPreferredLanguageItSpeaks() {
    QFETCH(QStringList, preferred);
    QFETCH(QString, language);
    QCOMPARE(ConsoleLanguageFor(preferred), language);
}

void TestConsoleLanguage::startsInTheDesktopsLanguage_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("messages"); // LC_MESSAGES, empty for none
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    const QString english = QStringLiteral("is not an SQLite database");
    const QString spanish = QStringLiteral("no es una base de datos SQLite");
    QTest::newRow("an English desktop") << "en_GB.UTF-8"
                                        << "" << QStringList() << english;
    QTest::newRow("a Spanish desktop") << "es_ES.UTF-8"
                                       << "" << QStringList() << spanish;
    QTest::newRow("a German desktop") << "de_DE.UTF-8"
                                      << "" << QStringList() << spanish;
    QTest::newRow("the C locale") << "C"
                                  << "" << QStringList() << spanish;
    QTest::newRow("English messages on a Spanish desktop") << "es_ES.UTF-8"
                                                           << "en_US.UTF-8" << QStringList() << english;
    QTest::newRow("--language es on an English desktop") << "en_GB.UTF-8"
                                                         << "" << QStringList{"--language", "es"} << spanish;
    QTest::newRow("--language en on a Spanish desktop") << "es_ES.UTF-8"
                                                        << "" << QStringList{"--language", "en"} << english;
}

void TestConsoleLanguage::startsInTheDesktopsLanguage() {
    QFETCH(QString, lang);
    QFETCH(QString, messages);
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    // LANGUAGE, LC_ALL and LC_MESSAGES are removed from the inherited environment, so only LANG
    // and the row's LC_MESSAGES decide. An English LC_MESSAGES outweighs a Spanish LANG.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), lang);
    if (!messages.isEmpty())
        environment.insert(QStringLiteral("LC_MESSAGES"), messages);
    // The offscreen platform lets the console start without a display. The home and XDG folders
    // point into the test's folder, so the run reads and writes nothing of the user's.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    QProcess console;
    console.setProcessEnvironment(environment);
    console.start(QStringLiteral(ZRUN_BIN_DIR "/zrun-console"),
                  arguments + QStringList{QStringLiteral("--store"), m_notAStore});
    QVERIFY(console.waitForFinished(60000));
    // Exit code 1 is the refused store, and the expected phrase must appear in standard error.
    QCOMPARE(console.exitCode(), 1);
    const QString err = QString::fromUtf8(console.readAllStandardError());
    QVERIFY2(err.contains(said), qPrintable(err));
}

QTEST_MAIN(TestConsoleLanguage)
#include "tst_console_language.moc"
