#include "history/historysearch.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kCachedSearches = 8;
const QChar kSeparatorChar(THistorySearch::kSeparator);

// A literal, case-sensitive substring test over already folded texts: the first character is
// found by the fast single-character scan, the rest compared in place.
bool ContainsLiteral(QStringView haystack, QStringView needle) {
    const qsizetype n = needle.size();
    if (n == 0)
        return true;
    const qsizetype last = haystack.size() - n;
    const QChar first = needle.front();
    const QStringView rest = needle.mid(1);
    qsizetype from = 0;
    while (from <= last) {
        const qsizetype at = haystack.indexOf(first, from);
        if (at < 0 || at > last)
            return false;
        if (haystack.mid(at + 1, n - 1) == rest)
            return true;
        from = at + 1;
    }
    return false;
}

// Finds a literal in a long text: Horspool's skips, keyed by the low byte of each character
// (a shared key only makes a skip shorter, never wrong); a single character goes to the
// vectorised character scan.
class LiteralFinder {
public:
    explicit LiteralFinder(QStringView needle) : m_needle(needle) {
        const qsizetype m = needle.size();
        m_skip.fill(m);
        for (qsizetype i = 0; i + 1 < m; ++i)
            m_skip[needle[i].unicode() & 0xFF] = m - 1 - i;
    }
    qsizetype Find(QStringView haystack, qsizetype from) const {
        const qsizetype m = m_needle.size();
        if (m == 1)
            return haystack.indexOf(m_needle.front(), from);
        const char16_t* text = haystack.utf16();
        const char16_t* pattern = m_needle.utf16();
        const char16_t lastChar = pattern[m - 1];
        const qsizetype end = haystack.size() - m;
        for (qsizetype at = from; at <= end;) {
            const char16_t c = text[at + m - 1];
            if (c == lastChar && std::char_traits<char16_t>::compare(text + at, pattern, m - 1) == 0)
                return at;
            at += m_skip[c & 0xFF];
        }
        return -1;
    }

private:
    QStringView m_needle;
    std::array<qsizetype, 256> m_skip{};
};

} // namespace

QString THistorySearch::SearchedText(const QString& plainAction, const QString& searchedLocation,
                                     const QString& timeText) {
    return (plainAction + kSeparatorChar + searchedLocation + kSeparatorChar + timeText).toCaseFolded();
}

void THistorySearch::Clear() {
    ClearBuffer();
    m_lastQuery.clear();
    m_lastExact = false;
    ++m_version;
}

void THistorySearch::ClearBuffer() {
    m_buffer.clear();
    m_offsets.assign(1, 0);
    m_segmentEntry.clear();
    m_segmentAction.clear();
    m_segmentLocation.clear();
    m_bufferChars.reset();
    m_actionParts.Clear();
    m_locationParts.Clear();
    m_deadChars = 0;
    m_bufferValid = true;
}

void THistorySearch::Added(std::size_t first) {
    if (m_bufferValid) {
        if (m_buffer.capacity() < m_buffer.size() + 4096) {
            // Growing by doubling copied the whole buffer inside one fill batch; half as much again
            // of what the entries so far needed keeps the copies rare and small.
            const qsizetype perEntry =
                m_entries.empty()
                    ? 96
                    : m_buffer.size() / static_cast<qsizetype>(std::max<std::size_t>(first, 1)) + 8;
            m_buffer.reserve(std::max<qsizetype>(m_buffer.size() * 3 / 2,
                                                 static_cast<qsizetype>(m_entries.size()) * perEntry));
        }
        for (std::size_t i = first; i < m_entries.size(); ++i)
            AppendSegment(i);
    }
    ++m_version;
}

void THistorySearch::Changed(std::size_t index) {
    if (m_bufferValid) {
        DropSegment(index);
        AppendSegment(index);
    }
    ++m_version;
}

