// Arbitrary bytes as a service reply (or request): decoding must never crash, read out of
// bounds, allocate without limit or throw; whatever decoded completely must encode again and
// decode to the same shape; decoded pages and names must go into the store and the cache.
#include "comm/nano/codec.h"
#include "comm/nano/messages.h"
#include "comm/store/blaitemex.h"
#include "comm/store/detectionnames.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Prints the finding to stderr and aborts, so the fuzzer records the input as a crash; nothing can
// catch or return past it.
void Finding(const char* what) {
    std::fprintf(stderr, "fuzz_reply: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what) {
    if (!condition)
        Finding(what);
}

// Element counts and list fields of the payload classes that carry lists.
bool SameShape(const INanoSerializable& a, const INanoSerializable& b) {
    // Only payloads that report the same class name are compared further; b is then cast to the
    // same type as a.
    if (a.GetClassName() != b.GetClassName())
        return false;
    // A list page matches when its element count, nextPosition and listHandle agree and each
    // element has the same identifier, actionTime and flags; other element fields are not
    // compared. A page that matches falls through to the checks below and ends at true.
    if (const auto* x = dynamic_cast<const CRspModBlaGetList*>(&a)) {
        const auto* y = dynamic_cast<const CRspModBlaGetList*>(&b);
        if (x->elements.size() != y->elements.size() || x->nextPosition != y->nextPosition ||
            x->listHandle != y->listHandle)
            return false;
        for (std::size_t i = 0; i < x->elements.size(); ++i)
            if (x->elements[i].identifier != y->elements[i].identifier ||
                x->elements[i].actionTime != y->elements[i].actionTime ||
                x->elements[i].flags != y->elements[i].flags)
                return false;
    }
    // The whole results vector is compared with its own equality operator.
    if (const auto* x = dynamic_cast<const RspModAvIemGetInfo*>(&a))
        return x->results == dynamic_cast<const RspModAvIemGetInfo*>(&b)->results;
    if (const auto* x = dynamic_cast<const CMsgModAvIemGetInfo*>(&a))
        return x->identifiers == dynamic_cast<const CMsgModAvIemGetInfo*>(&b)->identifiers;
    // Payload classes without lists match on their class name alone.
    return true;
}

// Every decoded envelope must encode to some bytes, even one whose payload stopped partway. Only a
// complete payload is decoded again and compared on module, result code and shape.
void ReEncode(const ReplyEnvelope& reply) {
    const std::vector<std::uint8_t> bytes =
        EncodeEnvelope(reply.moduleId, static_cast<std::uint32_t>(reply.resultCode), reply.payload.get());
    Check(!bytes.empty(), "a decoded envelope does not encode");
    if (!reply.payloadComplete)
        return;
    const auto again = DecodeEnvelope(bytes.data(), bytes.size());
    Check(again && again->decoded && again->payloadComplete, "re-encoded bytes do not decode");
    Check(again->moduleId == reply.moduleId && again->resultCode == reply.resultCode,
          "envelope fields changed");
    Check(SameShape(*reply.payload, *again->payload), "payload changed shape when encoded again");
}

// An icon with nothing in it, so the store's icon loader never reads a file.
struct NoIcon final : ItemIcon {};

// Send accepts a batch of even size and refuses one of odd size, so both outcomes reach the cache.
// For example, 2 identifiers set busy and return true, while 3 return false.
struct Requester final : IDetectionRequester {
    bool busy = false;
    std::vector<std::uint32_t> inFlight;
    bool Busy() const override { return busy; }
    void SetInFlight(std::vector<std::uint32_t> batch) override { inFlight = std::move(batch); }
    bool Send(const std::vector<std::uint32_t>& batch) override {
        busy = batch.size() % 2 == 0; // accept some, refuse others
        return busy;
    }
};

// The same page is appended twice, once before and once after SetResetPending(false). Each entry
// then has its icon loaded and is copied, and the first entry is removed by its key.
void IntoStore(const CRspModBlaGetList& page) {
    CBlaItemEx store;
    store.SetIconLoader([](const std::u16string&) { return std::make_shared<NoIcon>(); });
    store.AppendPage(page.elements);
    store.SetResetPending(false);
    store.AppendPage(page.elements);
    for (std::size_t i = 0; i < store.Count(); ++i) {
        store.IconFor(i);
        stBlaElements copy;
        Check(store.CopyEntry(i, copy), "entry in range cannot be copied");
        // The location is optional, and text that is present must stay within kMaxText.
        Check(!copy.element.location || copy.element.location->size() <= ST_BLELEMENT::kMaxText,
              "text too long");
    }
    if (store.Count() > 0)
        Check(store.Remove(store.EntryAt(0)->key), "first entry cannot be removed");
}

void IntoCache(const RspModAvIemGetInfo& info) {
    TMapDetectionID cache;
    // The lowest bit of each identifier is flipped before it waits, so the names applied below are
    // partly for identifiers that were never waited for. For example, 4 waits as 5.
    for (const auto& result : info.results)
        cache.AddWaitingRow(result.detectionId ^ 1u, static_cast<std::int32_t>(result.valueA));
    Requester requester;
    // The size modulo 4 keeps the second argument between 0 and 3.
    cache.RequestDetectionNames(requester, static_cast<std::int32_t>(info.results.size() % 4), 3);
    TMapDetectionID::Names names;
    for (const auto& result : info.results)
        names.emplace_back(result.detectionId, result.name);
    // The batch passed here is whatever the cache handed to SetInFlight, which may be empty.
    cache.ApplyReply(requester.inFlight, &names, [](std::int32_t) {});
    for (const auto& result : info.results)
        cache.NameOf(result.detectionId, 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reply = DecodeEnvelope(data, size);
    // DecodeEnvelope must return an object for any bytes. An envelope that did not decode must
    // carry no payload and must not be marked complete.
    Check(reply != nullptr, "no result");
    if (!reply->decoded) {
        Check(!reply->payload && !reply->payloadComplete, "payload without an envelope");
        return 0;
    }
    // A payload marked complete must be present.
    Check(!reply->payloadComplete || reply->payload, "complete payload that is absent");
    ReEncode(*reply);
    if (const auto* page = reply->PayloadAs<CRspModBlaGetList>())
        IntoStore(*page);
    if (const auto* info = reply->PayloadAs<RspModAvIemGetInfo>())
        IntoCache(*info);
    return 0;
}
