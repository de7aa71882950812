/*
 * Turns the history core's entries into export rows, encodes those rows as CSV or JSON bytes, and
 * saves the bytes to a file. HistoryExportRows walks either the shown view or every entry, wording
 * each action once per kind and asking for each detection's name once. HistoryExportBytes then
 * writes the rows into one buffer sized ahead, turning UTF-16 straight into UTF-8 a field at a
 * time. SaveHistoryExport comes last and goes through QSaveFile. Once built, the rows are a
 * snapshot: encoding them never reads the core, the wording or the name source again.
 */
#include "history/historyexport.h"

#include "comm/store/detectionnames.h"
#include "history/historycore.h"

#include <QSaveFile>
#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace {

// Deleted is tested first, so an entry whose flags hold both bits exports as deleted.
THistoryExportRow::State StateOf(std::uint32_t flags) {
    if (flags & blflags::kDeleted)
        return THistoryExportRow::State::Deleted;
    if (flags & blflags::kUndone)
        return THistoryExportRow::State::Undone;
    return THistoryExportRow::State::Neutralised;
}

// The action's words depend on the entry's kind alone: worded once per kind, not once per entry
// (the wording's markup-to-text step is what a 100,000-row export would spend its time on).
class ActionWords {
public:
    explicit ActionWords(const IHistoryWording& wording) : m_wording(wording) {}

    // The key is the whole flags word, so two entries that differ only in a flag the wording
    // ignores are still worded apart. The element handed to the wording has only category,
    // itemType and flags set. The returned reference points into a std::map, so it stays valid
    // while later kinds are inserted.
    const QString& Of(const THistoryEntry& entry) {
        const Kind kind{entry.category, entry.itemType, entry.flags};
        auto it = m_texts.find(kind);
        if (it == m_texts.end()) {
            ST_BLELEMENT element;
            element.category = entry.category;
            element.itemType = entry.itemType;
            element.flags = entry.flags;
            it = m_texts.emplace(kind, m_wording.PlainText(m_wording.ActionText(element))).first;
        }
        return it->second;
    }

private:
    using Kind = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
    const IHistoryWording& m_wording;
    std::map<Kind, QString> m_texts;
};

// Names asked for once per detection, so that one export reads one name for all its rows.
class Names {
public:
    explicit Names(const std::function<QString(std::uint32_t)>& nameOf) : m_nameOf(nameOf) {}

    // An empty nameOf gives an empty name. A name equal to the undefined marker is stored empty,
    // so an undefined detection and an unknown one export alike. Empty results are cached too, so
    // nameOf runs at most once per identifier.
    const QString& Of(std::uint32_t detectionId) {
        auto it = m_names.find(detectionId);
        if (it == m_names.end()) {
            QString name = m_nameOf ? m_nameOf(detectionId) : QString();
            if (name == m_undefined)
                name.clear();
            it = m_names.emplace(detectionId, std::move(name)).first;
        }
        return it->second;
    }

private:
    // Only a reference is kept, so a Names must not outlive the function it was built from; in
    // HistoryExportRows that function is the caller's parameter.
    const std::function<QString(std::uint32_t)>& m_nameOf;
    const QString m_undefined = QString::fromStdU16String(TMapDetectionID::kUndefined);
    std::unordered_map<std::uint32_t, QString> m_names;
};

// Bytes written through a pointer into room made ahead, a field at a time: a byte-by-byte
// append costs more than the encoding itself.
class ByteWriter {
public:
    // The array is resized, not just reserved: its size is the room, and m_used marks the end of
    // what has been written.
    explicit ByteWriter(qsizetype expected) { m_bytes.resize(std::max<qsizetype>(expected, 64)); }

