/*
 * Caches detection names by identifier and fetches them in batches. Rows register the names they
 * wait for through AddWaitingRow. RequestDetectionNames keeps at most one batch in flight through
 * the requester. ApplyReply stores the names that arrived and releases the waiting rows. The
 * requested flag marks the in-flight batch, and attempts caps how often an identifier is asked for
 * before NameOf reports it undefined.
 */
#include "comm/store/detectionnames.h"

#include <algorithm>

std::u16string TMapDetectionID::NameOf(std::uint32_t id, std::int32_t maxAttempts) const {
    const auto it = find(id);
    if (it == end())
        return {};
    const stDetectionName& entry = it->second;
    // With maxAttempts 3, a nameless entry asked for three times, with no request running, reads
    // as undefined; after only two attempts it still reads as empty.
    if (entry.name.empty() && entry.attempts >= maxAttempts && !entry.requested)
        return kUndefined;
    return entry.name;
}

void TMapDetectionID::AddWaitingRow(std::uint32_t id, std::int32_t key) {
    (*this)[id].waitingRows.push_back(key);
}

bool TMapDetectionID::RequestDetectionNames(IDetectionRequester& requester, std::int32_t batchSize,
                                            std::int32_t maxAttempts) {
    if (requester.Busy())
        return true;
    // Any entry still marked requested means a reply is due, so no second batch is sent until it
    // arrives.
    if (std::any_of(begin(), end(), [](const auto& item) { return item.second.requested; }))
        return true;

    const std::size_t limit = static_cast<std::size_t>(std::max(batchSize, 1));
    std::vector<std::uint32_t> batch;
    for (auto& [id, entry] : *this) {
        if (batch.size() == limit)
            break;
        // Entries with a name, or with no attempts left, are passed over. The map's order makes
        // each batch take the lowest identifiers still needing a name.
        if (entry.name.empty() && entry.attempts < maxAttempts) {
            entry.requested = true;
            ++entry.attempts;
            batch.push_back(id);
        }
    }
    if (batch.empty())
        return false;

    requester.SetInFlight(batch);
    if (requester.Send(batch))
        return true;
    // Refused: nothing is in flight, and the same names are asked for on the next call.
    for (std::uint32_t id : batch)
        (*this)[id].requested = false;
    requester.SetInFlight({});
    return false;
}

void TMapDetectionID::ApplyReply(const std::vector<std::uint32_t>& inFlight, const Names* namesOrNull,
                                 const std::function<void(std::int32_t key)>& notifyRow) {
    if (namesOrNull) {
        for (const auto& [detectionId, name] : *namesOrNull) {
            const auto it = find(detectionId);
            // An empty name would turn a received one back into a pending one.
            if (it != end() && !name.empty())
                it->second.name = name;
        }
    }
    // Every in-flight identifier is released, whether or not a name came, so a failed reply leaves
    // its entries to be asked for again until their attempts run out. The waiting rows are swapped
    // out before notification, so a handler that registers a row again keeps it for the next
    // reply.
    for (std::uint32_t id : inFlight) {
        const auto it = find(id);
        if (it == end())
            continue;
        it->second.requested = false;
        listInt waiting;
        waiting.swap(it->second.waitingRows);
        if (notifyRow)
            for (std::int32_t key : waiting)
                notifyRow(key);
    }
}
