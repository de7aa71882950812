// What the package gives a user besides the programs: a desktop entry that a Spanish desktop
// lists in Spanish, and the documents of a Debian package — the copyright file and a README
// for users, installed where the package's documents go.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString SourceFile(const QString& relative) {
    // The source folder comes from a build-time macro, joined with "/" at compile time; the
    // relative path is added at run time.
    return QStringLiteral(ZRUN_SOURCE_DIR "/") + relative;
}

QString ReadAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty string, so a missing file fails later checks as
    // empty text. The bytes are read as UTF-8.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The keys of the [Desktop Entry] group, with their locale suffixes ("Name[es]").
QMap<QString, QString> DesktopEntry(const QString& text) {
    QMap<QString, QString> keys;
    // Any group header other than [Desktop Entry] turns this off, so keys of other groups in the
    // file are never collected.
    bool inEntry = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Requiring equals > 0 skips lines with no '=' and lines that begin with one. A key
        // repeated later replaces the earlier value. For example, "Name[es] = Consola" gives key
        // "Name[es]" and value "Consola".
        if (inEntry && equals > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// The paragraphs of a machine-readable copyright file: fields by name, continuation lines
// joined to their field.
QList<QMap<QString, QString>> Paragraphs(const QString& text) {
    // The list starts with one empty paragraph. A blank line opens a new one only when the current
    // paragraph has fields, so runs of blank lines add no empty paragraphs.
    QList<QMap<QString, QString>> paragraphs(1);
    QString field;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) {
            if (!paragraphs.last().isEmpty())
                paragraphs.append(QMap<QString, QString>());
            // The field is cleared, so a space-led line right after a blank line is not glued to
            // the previous paragraph.
            field.clear();
        } else if (line.startsWith(QLatin1Char(' ')) && !field.isEmpty()) {
            // A continuation line is added after a newline. "License: X" followed by " Some text"
            // gives "X\nSome text", so the first line is the licence's name.
            paragraphs.last()[field] += QLatin1Char('\n') + line.trimmed();
        } else {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            // A line with no colon, or one that starts with a colon, clears the field.
            // Continuation lines after it are then dropped.
            field = colon > 0 ? line.left(colon) : QString();
            if (!field.isEmpty())
                paragraphs.last().insert(field, line.mid(colon + 1).trimmed());
        }
    }
    // Trailing blank lines leave an empty last paragraph, which is removed here.
    if (paragraphs.last().isEmpty())
        paragraphs.removeLast();
    return paragraphs;
}

} // namespace

class TestPackaging : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void desktopEntrySpeaksSpanish_data();
    void desktopEntrySpeaksSpanish();
    void copyrightFileIsMachineReadable();
    void theUsersDocumentsAreInstalled();
};

void TestPackaging::desktopEntrySpeaksSpanish_data() {
    QTest::addColumn<QString>("key");
    for (const char* key : {"Name", "GenericName", "Comment", "Keywords"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

void TestPackaging::desktopEntrySpeaksSpanish() {
    QFETCH(QString, key);
    const QMap<QString, QString> entry =
        DesktopEntry(ReadAll(SourceFile(QStringLiteral("packaging/zrun-console.desktop"))));
    // The English value of the key must exist before its Spanish form is checked.
    QVERIFY2(!entry.value(key).isEmpty(), qPrintable(key));
    const QString spanish = key + QStringLiteral("[es]");
    QVERIFY2(!entry.value(spanish).isEmpty(), qPrintable(spanish + QStringLiteral(" is missing")));
    // A Spanish text that is not the English one, but for the product's name.
    if (key != QLatin1String("Name"))
        QVERIFY2(entry.value(spanish) != entry.value(key), qPrintable(spanish));
}

void TestPackaging::copyrightFileIsMachineReadable() {
    const QString text = ReadAll(SourceFile(QStringLiteral("packaging/copyright")));
    QVERIFY(!text.isEmpty());
    const auto paragraphs = Paragraphs(text);
    // At least a header paragraph, one Files paragraph and one standalone License paragraph.
    QVERIFY(paragraphs.size() >= 3);
    QCOMPARE(paragraphs.first().value(QStringLiteral("Format")),
             QStringLiteral("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
    QCOMPARE(paragraphs.first().value(QStringLiteral("Upstream-Name")), QStringLiteral("zrunsuspects"));
    // Every file is covered, and every licence a files paragraph names is written out.
    QStringList named;
    QStringList written;
    bool everything = false;
    // The first paragraph is the header, checked above.
    for (const auto& p : paragraphs.mid(1)) {
        if (p.contains(QStringLiteral("Files"))) {
            QVERIFY2(!p.value(QStringLiteral("Copyright")).isEmpty(),
                     qPrintable(p.value(QStringLiteral("Files"))));
            // Only the licence's name is kept, which is the first line of its field; any text
            // after it is not needed here.
            const QString license = p.value(QStringLiteral("License")).section(QLatin1Char('\n'), 0, 0);
            QVERIFY(!license.isEmpty());
            named << license;
            // Only a Files list that has "*" among its space-separated patterns counts as covering
            // every file.
            everything =
                everything ||
                p.value(QStringLiteral("Files")).split(QLatin1Char(' ')).contains(QStringLiteral("*"));
        } else if (p.contains(QStringLiteral("License"))) {
            // A paragraph with License but no Files must carry the licence's text after the name
            // line, which Paragraphs() joined with '\n'.
            const QString license = p.value(QStringLiteral("License"));
            QVERIFY2(license.contains(QLatin1Char('\n')),
                     qPrintable(QStringLiteral("no text for ") + license));
            written << license.section(QLatin1Char('\n'), 0, 0);
        }
    }
    QVERIFY(everything);
    // Every licence named by a Files paragraph must be written out in a standalone License
    // paragraph.
    for (const QString& license : std::as_const(named))
        QVERIFY2(written.contains(license), qPrintable(QStringLiteral("no text for ") + license));
}

void TestPackaging::theUsersDocumentsAreInstalled() {
    QTemporaryDir stage;
    QVERIFY(stage.isValid());
    QProcess install;
    // The runtime component is installed from the build tree, the parent of the binary folder,
    // into a temporary prefix, so nothing lands in the real system.
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(ZRUN_BIN_DIR "/.."),
                                            QStringLiteral("--prefix"), stage.path(),
                                            QStringLiteral("--component"), QStringLiteral("runtime")});
    // The install gets up to 120000 ms, two minutes.
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    const QDir docs(stage.filePath(QStringLiteral("share/doc/zrunsuspects")));
    // The installed files must read exactly as their sources in packaging/.
    QCOMPARE(ReadAll(docs.filePath(QStringLiteral("copyright"))),
             ReadAll(SourceFile(QStringLiteral("packaging/copyright"))));
    const QString readme = ReadAll(docs.filePath(QStringLiteral("README.md")));
    QCOMPARE(readme, ReadAll(SourceFile(QStringLiteral("packaging/README.md"))));
    // Written for people who run the console, not for those who build it.
    for (const char* developers : {"cmake", "ctest", "scripts/", "clang-format"})
        QVERIFY2(!readme.contains(QString::fromLatin1(developers), Qt::CaseInsensitive), developers);
    QVERIFY(readme.contains(QStringLiteral("zrun-console")));
}

QTEST_GUILESS_MAIN(TestPackaging)
#include "tst_packaging.moc"