    // Room for at least n more bytes, at the end of what was written.
    char* Room(qsizetype n) {
        // Grows to twice the current size or to the need, whichever is larger. The pointer it
        // returns is invalid after the next Room call, so each WroteTo must come before the next
        // Room.
        if (m_used + n > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_used + n));
        return m_bytes.data() + m_used;
    }
    // Takes the bytes up to end, a pointer into the room last made.
    void WroteTo(const char* end) { m_used = end - m_bytes.constData(); }
    void Put(std::string_view text) {
        char* p = Room(static_cast<qsizetype>(text.size()));
        WroteTo(std::copy(text.begin(), text.end(), p));
    }
    // Cuts the array to the written length; the writer is empty afterwards.
    QByteArray Take() {
        m_bytes.resize(m_used);
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    qsizetype m_used = 0;
};

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The caller must leave room for four bytes. For example U+00E9 becomes 0xC0|(0xE9>>6) = 0xC3,
// then 0x80|(0xE9&0x3F) = 0xA9.
char* PutUtf8(char* p, char32_t c) {
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (c >> 18));
        *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

// The code point that starts at *s (a pair taken whole, a lone surrogate as U+FFFD); s moves past it.
char32_t NextCodePoint(const char16_t*& s, const char16_t* end) {
    // For example the pair D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = U+1F600. A low surrogate
    // on its own, or a high one not followed by a low one, uses up one unit and gives U+FFFD.
    const char16_t u = *s++;
    if (u < 0xD800 || u > 0xDFFF)
        return u;
    if (IsHighSurrogate(u) && s != end && IsLowSurrogate(*s)) {
        const char16_t low = *s++;
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
    }
    return 0xFFFD;
}

bool IsFormulaLeader(char16_t u) {
    return u == u'=' || u == u'+' || u == u'-' || u == u'@' || u == u'\t' || u == u'\r';
}

void PutCsvField(ByteWriter& out, const QString& text) {
    const auto* s = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = s + text.size();
    const bool quoted =
        std::any_of(s, end, [](char16_t u) { return u == u'"' || u == u',' || u == u'\r' || u == u'\n'; });
    // A unit is at most three bytes, a doubled quote two; the apostrophe and the quotes three more.
    char* p = out.Room(text.size() * 3 + 3);
    // The apostrophe goes after the opening quote, so =SUM(A1,B1) is written as "'=SUM(A1,B1)".
    // Only the first unit is tested: " =1" gets no apostrophe.
    if (quoted)
        *p++ = '"';
    if (s != end && IsFormulaLeader(*s))
        *p++ = '\'';
    while (s != end) {
        // ASCII is copied unit by unit. A quote in the text always makes the field quoted, so
        // doubling it here is always inside quotes.
        if (*s < 0x80) {
            if (*s == u'"')
                *p++ = '"';
            *p++ = static_cast<char>(*s++);
        } else {
            p = PutUtf8(p, NextCodePoint(s, end));
        }
    }
    if (quoted)
        *p++ = '"';
    out.WroteTo(p);
}

void PutJsonString(ByteWriter& out, const QString& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto* s = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = s + text.size();
    // A unit is at most six bytes (\u00XX, \u2028); the quotes two more.
    char* p = out.Room(text.size() * 6 + 2);
    *p++ = '"';
    while (s != end) {
        const char16_t u = *s;
        // Printable ASCII other than the quote and the backslash, DEL included, is copied as it
        // is.
        if (u >= 0x20 && u < 0x80 && u != u'"' && u != u'\\') {
            *p++ = static_cast<char>(u);
            ++s;
            continue;
        }
        if (u >= 0x80 && u != 0x2028 && u != 0x2029) {
            p = PutUtf8(p, NextCodePoint(s, end));
            continue;
        }
        ++s;
        *p++ = '\\';
        switch (u) {
        case u'"':
            *p++ = '"';
            break;
        case u'\\':
            *p++ = '\\';
            break;
        case u'\n':
            *p++ = 'n';
            break;
        case u'\r':
            *p++ = 'r';
            break;
        case u'\t':
            *p++ = 't';
            break;
        case u'\b':
            *p++ = 'b';
            break;
        case u'\f':
            *p++ = 'f';
            break;
        default:
            *p++ = 'u';
            *p++ = kHex[(u >> 12) & 0xF];
            *p++ = kHex[(u >> 8) & 0xF];
            *p++ = kHex[(u >> 4) & 0xF];
            *p++ = kHex[u & 0xF];
            break;
        }
    }
    *p++ = '"';
    out.WroteTo(p);
}