void THistorySearch::Removing(std::size_t index) {
    if (m_bufferValid) {
        DropSegment(index);
        for (std::uint32_t& e : m_segmentEntry)
            if (e != kNone && e > index)
                --e;
    }
    ++m_version;
}

void THistorySearch::Removing(const std::vector<std::uint32_t>& indices) {
    if (m_bufferValid && !indices.empty()) {
        for (const std::uint32_t index : indices)
            DropSegment(index);
        // Each remaining entry moves down by the number of removed ones before it.
        for (std::uint32_t& e : m_segmentEntry)
            if (e != kNone)
                e -= static_cast<std::uint32_t>(std::lower_bound(indices.begin(), indices.end(), e) -
                                                indices.begin());
    }
    ++m_version;
}

void THistorySearch::AppendSegment(std::size_t index) {
    THistoryEntry& entry = m_entries[index];
    entry.searchSegment = static_cast<std::uint32_t>(m_segmentEntry.size());
    m_segmentEntry.push_back(static_cast<std::uint32_t>(index));
    // A query without the separator never spans it: each part is searched on its own. Actions
    // and locations repeat among entries, so each distinct one is kept, and tested, once; the
    // buffer holds the times.
    const QStringView text(entry.searchText);
    const qsizetype first = text.indexOf(kSeparatorChar);
    const qsizetype second = text.indexOf(kSeparatorChar, first + 1);
    m_segmentAction.push_back(m_actionParts.IdOf(text.left(first)));
    m_segmentLocation.push_back(m_locationParts.IdOf(text.sliced(first + 1, second - first - 1)));
    const QStringView time = text.sliced(second + 1);
    for (const QChar c : time)
        m_bufferChars.set(c.unicode());
    m_buffer.append(time).append(kSeparatorChar);
    m_offsets.push_back(static_cast<std::size_t>(m_buffer.size()));
}

void THistorySearch::DropSegment(std::size_t index) {
    const std::uint32_t segment = m_entries[index].searchSegment;
    if (segment >= m_segmentEntry.size())
        return;
    m_segmentEntry[segment] = kNone;
    m_deadChars += m_offsets[segment + 1] - m_offsets[segment];
    m_entries[index].searchSegment = UINT32_MAX;
}

void THistorySearch::EnsureBuffer() {
    // Rebuilt in entry order when new, or when most of it is texts no entry has now.
    if (m_bufferValid && m_deadChars <= static_cast<std::size_t>(m_buffer.size()) / 2)
        return;
    ClearBuffer();
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        AppendSegment(i);
}

bool THistorySearch::Matches(const THistoryEntry& entry, const QString& folded) const {
    if (!folded.contains(kSeparatorChar))
        return ContainsLiteral(entry.searchText, folded);
    // A query that holds the separator is compared with each part on its own.
    for (const QStringView part : QStringView(entry.searchText).tokenize(kSeparatorChar, Qt::KeepEmptyParts))
        if (ContainsLiteral(part, folded))
            return true;
    return false;
}

bool THistorySearch::BufferMayHold(const QString& folded) const {
    for (const QChar c : folded)
        if (!m_bufferChars.test(c.unicode()))
            return false;
    return true;
}

std::uint32_t THistorySearch::Parts::IdOf(QStringView part) {
    const QString text = part.toString();
    auto id = ids.constFind(text);
    if (id == ids.constEnd()) {
        id = ids.insert(text, static_cast<std::uint32_t>(texts.size()));
        texts.push_back(text);
    }
    return *id;
}

void THistorySearch::Parts::Clear() {
    ids.clear();
    texts.clear();
}

std::vector<std::uint8_t> THistorySearch::Parts::Hits(const QString& folded) const {
    std::vector<std::uint8_t> hits(texts.size(), 0);
    for (std::size_t i = 0; i < texts.size(); ++i)
        hits[i] = ContainsLiteral(texts[i], folded) ? 1 : 0;
    return hits;
}

