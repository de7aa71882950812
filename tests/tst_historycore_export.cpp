// The history's export without a window: the bytes of both formats for rows written here, the rows
// a real history core gives, and the file that replaces an old one only when written whole.
#include "comm/store/blaitemex.h"
#include "comm/store/detectionnames.h"
#include "history/historycore.h"
#include "history/historyexport.h"
#include "support/historywordingfortests.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_view_literals;
using State = THistoryExportRow::State;
using Rows = std::vector<THistoryExportRow>;
// QTest keeps its data columns in QVariant, so both the row list and the state enum must be
// declared as metatypes. Without these two lines, addColumn<Rows>, addColumn<State> and the
// matching QFETCH calls would not compile.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(THistoryExportRow::State)

namespace {

// Units as written, NULs and lone surrogates included.
QString U(std::u16string_view units) {
    // The length is passed explicitly, so embedded NULs and unpaired surrogates are copied unit
    // for unit and nothing stops at the first zero. The "control characters" and "lone surrogates"
    // rows rely on this.
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

// The size is explicit for the same reason. A literal built with the sv suffix keeps its leading
// NUL, which a plain const char* conversion would cut off.
QByteArray B(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The braces follow the member order of the row: action, detection, location, fileTime, shownTime,
// state. Most table rows take the default state, Neutralised.
THistoryExportRow Row(std::u16string_view action, std::u16string_view detection, std::u16string_view location,
                      std::uint64_t fileTime, std::u16string_view shownTime,
                      State state = State::Neutralised) {
    return {U(action), U(detection), U(location), fileTime, U(shownTime), state};
}

// Every CSV output begins with this header and its CRLF, even one with no records, as the "no
// rows" case expects.
constexpr std::string_view kHeader = "action,detection,location,time_utc,time_shown,state\r\n";

QByteArray Csv(std::string_view records) {
    return B(kHeader) + B(records);
}

// One shared file time. The utcTime table expects it to print as 2022-06-18T04:26:40Z, and the
// "ordinary row" case repeats that text.
constexpr std::uint64_t kBase = 133'000'000'000'000'000ULL;

// Element n of the store: key n once filled; times out of step with n, and the time text "t<n>".
ST_BLELEMENT Element(int n, std::uint32_t category = 100, std::uint32_t itemType = 201,
                     std::uint32_t flags = 0, std::uint32_t detectionId = 500,
                     std::u16string_view location = {}) {
    ST_BLELEMENT e;
    // Only the low eight bits of n reach the identifier, so distinct identifiers hold only while n
    // stays below 256. These tests use at most 12 elements.
    e.identifier[0] = static_cast<std::uint8_t>(n);
    e.identifier[15] = 0x5E;
    e.category = category;
    e.itemType = itemType;
    e.flags = flags;
    e.informationId = 1000 + static_cast<std::uint32_t>(n);
    e.detectionId = detectionId;
    // (n*5)%13 scatters the times so that their order differs from key order. For example, n=1
    // gives 5, n=2 gives 10, n=3 gives 2 and n=8 gives 1, which yields the ranks listed in the
    // view data. Adding n ticks keeps times apart even where the remainder repeats, as it would
    // for n=13 and n=26.
    e.actionTime =
        kBase + static_cast<std::uint64_t>((n * 5) % 13) * 1'000'000ULL + static_cast<std::uint64_t>(n);
    // With no location given, the name f<n>.exe is used, which Numbers reads back as n.
    e.location = location.empty() ? u"C:\\datos\\f" + QString::number(n).toStdU16String() + u".exe"
                                  : std::u16string(location);
    return e;
}

struct Fixture {
    // This mimics a fetch by marking a reset pending around the page, then resetting the core.
    // Fill with an empty time check takes every waiting entry in one batch, so element n ends up
    // as key n.
    void Fill(const std::vector<ST_BLELEMENT>& elements) {
        store.SetResetPending(true);
        store.AppendPage(elements);
        store.SetResetPending(false);
        core.Reset();
        core.Fill(1, {});
    }
    Rows Export(bool shownOnly) const {
        // Names come from the same cache the core reads, under the same attempt limit. An entry
        // that is unnamed or given up therefore exports the name the cache hands back, not the
        // neighbour's.
        return HistoryExportRows(core, shownOnly, wording, [this](std::uint32_t id) {
            return QString::fromStdU16String(names.NameOf(id, kAttempts));
        });
    }

    // This one constant feeds both the core's callback and the export lookup. The "name given up
    // on" row sets a cache entry's attempts to it to reach the given-up state.
    static constexpr std::int32_t kAttempts = 3;
    CBlaItemEx store;
    TMapDetectionID names;
    TestWording wording;
    // The core holds on to wording, store and names, and it is declared after them. Members are
    // built in declaration order, so those three exist before the core is constructed.
    THistoryCore core{wording, store, names, [] { return kAttempts; }};
};

// The numbers of the rows' locations, in order.
QList<int> Numbers(const Rows& rows) {
    QList<int> numbers;
    // The text between the last 'f' and the four-character ".exe" is parsed. For example,
    // C:\datos\f12.exe gives "12.exe", which becomes 12.
    for (const THistoryExportRow& row : rows)
        numbers << row.location.mid(row.location.lastIndexOf(QLatin1Char('f')) + 1).chopped(4).toInt();
    return numbers;
}

QStringList FilesIn(const QString& folder) {
    // Hidden and system entries are listed too, so any leftover temporary file next to the target
    // would make the folder check fail.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // On failure this returns a marker that differs from every expected content, the empty one
    // included. A missing file therefore never passes as an empty export.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // WriteOnly truncates, and success needs every byte written, so a short write fails the setup.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestHistoryExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both data functions build the same table. Each row carries its CSV and JSON bytes together,
    // and each test fetches only its own column.
    void csvBytes_data() { Table(); }
    void csvBytes();
    void jsonBytes_data() { Table(); }
    void jsonBytes();
    void utcTime_data();
    void utcTime();

    void rowsFollowTheViewOrTheStore_data();
    void rowsFollowTheViewOrTheStore();
    void entryBecomesARow_data();
    void entryBecomesARow();

    void savesTheBytesExactly_data();
    void savesTheBytesExactly();
    void missingFolderLeavesNothing();
    void readOnlyFolderKeepsTheOldFile();

private:
    // Rows with the bytes each format must give for them, written out by hand.
    static void Table();
};

void TestHistoryExport::Table() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("json");

    // Nothing here needs quoting. The backslashes pass through unchanged in CSV but are doubled in
    // JSON.
    QTest::newRow("ordinary row")
        << Rows{Row(u"Adware neutralizado/a:", u"Adware/OpenCandy", u"C:\\Users\\ana\\Descargas\\setup.exe",
                    kBase, u"18/06/2022 6:26")}
        << Csv("Adware neutralizado/a:,Adware/OpenCandy,C:\\Users\\ana\\Descargas\\setup.exe,"
               "2022-06-18T04:26:40Z,18/06/2022 6:26,neutralised\r\n")
        << B(R"([
{"action":"Adware neutralizado/a:","detection":"Adware/OpenCandy","location":"C:\\Users\\ana\\Descargas\\setup.exe","time_utc":"2022-06-18T04:26:40Z","time_shown":"18/06/2022 6:26","state":"neutralised"}
]
)");

    // The fraction of a second is dropped; an unknown time is empty.
    QTest::newRow("each state, several rows")
        << Rows{Row(u"a", u"d", u"l", 0, u"t"),
                Row(u"a", u"d", u"l", 134'414'869'599'999'999ULL, u"t", State::Undone),
                Row(u"a", u"d", u"l", 0, u"t", State::Deleted)}
        << Csv("a,d,l,,t,neutralised\r\n"
               "a,d,l,2026-12-11T18:22:39Z,t,undone\r\n"
               "a,d,l,,t,deleted\r\n")
        << B(R"([
{"action":"a","detection":"d","location":"l","time_utc":"","time_shown":"t","state":"neutralised"},
{"action":"a","detection":"d","location":"l","time_utc":"2026-12-11T18:22:39Z","time_shown":"t","state":"undone"},
{"action":"a","detection":"d","location":"l","time_utc":"","time_shown":"t","state":"deleted"}
]
)");

    // With no rows, the JSON is just "[]" and a newline, without the line breaks that surround
    // records.
    QTest::newRow("no rows") << Rows{} << B(kHeader) << B("[]\n");

    // Each of them alone makes a field quoted.
    QTest::newRow("CR, LF, quotes and commas")
        << Rows{Row(u"p\rq", u"x\ny", u"C:\\a \"b\".exe", 0, u"1,5")}
        << Csv("\"p\rq\",\"x\ny\",\"C:\\a \"\"b\"\".exe\",,\"1,5\",neutralised\r\n") << B(R"([
{"action":"p\rq","detection":"x\ny","location":"C:\\a \"b\".exe","time_utc":"","time_shown":"1,5","state":"neutralised"}
]
)");