// A value outside the three names falls through to neutralised.
std::string_view StateText(THistoryExportRow::State state) {
    switch (state) {
    case THistoryExportRow::State::Undone:
        return "undone";
    case THistoryExportRow::State::Deleted:
        return "deleted";
    case THistoryExportRow::State::Neutralised:
        break;
    }
    return "neutralised";
}

// A file time counts ticks of 100 nanoseconds since 1601.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01, and from 1970 to the last second of 9999.
constexpr std::uint64_t kEpochSeconds = 11'644'473'600;
constexpr std::uint64_t kLastUnixSecond = 253'402'300'799;

// Writes the 20 characters of the time, or nothing; the end.
char* PutTimeUtc(char* p, std::uint64_t fileTime) {
    // Integer division drops the fraction of a second. Out of range, nothing is written, so the
    // CSV field is empty and JSON gets "".
    const std::uint64_t seconds = fileTime / kTicksPerSecond;
    if (fileTime == 0 || seconds < kEpochSeconds || seconds - kEpochSeconds > kLastUnixSecond)
        return p;
    const std::uint64_t unixSeconds = seconds - kEpochSeconds;
    const std::uint64_t secondOfDay = unixSeconds % 86400;
    // Days to a civil date (proleptic Gregorian), counting from 0000-03-01 so that the leap day
    // falls at the end of a year.
    const std::uint64_t z = unixSeconds / 86400 + 719'468;
    const std::uint64_t era = z / 146'097;
    const std::uint64_t dayOfEra = z - era * 146'097;
    const std::uint64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::uint64_t mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = static_cast<unsigned>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    const unsigned year = static_cast<unsigned>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    // The year is written as two pairs, so it always takes four digits: 2026 becomes "20" and
    // "26".
    const auto two = [&p](unsigned v) {
        *p++ = static_cast<char>('0' + v / 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    two(year / 100);
    two(year % 100);
    *p++ = '-';
    two(month);
    *p++ = '-';
    two(day);
    *p++ = 'T';
    two(static_cast<unsigned>(secondOfDay / 3600));
    *p++ = ':';
    two(static_cast<unsigned>(secondOfDay / 60 % 60));
    *p++ = ':';
    two(static_cast<unsigned>(secondOfDay % 60));
    *p++ = 'Z';
    return p;
}

// Exactly 20 bytes, the length of a full time; an empty time uses none of them.
void PutTime(ByteWriter& out, std::uint64_t fileTime) {
    out.WroteTo(PutTimeUtc(out.Room(20), fileTime));
}

// Only a size hint: if the texts run longer, ByteWriter grows.
qsizetype ExpectedSize(const std::vector<THistoryExportRow>& rows) {
    qsizetype units = 0;
    for (const THistoryExportRow& row : rows)
        units += row.action.size() + row.detection.size() + row.location.size() + row.shownTime.size();
    // Mostly ASCII; the keys, the time and the separators of a JSON row take about 110 bytes.
    return units + units / 8 + static_cast<qsizetype>(rows.size()) * 128 + 64;
}

// The header is always written. time_utc and state are never quoted: they cannot hold a quote, a
// comma, CR or LF.
QByteArray CsvBytes(const std::vector<THistoryExportRow>& rows) {
    ByteWriter out(ExpectedSize(rows));
    out.Put("action,detection,location,time_utc,time_shown,state\r\n");
    for (const THistoryExportRow& row : rows) {
        PutCsvField(out, row.action);
        out.Put(",");
        PutCsvField(out, row.detection);
        out.Put(",");
        PutCsvField(out, row.location);
        out.Put(",");
        PutTime(out, row.fileTime);
        out.Put(",");
        PutCsvField(out, row.shownTime);
        out.Put(",");
        out.Put(StateText(row.state));
        out.Put("\r\n");
    }
    return out.Take();
}

// Every object after the first begins with ",\n", so the last one has no trailing comma.
QByteArray JsonBytes(const std::vector<THistoryExportRow>& rows) {
    if (rows.empty())
        return QByteArrayLiteral("[]\n");
    ByteWriter out(ExpectedSize(rows));
    out.Put("[\n");
    bool first = true;
    for (const THistoryExportRow& row : rows) {
        out.Put(first ? "{\"action\":" : ",\n{\"action\":");
        first = false;
        PutJsonString(out, row.action);
        out.Put(",\"detection\":");
        PutJsonString(out, row.detection);
        out.Put(",\"location\":");
        PutJsonString(out, row.location);
        out.Put(",\"time_utc\":\"");
        PutTime(out, row.fileTime);
        out.Put("\",\"time_shown\":");
        PutJsonString(out, row.shownTime);
        out.Put(",\"state\":\"");
        out.Put(StateText(row.state));
        out.Put("\"}");
    }
    out.Put("\n]\n");
    return out.Take();
}

} // namespace

// With shownOnly the rows follow ShownAt order; otherwise they follow Entries order. The action
// comes from the wording rather than from entry.actionText, so it carries neither markup nor the
// detection link. The location is entry.location, not shownLocation.
std::vector<THistoryExportRow>
HistoryExportRows(const THistoryCore& core, bool shownOnly, const IHistoryWording& wording,
                  const std::function<QString(std::uint32_t detectionId)>& nameOf) {
    ActionWords actions(wording);
    Names names(nameOf);
    const auto rowOf = [&](const THistoryEntry& entry) {
        THistoryExportRow row;
        row.action = actions.Of(entry);
        row.detection = names.Of(entry.detectionId);
        row.location = entry.location;
        row.fileTime = entry.actionTime;
        row.shownTime = entry.timeText;
        row.state = StateOf(entry.flags);
        return row;
    };
    std::vector<THistoryExportRow> rows;
    if (shownOnly) {
        rows.reserve(core.ShownCount());
        for (std::size_t r = 0; r < core.ShownCount(); ++r)
            rows.push_back(rowOf(*core.ShownAt(r)));
    } else {
        rows.reserve(core.Entries().size());
        for (const THistoryEntry& entry : core.Entries())
            rows.push_back(rowOf(entry));
    }
    return rows;
}

// Any format other than Json gives CSV.
QByteArray HistoryExportBytes(THistoryExportFormat format, const std::vector<THistoryExportRow>& rows) {
    return format == THistoryExportFormat::Json ? JsonBytes(rows) : CsvBytes(rows);
}

QByteArray HistoryExportTimeUtc(std::uint64_t fileTime) {
    // Twenty bytes are enough: PutTimeUtc writes either exactly 20 or none.
    char text[20];
    const char* end = PutTimeUtc(text, fileTime);
    return QByteArray(text, end - text);
}

bool SaveHistoryExport(const QString& path, const QByteArray& bytes, QString* error) {
    // Each failure message is the step that failed, a colon, then the system's reason.
    const auto fail = [error](const char* what, const QString& reason) {
        if (error)
            *error = QLatin1String(what) + QLatin1String(": ") + reason;
        return false;
    };
    // The temporary file lives beside the target and replaces it only once complete; never a
    // direct write, which would leave a half-written file behind a full disk.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail("Cannot create the file", file.errorString());
    // A short write counts as a failure. The reason is read first, then cancelWriting discards the
    // temporary file, and the target stays as it was.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail("Cannot write the file", reason);
    }
    // The rename over the target happens in commit; if it fails, the target is left untouched.
    if (!file.commit())
        return fail("Cannot finish the file", file.errorString());
    // On success any earlier message is cleared.
    if (error)
        error->clear();
    return true;
}
