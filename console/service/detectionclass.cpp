/*
 * Classifies a detection from the name the engine reports, and strips the suffix that unofficial
 * signatures carry. The name is split into words on dots, dashes, underscores and slashes. Words
 * are compared whole and without regard to case: the first word picks the category, and the words
 * anywhere in the name pick the item type.
 */
#include "service/detectionclass.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr std::uint32_t kAdware = 201;
constexpr std::uint32_t kToolbar = 202;
constexpr std::uint32_t kNetworkTool = 203;
constexpr std::uint32_t kOther = 204;
constexpr std::uint32_t kSpyware = 205;
constexpr std::uint32_t kRemoteAccess = 206;

// A match needs the whole word to equal a candidate, ignoring case. "Spy" matches the word "SPY"
// but not the word "MySpy".
bool HasWord(const QStringList& words, std::initializer_list<const char*> wanted) {
    for (const QString& w : words)
        for (const char* candidate : wanted)
            if (w.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

} // namespace

DetectionClass ClassifyDetection(const QString& name) {
    static const QRegularExpression separators(QStringLiteral("[.\\-_/]"));
    // Empty pieces are dropped, so "PUA..Adware" gives the two words "PUA" and "Adware".
    const QStringList words = name.split(separators, Qt::SkipEmptyParts);
    // For a name with no words this is an empty string, which matches neither prefix, so such a
    // name ends as malware of type kOther.
    const QString first = words.value(0);
    // Computed over every word, the first one included, and used both for unwanted applications
    // and for malware.
    const bool spyware = HasWord(words, {"Spyware", "Spy", "Keylogger", "Infostealer"});
    if (first.compare(QLatin1String("PUA"), Qt::CaseInsensitive) == 0) {
        std::uint32_t type = kOther;
        // The first test that matches wins. "PUA.Win.Adware.Spy" is Adware (201) despite "Spy",
        // and "PUA.RAT.Spy" is remote access (206), because those tests come before the spyware
        // one.
        if (HasWord(words, {"Adware"}))
            type = kAdware;
        else if (HasWord(words, {"Toolbar"}))
            type = kToolbar;
        else if (HasWord(words, {"RemoteAdmin", "RemoteAccess", "RAT", "Remote"}))
            type = kRemoteAccess;
        else if (spyware)
            type = kSpyware;
        else if (HasWord(words, {"Tool", "NetTool", "HackTool", "NetTools"}))
            type = kNetworkTool;
        return {detectioncategory::kUnwanted, type};
    }
    if (first.compare(QLatin1String("Heuristics"), Qt::CaseInsensitive) == 0 ||
        first.compare(QLatin1String("Heuristic"), Qt::CaseInsensitive) == 0)
        return {detectioncategory::kHeuristic, kOther};
    return {detectioncategory::kMalware, spyware ? kSpyware : kOther};
}

// Trims first, then removes one trailing ".UNOFFICIAL", compared with case. For example, "
// Win.Test.UNOFFICIAL " becomes "Win.Test".
QString CleanDetectionName(const QString& name) {
    static const QString suffix = QStringLiteral(".UNOFFICIAL");
    QString clean = name.trimmed();
    if (clean.endsWith(suffix))
        clean.chop(suffix.size());
    return clean;
}
