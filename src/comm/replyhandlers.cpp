/*
 * Turns service replies into window messages on the sender's threads: the bytes are decoded into
 * an envelope, and the envelope is posted by window handle with its ownership moved into the
 * message parameter. Each handler object answers one request and deletes itself in Reply or
 * NoReply. Detection name requests go through a shared requester that keeps a busy flag and its
 * in-flight batch under a lock. A small ticket per request holds a shared reference to that
 * requester until the reply or its absence arrives.
 */
#include "comm/replyhandlers.h"

#include "comm/nano/codec.h"
#include "comm/nano/messages.h"

namespace {

// The callback handed to the sender with one detection name request.
class DetectionInfoTicket final : public ISendToIPCEx::IServerCallback {
public:
    explicit DetectionInfoTicket(std::shared_ptr<CGetDetectionInfoMsg> requester)
        : m_requester(std::move(requester)) {}
    // The ticket is allocated in Send and deletes itself after either call, so the sender may call
    // only one of the two, and only once.
    void NoReply() override {
        m_requester->OnReply(nullptr);
        delete this;
    }
    void Reply(const uint8_t* data, uint32_t size) override {
        m_requester->OnReply(CReplyHandler::Decode(data, size));
        delete this;
    }

private:
    std::shared_ptr<CGetDetectionInfoMsg> m_requester;
};

} // namespace

// A null or empty reply, or bytes DecodeEnvelope returns nothing for, still yield a default
// envelope, so callers never get null.
std::unique_ptr<ReplyEnvelope> CReplyHandler::Decode(const std::uint8_t* data, std::uint32_t size) {
    if (!data || size == 0)
        return std::make_unique<ReplyEnvelope>();
    auto envelope = DecodeEnvelope(data, size);
    return envelope ? std::move(envelope) : std::make_unique<ReplyEnvelope>();
}

bool CReplyHandler::Post(platform::WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                         std::unique_ptr<ReplyEnvelope> envelope) {
    if (!envelope)
        return platform::PostMessage(window, msg, wParam, 0);
    return platform::PostMessage(window, msg, wParam, platform::MakeOwnedParam(envelope.release()));
}

void CGetBlaListMsg::NoReply() {
    Post(m_window, m_msg, static_cast<std::uintptr_t>(m_generation), nullptr);
    delete this;
}

void CGetBlaListMsg::Reply(const uint8_t* data, uint32_t size) {
    Post(m_window, m_msg, static_cast<std::uintptr_t>(m_generation), Decode(data, size));
    delete this;
}

namespace {

// The item, envelope and run are bundled on the heap and owned by the message parameter, and the
// item's key goes in wParam.
bool PostAction(platform::WindowHandle window, std::uint32_t msg, const stItemRef& item,
                std::unique_ptr<ReplyEnvelope> envelope, std::uint32_t bulkRun = 0) {
    auto* reply = new stActionReply{item, std::move(envelope), bulkRun};
    return platform::PostMessage(window, msg, item.key, platform::MakeOwnedParam(reply));
}

} // namespace

void CUnblockMsg::Reply(const uint8_t* data, uint32_t size) {
    // Null data comes from NoReply and gives no envelope, a missing reply. Decode would instead
    // return an empty envelope.
    auto envelope = data ? Decode(data, size) : nullptr;
    // The layer message is posted before the action reply, so the waiting layer ends first.
    platform::PostMessage(m_window, m_layerMsg, m_layerSelector, 0);
    PostAction(m_window, m_msg, m_item, std::move(envelope));
    delete this;
}

void CReblockMsg::Reply(const uint8_t* data, uint32_t size) {
    auto envelope = data ? Decode(data, size) : nullptr;
    // Selector 1 ends the history window's layer.
    platform::PostMessage(m_window, m_layerMsg, 1, 0);
    PostAction(m_window, m_msg, m_item, std::move(envelope));
    delete this;
}

void CActionReplyMsg::NoReply() {
    PostAction(m_window, m_msg, m_item, nullptr, m_run);
    delete this;
}

void CActionReplyMsg::Reply(const uint8_t* data, uint32_t size) {
    PostAction(m_window, m_msg, m_item, Decode(data, size), m_run);
    delete this;
}

void CSimpleReplyMsg::NoReply() {
    Post(m_window, m_msg, m_wParam, nullptr);
    delete this;
}

void CSimpleReplyMsg::Reply(const uint8_t* data, uint32_t size) {
    Post(m_window, m_msg, m_wParam, Decode(data, size));
    delete this;
}

void CGetDetectionInfoMsg::SetInFlight(std::vector<std::uint32_t> batch) {
    std::lock_guard guard(m_lock);
    m_inFlight = std::move(batch);
}

std::vector<std::uint32_t> CGetDetectionInfoMsg::InFlight() const {
    std::lock_guard guard(m_lock);
    return m_inFlight;
}

bool CGetDetectionInfoMsg::Send(const std::vector<std::uint32_t>& batch) {
    if (!m_send)
        return false;
    CMsgModAvIemGetInfo request;
    request.identifiers = batch;
    // shared_from_this requires that the requester is already owned by a shared_ptr.
    auto* ticket = new DetectionInfoTicket(shared_from_this());
    // Busy before the send: the reply may come on another thread before Send returns.
    m_busy.store(true);
    // A nonzero status means the sender refused the request.
    const std::uint32_t status = m_send(kDetectionInfoModule, request, ticket);
    if (status != 0) {
        m_busy.store(false);
        delete ticket; // a refused request is never answered
        return false;
    }
    return true;
}

void CGetDetectionInfoMsg::OnReply(std::unique_ptr<ReplyEnvelope> envelope) {
    // Busy is cleared before posting, so a new batch may be sent while this reply is still queued;
    // this pointer travels in wParam.
    m_busy.store(false);
    CReplyHandler::Post(m_replyWindow, m_msg, reinterpret_cast<std::uintptr_t>(this), std::move(envelope));
}
