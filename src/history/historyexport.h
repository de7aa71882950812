#pragma once

// The history taken out of the window, as a file a spreadsheet or a script reads.
//
// Both formats have the same columns, in this order and under these names:
//   action      the action's words, without the detection's link
//   detection   the detection's name; empty when unknown
//   location    the location as stored, hidden characters kept
//   time_utc    ISO 8601 in UTC to the second (2026-12-11T18:22:39Z); empty for an unknown time,
//               one before 1970 or one after 9999
//   time_shown  the time as the grid shows it
//   state       neutralised, undone or deleted
//
// CSV (RFC 4180): UTF-8 without a byte order mark, a header record first, CRLF after every
// record including the last; a field holding a quote, a comma, CR or LF is quoted, its quotes
// doubled. A text field starting with = + - @ TAB or CR gets an apostrophe in front (before the
// quoting) so that a spreadsheet never takes it for a formula.
//
// JSON (RFC 8259): UTF-8, an array with one object per line and the keys in the column order:
// "[\n{...},\n{...}\n]\n", or "[]\n" with no rows. Strings are escaped as the RFC wants, and
// U+2028 and U+2029 too (scripts choke on them raw); everything else is raw UTF-8. No apostrophes:
// it is data, not a sheet. An unknown time is "".
//
// In both, a lone surrogate becomes U+FFFD, and nothing is trimmed or read as markup.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class IHistoryWording;
class THistoryCore;

struct THistoryExportRow {
    enum class State { Neutralised, Undone, Deleted };
    QString action;             // the action as plain text (no markup, no detection link)
    QString detection;          // the detection's name; empty when unknown
    QString location;           // as stored (raw, hidden characters kept)
    std::uint64_t fileTime = 0; // FILETIME; 0 = unknown
    QString shownTime;          // the time as the grid shows it
    State state = State::Neutralised;
};

enum class THistoryExportFormat { Csv, Json };

// The rows of the history: with shownOnly, the view as shown (query and sort applied) in its
// order; otherwise every entry in store order (the order the service reported them), whatever
// the sort. nameOf gives a detection identifier's name ("" when unknown); "undefined" counts as
// unknown.
std::vector<THistoryExportRow>
HistoryExportRows(const THistoryCore& core, bool shownOnly, const IHistoryWording& wording,
                  const std::function<QString(std::uint32_t detectionId)>& nameOf);

QByteArray HistoryExportBytes(THistoryExportFormat format, const std::vector<THistoryExportRow>& rows);

// The time_utc column of a file time: "YYYY-MM-DDTHH:MM:SSZ", the fraction of a second dropped;
// empty for 0, a time before 1970-01-01T00:00:00Z or after 9999-12-31T23:59:59Z.
QByteArray HistoryExportTimeUtc(std::uint64_t fileTime);

// Writes the bytes to path through a temporary file in the same folder renamed over it at the end
// (QSaveFile): a failed write leaves no file and no half-written one, and any file that was there
// stays intact. On failure false and a short English reason in *error (when given), with the
// system's words.
bool SaveHistoryExport(const QString& path, const QByteArray& bytes, QString* error);