    // A leading '=' gets an apostrophe in every text field, while the empty time field and the
    // state word stay bare. The JSON keeps the text exactly as given.
    QTest::newRow("formula leader =")
        << Rows{Row(u"=A", u"=D", u"=L", 0, u"=T")} << Csv("'=A,'=D,'=L,,'=T,neutralised\r\n") << B(R"([
{"action":"=A","detection":"=D","location":"=L","time_utc":"","time_shown":"=T","state":"neutralised"}
]
)");
    QTest::newRow("formula leader +")
        << Rows{Row(u"+A", u"+D", u"+L", 0, u"+T")} << Csv("'+A,'+D,'+L,,'+T,neutralised\r\n") << B(R"([
{"action":"+A","detection":"+D","location":"+L","time_utc":"","time_shown":"+T","state":"neutralised"}
]
)");
    QTest::newRow("formula leader -")
        << Rows{Row(u"-A", u"-D", u"-L", 0, u"-T")} << Csv("'-A,'-D,'-L,,'-T,neutralised\r\n") << B(R"([
{"action":"-A","detection":"-D","location":"-L","time_utc":"","time_shown":"-T","state":"neutralised"}
]
)");
    QTest::newRow("formula leader @")
        << Rows{Row(u"@A", u"@D", u"@L", 0, u"@T")} << Csv("'@A,'@D,'@L,,'@T,neutralised\r\n") << B(R"([
{"action":"@A","detection":"@D","location":"@L","time_utc":"","time_shown":"@T","state":"neutralised"}
]
)");
    // A leading tab counts as a formula leader just like '=', '+', '-' and '@'.
    QTest::newRow("formula leader TAB") << Rows{Row(u"\tA", u"\tD", u"\tL", 0, u"\tT")}
                                        << Csv("'\tA,'\tD,'\tL,,'\tT,neutralised\r\n") << B(R"([
{"action":"\tA","detection":"\tD","location":"\tL","time_utc":"","time_shown":"\tT","state":"neutralised"}
]
)");
    // The apostrophe goes inside the quotes the CR calls for.
    QTest::newRow("formula leader CR")
        << Rows{Row(u"\rA", u"\rD", u"\rL", 0, u"\rT")}
        << Csv("\"'\rA\",\"'\rD\",\"'\rL\",,\"'\rT\",neutralised\r\n") << B(R"([
{"action":"\rA","detection":"\rD","location":"\rL","time_utc":"","time_shown":"\rT","state":"neutralised"}
]
)");
    // A detection that is exactly "-" gets the apostrophe too, and the empty shown time remains an
    // empty field.
    QTest::newRow("name that is just a dash")
        << Rows{Row(u"Adware eliminado/a:", u"-", u"C:\\f.exe", 0, u"", State::Deleted)}
        << Csv("Adware eliminado/a:,'-,C:\\f.exe,,,deleted\r\n") << B(R"([
{"action":"Adware eliminado/a:","detection":"-","location":"C:\\f.exe","time_utc":"","time_shown":"","state":"deleted"}
]
)");
    // Only the first character counts, and nothing is trimmed to find it.
    QTest::newRow("leaders later in a field")
        << Rows{Row(u"a=1", u" =D", u"C:\\x+y-z@w.exe", 0, u"1\t2")}
        << Csv("a=1, =D,C:\\x+y-z@w.exe,,1\t2,neutralised\r\n") << B(R"([
{"action":"a=1","detection":" =D","location":"C:\\x+y-z@w.exe","time_utc":"","time_shown":"1\t2","state":"neutralised"}
]
)");

    // ó C3 B3, 日 E6 97 A5, 本 E6 9C AC, ñ C3 B1, U+1F600 F0 9F 98 80.
    QTest::newRow("non-ASCII")
        << Rows{Row(u"Aplicaci\u00F3n neutralizada:", u"W32/\u65E5\u672C",
                    u"C:\\Users\\\u00F1o\\\U0001F600.exe", 0, u"")}
        << Csv("Aplicaci\xC3\xB3n "
               "neutralizada:,W32/\xE6\x97\xA5\xE6\x9C\xAC,C:\\Users\\\xC3\xB1o\\\xF0\x9F\x98\x80"
               ".exe,,,neutralised\r\n")
        << B("[\n{\"action\":\"Aplicaci\xC3\xB3n "
             "neutralizada:\",\"detection\":\"W32/\xE6\x97\xA5\xE6\x9C\xAC\","
             "\"location\":\"C:\\\\Users\\\\\xC3\xB1o\\\\\xF0\x9F\x98\x80.exe\",\"time_utc\":\"\",\"time_"
             "shown\":\"\","
             "\"state\":\"neutralised\"}\n]\n");

    // U+202E is E2 80 AE: the file reads as it is, the mark is the grid's business.
    QTest::newRow("bidi override kept raw")
        << Rows{Row(u"a", u"d", u"C:\\factura\u202Efdp.exe", 0, u"t")}
        << Csv("a,d,C:\\factura\xE2\x80\xAE"
               "fdp.exe,,t,neutralised\r\n")
        << B("[\n{\"action\":\"a\",\"detection\":\"d\",\"location\":\"C:\\\\factura\xE2\x80\xAE"
             "fdp.exe\",\"time_utc\":\"\",\"time_shown\":\"t\",\"state\":\"neutralised\"}\n]\n");

    // DEL is no control character to JSON; U+2028 is E2 80 A8, U+2029 E2 80 A9.
    QTest::newRow("control characters, backslash, line separators")
        << Rows{Row(u"\0\x01\x1f\x7f"sv, u"a\\b\"c", u"\b\f\t\n\r/", 0, u"\u2028\u2029")}
        << Csv("\0\x01\x1f\x7f,\"a\\b\"\"c\",\"\b\f\t\n\r/\",,\xE2\x80\xA8\xE2\x80\xA9,neutralised\r\n"sv)
        << B("[\n"
             R"({"action":"\u0000\u0001\u001f)"
             "\x7f"
             R"(","detection":"a\\b\"c","location":"\b\f\t\n\r/","time_utc":"","time_shown":"\u2028\u2029","state":"neutralised"})"
             "\n]\n");

    // U+FFFD is EF BF BD; a pair beside a lone surrogate stays a pair.
    QTest::newRow("lone surrogates")
        << Rows{Row(u"a\xD800"
                    u"b",
                    u"\xDC00"
                    u"x",
                    u"\xD800\xD83D\xDE00z\xD83D", 0, u"\xDE00\xD83D")}
        << Csv("a\xEF\xBF\xBD"
               "b,\xEF\xBF\xBDx,\xEF\xBF\xBD\xF0\x9F\x98\x80z\xEF\xBF\xBD,,\xEF\xBF\xBD\xEF\xBF\xBD,"
               "neutralised\r\n")
        << B("[\n{\"action\":\"a\xEF\xBF\xBD"
             "b\",\"detection\":\"\xEF\xBF\xBDx\",\"location\":\"\xEF\xBF\xBD\xF0\x9F\x98\x80z\xEF\xBF\xBD\","
             "\"time_utc\":\"\",\"time_shown\":\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"state\":\"neutralised\"}\n]\n");
}