void THistorySearch::SearchFrom(std::size_t first, const QString& folded, Hits& out) const {
    out.resize(m_entries.size(), 0);
    for (std::size_t i = first; i < m_entries.size(); ++i)
        out[i] = Matches(m_entries[i], folded) ? 1 : 0;
}

// Every entry's text in one run; an entry whose action part matches needs no scan of its own.
void THistorySearch::ScanAll(const QString& folded, Hits& out) {
    out.assign(m_entries.size(), 0);
    if (folded.contains(kSeparatorChar)) {
        SearchFrom(0, folded, out);
        return;
    }
    EnsureBuffer();
    const std::vector<std::uint8_t> actionHit = m_actionParts.Hits(folded);
    const std::vector<std::uint8_t> locationHit = m_locationParts.Hits(folded);
    const LiteralFinder finder(folded);
    const QStringView buffer(m_buffer);
    const std::size_t segments = m_segmentEntry.size();
    // Times are digits and a few signs: a query with a letter they never hold needs no scan.
    qsizetype next = BufferMayHold(folded) ? finder.Find(buffer, 0) : -1;
    for (std::size_t segment = 0; segment < segments; ++segment) {
        const std::uint32_t entry = m_segmentEntry[segment];
        if (entry == kNone)
            continue;
        bool hit = actionHit[m_segmentAction[segment]] != 0 || locationHit[m_segmentLocation[segment]] != 0;
        if (!hit && next >= 0) {
            const auto start = static_cast<qsizetype>(m_offsets[segment]);
            if (next < start)
                next = finder.Find(buffer, start);
            hit = next >= 0 && next < static_cast<qsizetype>(m_offsets[segment + 1]);
        }
        if (hit)
            out[entry] = 1;
    }
}

// Typing on: only the entries the shorter query found can hold the longer one.
void THistorySearch::Refine(const QString& folded, Hits& out) {
    EnsureBuffer();
    const std::vector<std::uint8_t> actionHit = m_actionParts.Hits(folded);
    const std::vector<std::uint8_t> locationHit = m_locationParts.Hits(folded);
    const LiteralFinder finder(folded);
    const QStringView buffer(m_buffer);
    const bool scanTimes = BufferMayHold(folded);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!out[i])
            continue;
        const std::uint32_t segment = m_entries[i].searchSegment;
        bool match;
        if (segment < m_segmentEntry.size() && m_segmentEntry[segment] == i) {
            const auto start = static_cast<qsizetype>(m_offsets[segment]);
            const auto end = static_cast<qsizetype>(m_offsets[segment + 1]);
            match = actionHit[m_segmentAction[segment]] != 0 ||
                    locationHit[m_segmentLocation[segment]] != 0 ||
                    (scanTimes && finder.Find(buffer.sliced(start, end - start), 0) >= 0);
        } else {
            match = Matches(m_entries[i], folded);
        }
        out[i] = match ? 1 : 0;
    }
}

void THistorySearch::Search(const QString& folded, Hits& out) {
    if (m_cacheVersion != m_version) {
        m_cache.clear();
        m_cacheVersion = m_version;
        m_lastExact = false;
    }
    const auto cached =
        std::find_if(m_cache.begin(), m_cache.end(), [&](const Cached& c) { return c.folded == folded; });
    if (cached != m_cache.end()) {
        out = cached->matches;
    } else {
        // Testing the entries one by one beats one scan of the buffer only while they are few.
        const bool refine = m_lastExact && !m_lastQuery.isEmpty() && folded.contains(m_lastQuery) &&
                            !folded.contains(kSeparatorChar) && out.size() == m_entries.size() &&
                            m_lastHits * 8 < m_entries.size();
        if (refine)
            Refine(folded, out);
        else
            ScanAll(folded, out);
        if (m_cache.size() == kCachedSearches)
            m_cache.erase(m_cache.begin());
        m_cache.push_back({folded, out});
    }
    m_lastQuery = folded;
    m_lastExact = true;
    m_lastHits = static_cast<std::size_t>(std::count(out.begin(), out.end(), std::uint8_t(1)));
}