void TestHistoryExport::csvBytes() {
    QFETCH(Rows, rows);
    QFETCH(QByteArray, csv);
    // The whole byte array is compared, so the header, CRLF endings, quoting and encoding must all
    // match.
    QCOMPARE(HistoryExportBytes(THistoryExportFormat::Csv, rows), csv);
}

void TestHistoryExport::jsonBytes() {
    QFETCH(Rows, rows);
    QFETCH(QByteArray, json);
    // JSON is compared byte for byte as well, including the line layout and the final newline.
    QCOMPARE(HistoryExportBytes(THistoryExportFormat::Json, rows), json);
}

void TestHistoryExport::utcTime_data() {
    QTest::addColumn<quint64>("fileTime");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("unknown") << quint64(0) << QByteArray();
    // The table expects empty text for every time below the row named 1970, and again from the row
    // named 10000 upward.
    QTest::newRow("first tick, 1601") << quint64(1) << QByteArray();
    QTest::newRow("1917") << quint64(100'000'000'000'000'000ULL) << QByteArray();
    QTest::newRow("last tick before 1970") << quint64(116'444'735'999'999'999ULL) << QByteArray();
    QTest::newRow("1970") << quint64(116'444'736'000'000'000ULL) << QByteArray("1970-01-01T00:00:00Z");
    QTest::newRow("end of 1999") << quint64(125'911'583'990'000'000ULL) << QByteArray("1999-12-31T23:59:59Z");
    QTest::newRow("leap day of 2000")
        << quint64(125'963'423'990'000'000ULL) << QByteArray("2000-02-29T23:59:59Z");
    QTest::newRow("2022") << quint64(133'000'000'000'000'000ULL) << QByteArray("2022-06-18T04:26:40Z");
    QTest::newRow("leap day of 2024")
        << quint64(133'536'816'000'000'000ULL) << QByteArray("2024-02-29T12:00:00Z");
    // This tick count lies just short of a whole second, and the expected text keeps the lower
    // second rather than rounding up.
    QTest::newRow("fraction dropped")
        << quint64(134'414'869'599'999'999ULL) << QByteArray("2026-12-11T18:22:39Z");
    QTest::newRow("2100 has no leap day")
        << quint64(157'519'296'000'000'000ULL) << QByteArray("2100-02-28T00:00:00Z");
    QTest::newRow("the day after") << quint64(157'520'160'000'000'000ULL)
                                   << QByteArray("2100-03-01T00:00:00Z");
    QTest::newRow("last tick of 9999")
        << quint64(2'650'467'743'999'999'999ULL) << QByteArray("9999-12-31T23:59:59Z");
    QTest::newRow("10000") << quint64(2'650'467'744'000'000'000ULL) << QByteArray();
    // The largest value must come out empty; no wrapped date is produced.
    QTest::newRow("largest") << quint64(UINT64_MAX) << QByteArray();
}

void TestHistoryExport::utcTime() {
    QFETCH(quint64, fileTime);
    QFETCH(QByteArray, text);
    QCOMPARE(HistoryExportTimeUtc(fileTime), text);
    // The same text in both formats.
    const QByteArray csv =
        HistoryExportBytes(THistoryExportFormat::Csv, {Row(u"a", u"d", u"l", fileTime, u"t")});
    // An empty time leaves two commas side by side, because the field is written bare, not quoted.
    QCOMPARE(csv, B(kHeader) + "a,d,l," + text + ",t,neutralised\r\n");
    const QByteArray json =
        HistoryExportBytes(THistoryExportFormat::Json, {Row(u"a", u"d", u"l", fileTime, u"t")});
    // The JSON field must carry the same text, with an empty string where the time is unknown.
    QVERIFY2(json.contains("\"time_utc\":\"" + text + "\","), json.constData());
}

void TestHistoryExport::rowsFollowTheViewOrTheStore_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("sortColumn"); // -1: unsorted
    QTest::addColumn<bool>("descending");
    QTest::addColumn<bool>("shownOnly");
    QTest::addColumn<QList<int>>("numbers");
    // Elements 1 to 12; their times rank 5 10 2 7 12 4 9 1 6 11 3 8. "f1" finds 1, 10, 11, 12.
    const QString f1 = QStringLiteral("f1");
    // Unsorted, the view keeps fill order, which is key order: 1 before 10, 11 and 12.
    QTest::newRow("view, unsorted") << f1 << -1 << false << true << QList<int>{1, 10, 11, 12};
    // Worked through, the times of 10, 12, 1 and 11 rank 11, 8, 5 and 3, so newest first gives 10,
    // 12, 1, 11.
    QTest::newRow("view, newest first") << f1 << 2 << true << true << QList<int>{10, 12, 1, 11};
    QTest::newRow("view, oldest first") << f1 << 2 << false << true << QList<int>{11, 1, 12, 10};
    QTest::newRow("view, nothing searched")
        << QString() << 2 << true << true << QList<int>{5, 10, 2, 7, 12, 4, 9, 1, 6, 11, 3, 8};
    QTest::newRow("view, nothing found") << QStringLiteral("zzz") << -1 << false << true << QList<int>{};
    const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // With shownOnly false, neither search nor sort applies: every stored entry is listed in key
    // order.
    QTest::newRow("all, searched and sorted") << f1 << 2 << true << false << all;
    QTest::newRow("all, nothing found") << QStringLiteral("zzz") << 2 << false << false << all;
}

void TestHistoryExport::rowsFollowTheViewOrTheStore() {
    QFETCH(QString, query);
    QFETCH(int, sortColumn);
    QFETCH(bool, descending);
    QFETCH(bool, shownOnly);
    QFETCH(QList<int>, numbers);
    Fixture f;
    std::vector<ST_BLELEMENT> elements;
    for (int n = 1; n <= 12; ++n)
        elements.push_back(Element(n));
    f.Fill(elements);
    f.core.SetQuery(query);
    // A column of -1 leaves the core unsorted.
    if (sortColumn >= 0)
        f.core.SortBy(sortColumn, descending);
    const Rows rows = f.Export(shownOnly);
    QCOMPARE(Numbers(rows), numbers);
    // For the view, each row must also come from the entry shown at that same position, not merely
    // carry the same number.
    if (shownOnly) {
        QCOMPARE(rows.size(), f.core.ShownCount());
        for (std::size_t r = 0; r < rows.size(); ++r)
            QCOMPARE(rows[r].location, f.core.ShownAt(r)->location);
    }
}

void TestHistoryExport::entryBecomesARow_data() {
    QTest::addColumn<uint>("category");
    QTest::addColumn<uint>("itemType");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QString>("cachedName"); // what the name cache holds
    QTest::addColumn<bool>("givenUp");       // its attempts used up: "undefined"
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("detection");
    QTest::addColumn<State>("state");
    const QString sality = QStringLiteral("W32/Sality.AA");
    // The actions expected here are what TestWording produces for each type and state.
    QTest::newRow("neutralised") << 100u << 201u << 0u << sality << false << QStringLiteral("T201 neutral:")
                                 << sality << State::Neutralised;
    QTest::newRow("another type") << 100u << 203u << 0u << sality << false << QStringLiteral("T203 neutral:")
                                  << sality << State::Neutralised;
    // Flag 0x80 changes only the state; the action text stays as it is when neutralised.
    QTest::newRow("undone") << 100u << 201u << 0x80u << sality << false << QStringLiteral("T201 neutral:")
                            << sality << State::Undone;
    QTest::newRow("deleted") << 100u << 201u << 0x04u << sality << false << QStringLiteral("T201 borrado:")
                             << sality << State::Deleted;
    // With 0x84, both the deleted and undone bits are set, and the row reads as deleted in both
    // action and state.
    QTest::newRow("deleted, then undone") << 100u << 201u << 0x84u << sality << false
                                          << QStringLiteral("T201 borrado:") << sality << State::Deleted;
    // In category 20 the action becomes the fixed suspicious text, yet the cached name still goes
    // into the detection field.
    QTest::newRow("suspicious file") << 20u << 201u << 0u << sality << false << QStringLiteral("Sospechoso")
                                     << sality << State::Neutralised;
    QTest::newRow("name not known yet") << 100u << 201u << 0u << QString() << false
                                        << QStringLiteral("T201 neutral:") << QString() << State::Neutralised;
    // A name that is given up exports the same empty detection as one not known yet.
    QTest::newRow("name given up on") << 100u << 201u << 0u << QString() << true
                                      << QStringLiteral("T201 neutral:") << QString() << State::Neutralised;
    // A name is data: never read as markup.
    QTest::newRow("name like markup")
        << 100u << 201u << 0u << QStringLiteral("<b>W32</b> &amp; co") << false
        << QStringLiteral("T201 neutral:") << QStringLiteral("<b>W32</b> &amp; co") << State::Neutralised;
}

void TestHistoryExport::entryBecomesARow() {
    QFETCH(uint, category);
    QFETCH(uint, itemType);
    QFETCH(uint, flags);
    QFETCH(QString, cachedName);
    QFETCH(bool, givenUp);
    QFETCH(QString, action);
    QFETCH(QString, detection);
    QFETCH(State, state);
    Fixture f;
    // A neighbour of the plainest kind with a name of its own, taken first: what the row gets is
    // its own, not the neighbour's.
    f.names[600].name = u"Vecino";
    // An empty cachedName leaves the cache holding an empty name for detection 501.
    f.names[501].name = cachedName.toStdU16String();
    if (givenUp)
        f.names[501].attempts = Fixture::kAttempts;
    // A right-to-left override is placed in the path to check that the location travels through
    // unchanged.
    const std::u16string_view location = u"C:\\datos\\f\u202Etxt.exe";
    // Element 1 is filled first with detection 600, so a row that wrongly took a neighbour's name
    // would show "Vecino".
    f.Fill({Element(1, 100, 201, 0, 600), Element(2, category, itemType, flags, 501, location)});

    const Rows rows = f.Export(false);
    QCOMPARE(rows.size(), std::size_t(2));
    QCOMPARE(rows[0].action, QStringLiteral("T201 neutral:"));
    QCOMPARE(rows[0].detection, QStringLiteral("Vecino"));
    const THistoryExportRow& row = rows[1];
    QCOMPARE(row.action, action);
    QCOMPARE(row.detection, detection);
    QCOMPARE(row.state, state);
    QCOMPARE(row.location, U(location));
    // Times depend only on n, so a freshly built Element(2) gives the same raw file time the row
    // must carry.
    QCOMPARE(row.fileTime, Element(2).actionTime);
    QCOMPARE(row.shownTime, QStringLiteral("t2"));
}

void TestHistoryExport::savesTheBytesExactly_data() {
    QTest::addColumn<QByteArray>("existing"); // null: no file there before
    QTest::addColumn<QByteArray>("bytes");
    // The bytes include a NUL and 0xFF, so the save must write raw bytes and not treat them as
    // text.
    const QByteArray bytes = B("action,\xC3\xB1\r\n\0\xFF"sv);
    QTest::newRow("new file") << QByteArray() << bytes;
    // The export is shorter than the old file, so any leftover run of 'x' would show that the file
    // was not truncated.
    QTest::newRow("over a longer file") << QByteArray(4096, 'x') << bytes;
    // An empty but non-null array means the old file must end up empty, not untouched.
    QTest::newRow("nothing over a file") << QByteArray("old") << QByteArray("");
}

void TestHistoryExport::savesTheBytesExactly() {
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("historial.csv"));
    // A null array means no file exists beforehand; an empty but non-null one would still create a
    // file.
    if (!existing.isNull())
        QVERIFY(WriteAll(path, existing));
    // The error starts out filled, so the test can check that a successful save empties it.
    QString error = QStringLiteral("stale");
    QVERIFY(SaveHistoryExport(path, bytes, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(ReadAll(path), bytes);
    // Only the target may remain, so no temporary file can be left behind after a successful save.
    QCOMPARE(FilesIn(dir.path()), QStringList{QStringLiteral("historial.csv")});
}

void TestHistoryExport::missingFolderLeavesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("no/such/folder/historial.csv"));
    QString error;
    QVERIFY(!SaveHistoryExport(path, "bytes", &error));
    QVERIFY(!error.isEmpty());
    // The failure must leave no folders behind, let alone the file itself.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(FilesIn(dir.path()), QStringList{});
    // No reason asked for: the answer alone.
    QVERIFY(!SaveHistoryExport(path, "bytes", nullptr));
}

void TestHistoryExport::readOnlyFolderKeepsTheOldFile() {
    // Root ignores the folder's permission bits, so this expected failure would not happen.
    if (geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("historial.json"));
    const QByteArray old = B("[\n{\"old\":1}\n]\n");
    QVERIFY(WriteAll(path, old));
    const QByteArray folder = QFile::encodeName(dir.path());
    // Only the folder loses write permission; the mode of the old file itself is left untouched.
    QCOMPARE(chmod(folder.constData(), 0555), 0);
    // The guard is declared after dir, so it runs first on any early return from a failed check.
    // This gives write permission back before QTemporaryDir tries to delete the folder.
    const auto restore = qScopeGuard([&folder] { chmod(folder.constData(), 0700); });
    QString error;
    QVERIFY(!SaveHistoryExport(path, B("[]\n"), &error));
    QVERIFY(!error.isEmpty());
    // The failed save must leave the old content byte for byte.
    QCOMPARE(ReadAll(path), old);
    QCOMPARE(FilesIn(dir.path()), QStringList{QStringLiteral("historial.json")});
}

// QTEST_GUILESS_MAIN runs the tests under a core application, since nothing here opens a window.
QTEST_GUILESS_MAIN(TestHistoryExport)
#include "tst_historycore_export.moc"
