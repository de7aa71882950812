// The controller's item actions (unblock, re-block, remove, remove all), their replies, the
// report of failures, and the detection names.
#include "comm/nano/codec.h"
#include "comm/nano/messages.h"
#include "comm/replyhandlers.h"
#include "comm/store/blaitemex.h"
#include "comm/store/detectionnames.h"
#include "forms/uformmessage/uformmessage.h"
#include "i18n/utranslate.h"
#include "module/suspects.h"
#include "support/paths.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Status codes of failed actions: message catalogue numbers.
constexpr std::uint32_t kRemoveFailed = 5;
// A not-sent code stands both for a missing sender and for any send failure other than kRefused,
// which gives kRefusedBySender instead.
constexpr std::uint32_t kRemoveNotSent = 6;
constexpr std::uint32_t kUnblockFailed = 7;
constexpr std::uint32_t kUnblockNotSent = 8;
constexpr std::uint32_t kRefusedBySender = 9;
constexpr std::uint32_t kReblockFailed = 11;
constexpr std::uint32_t kReblockNotSent = 12;

// The service's answer to a removal that needs no report.
constexpr std::int32_t kRemoveNeedsNoReport = -1035;
// What a missing reply counts as, among result codes.
constexpr std::int32_t kNotAnswered = INT32_MIN;

std::uint32_t ProcessId() {
    return static_cast<std::uint32_t>(QCoreApplication::applicationPid());
}

void FillAction(CMsgModBlaActions& request, std::uint32_t code, const ST_BLELEMENT::Identifier& identifier) {
    request.processId = ProcessId();
    request.actionCode = code;
    request.element.identifier = identifier;
}

// A reply counts as answered only if an envelope came and it was decoded. Single actions treat any
// other reply as not sent, and bulk replies treat it as kNotAnswered.
bool Answered(const ReplyEnvelope* envelope) {
    return envelope && envelope->decoded;
}

void OpinionLink(void* /*context*/, std::uint32_t extra, const QString& /*anchor*/) {
    LaunchYourOpinion(extra);
}

} // namespace

bool CSuspects::SetBusyState(const stItemRef& item, std::int32_t state) {
    return m_itemStore && m_itemStore->SetBusyState(item, state);
}

void CSuspects::ApplyUndone(const stItemRef& item, bool undone) {
    if (!m_itemStore)
        return;
    // The busy mark is cleared first, so the item is idle even when its entry is no longer in the
    // store.
    SetBusyState(item, busy::kIdle);
    const int index = m_itemStore->IndexOfRef(item);
    stBlaElements entry;
    if (index < 0 || !m_itemStore->CopyEntry(static_cast<std::size_t>(index), entry))
        return;
    // Only kUndone changes and all other bits keep their values; SetFlags is skipped when kUndone
    // already has the wanted value.
    const std::uint32_t flags =
        undone ? (entry.element.flags | blflags::kUndone) : (entry.element.flags & ~blflags::kUndone);
    if (flags != entry.element.flags)
        m_itemStore->SetFlags(item, flags);
    if (auto* history = HistoryView())
        history->EntryChanged(entry.key);
}

std::uint32_t CSuspects::SendItemAction(std::uint32_t code, const ST_BLELEMENT::Identifier& identifier,
                                        ISendToIPCEx::IServerCallback* handler, std::uint32_t notSentCode) {
    if (!m_sender)
        return notSentCode;
    CMsgModBlaActions request;
    FillAction(request, code, identifier);
    const std::uint32_t status = Send(kListModule, request, handler);
    // Callers delete their handler only when a non-zero code comes back; on 0 the request is on
    // its way with that handler.
    if (status == 0)
        return 0;
    return status == kRefused ? kRefusedBySender : notSentCode;
}

void CSuspects::Unblock(const stItemRef& item, std::uint32_t layerSelector) {
    auto* handler = new CUnblockMsg(m_receiverHandle, m_messages.WM_REMOVEUNBLOCKIMTEMLAYER,
                                    m_messages.WM_UNBLOCKITEM, item, layerSelector);
    // The handler is built before sending because Send needs it. On success the reply later
    // reaches the receiver as WM_UNBLOCKITEM, and the layer end as WM_REMOVEUNBLOCKIMTEMLAYER.
    m_statusCode = SendItemAction(kActionUnblock, item.identifier, handler, kUnblockNotSent);
    if (m_statusCode == 0)
        return;
    delete handler;
    // On failure the waiting layer is still ended, with the same selector the handler would have
    // used, so the window that showed the layer takes it down.
    PostToReceiver(m_messages.WM_REMOVEUNBLOCKIMTEMLAYER, layerSelector, 0);
    SetBusyState(item, busy::kIdle);
    // ReportStatus copies m_statusCode now and shows it later from the event loop.
    ReportStatus();
}

void CSuspects::Reblock(const stItemRef& item) {
    auto* handler = new CReblockMsg(m_receiverHandle, m_messages.WM_REMOVEUNBLOCKIMTEMLAYER,
                                    m_messages.WM_REBLOCKITEM, item);
    m_statusCode = SendItemAction(kActionReblock, item.identifier, handler, kReblockNotSent);
    if (m_statusCode == 0)
        return;
    delete handler;
    // A re-block always ends the history window's layer (selector 1).
    PostToReceiver(m_messages.WM_REMOVEUNBLOCKIMTEMLAYER, 1, 0);
    SetBusyState(item, busy::kIdle);
    ReportStatus();
}

void CSuspects::Remove(const stItemRef& item) {
    auto* handler = new CDeleteMsg(m_receiverHandle, m_messages.WM_REMOVEITEM, item);
    m_statusCode = SendItemAction(kActionRemove, item.identifier, handler, kRemoveNotSent);
    if (m_statusCode == 0)
        return;
    // A removal shows no waiting layer, so a failure only clears the busy mark and reports.
    delete handler;
    SetBusyState(item, busy::kIdle);
    ReportStatus();
}

// Remove all sends an empty identifier and reports nothing on failure. The caller only gets false,
// and m_statusCode is left as it was.
bool CSuspects::RemoveAll() {
    auto* handler = new CDeleteAllMsg(m_receiverHandle, m_messages.WM_REMOVEALLITEMS);
    if (SendItemAction(kActionRemoveAll, ST_BLELEMENT::Identifier{}, handler, kRemoveNotSent) != 0) {
        delete handler;
        return false;
    }
    return true;
}

void CSuspects::UnblockReply(const ReplyEnvelope* envelope, const stItemRef& item) {
    // For an unblock, result codes 0 and 1 both count as success; a re-block accepts only 0.
    m_statusCode = 0;
    if (!Answered(envelope))
        m_statusCode = kUnblockNotSent;
    else if (envelope->resultCode != 0 && envelope->resultCode != 1)
        m_statusCode = kUnblockFailed;
    if (m_statusCode != 0)
        SetBusyState(item, busy::kIdle);
    else
        ApplyUndone(item, true);
    StartFetch(FetchStart::Always);
    if (m_statusCode != 0)
        ReportStatus();
}

void CSuspects::ReblockReply(const ReplyEnvelope* envelope, const stItemRef& item) {
    m_statusCode = 0;
    if (!Answered(envelope))
        m_statusCode = kReblockNotSent;
    else if (envelope->resultCode != 0)
        m_statusCode = kReblockFailed;
    if (m_statusCode != 0)
        SetBusyState(item, busy::kIdle);
    else
        ApplyUndone(item, false);
    StartFetch(FetchStart::Always);
    if (m_statusCode != 0)
        ReportStatus();
}

void CSuspects::RemoveReply(const ReplyEnvelope* envelope, const stItemRef& item) {
    m_statusCode = 0;
    // A successful removal leaves m_statusCode at 0 and starts no fetch, because the entry is
    // taken out directly.
    if (Answered(envelope) && envelope->resultCode == 0) {
        ApplyRemoved(item);
        return;
    }
    SetBusyState(item, busy::kIdle);
    // kRemoveNeedsNoReport still clears the busy mark, but it shows nothing and keeps status 0.
    if (Answered(envelope) && envelope->resultCode == kRemoveNeedsNoReport)
        return;
    m_statusCode = Answered(envelope) ? kRemoveFailed : kRemoveNotSent;
    ReportStatus();
}

void CSuspects::ApplyRemoved(const stItemRef& item) {
    // The entry of that item, whatever key a refresh gave it since; none when it is gone.
    const std::uint32_t key = m_itemStore ? m_itemStore->KeyOfRef(item) : 0;
    if (key == 0) {
        // Not in the store now (a refresh has not brought it back yet, and will not): it waits
        // for nothing any more.
        SetBusyState(item, busy::kIdle);
        return;
    }
    // Only one view is told: the suspects view directly when it exists, otherwise the history
    // window by a posted message with the key in wParam.
    m_itemStore->Remove(key);
    if (auto* view = SuspectsView())
        view->RemoveItemFromView(key);
    else
        PostToHistory(m_messages.WM_REMOVEHISTORYITEM, key, 0);
}

bool CSuspects::StartBulk(BulkAction action, std::vector<stItemRef> items) {
    // One run at a time and never an empty one; both cases return false without touching the last
    // run's counters.
    if (m_bulk.active || items.empty())
        return false;
    // Run numbers skip 0, which RouteMessage takes to mean a single-item reply: after UINT32_MAX
    // the next run is 1.
    const std::uint32_t run = m_bulk.run + 1 == 0 ? 1 : m_bulk.run + 1;
    m_bulk = BulkRun{};
    m_bulk.active = true;
    m_bulk.run = run;
    m_bulk.action = action;
    m_bulk.total = items.size();
    m_bulk.queue.assign(items.begin(), items.end());
    PumpBulk();
    return true;
}

void CSuspects::StopBulk() {
    if (!m_bulk.active || m_bulk.stopped)
        return;
    m_bulk.stopped = true;
    // Those never sent wait for nothing now.
    for (const stItemRef& item : m_bulk.queue)
        SetBusyState(item, busy::kIdle);
    // Unsent items count as done and as failed, so done still reaches total. Items in flight are
    // counted when their replies come, and the run ends after the last of them.
    m_bulk.failed += m_bulk.queue.size();
    m_bulk.done += m_bulk.queue.size();
    m_bulk.queue.clear();
    if (m_bulk.inFlight == 0)
        EndBulk();
}

void CSuspects::PumpBulk() {
    // At most kBulkInFlight requests are out at once. With 10 items, 4 go now, and each reply lets
    // one more go until the queue is empty.
    while (m_bulk.active && !m_bulk.stopped && m_bulk.inFlight < kBulkInFlight && !m_bulk.queue.empty()) {
        const stItemRef item = m_bulk.queue.front();
        m_bulk.queue.pop_front();
        // Gone meanwhile (removed from another window, say): nothing to send for it.
        if (!m_itemStore || m_itemStore->KeyOfRef(item) == 0) {
            ++m_bulk.done;
            ++m_bulk.failed;
            continue;
        }
        std::uint32_t code = kActionUnblock;
        std::uint32_t msg = m_messages.WM_UNBLOCKITEM;
        if (m_bulk.action == BulkAction::Redo) {
            code = kActionReblock;
            msg = m_messages.WM_REBLOCKITEM;
        } else if (m_bulk.action == BulkAction::Remove) {
            code = kActionRemove;
            msg = m_messages.WM_REMOVEITEM;
        }
        // The handler carries the run number, so a late reply of an older run is not counted
        // against this one.
        auto* handler = new CActionReplyMsg(m_receiverHandle, msg, item, m_bulk.run);
        if (SendItemAction(code, item.identifier, handler, kRemoveNotSent) != 0) {
            delete handler;
            SetBusyState(item, busy::kIdle);
            ++m_bulk.done;
            ++m_bulk.failed;
            continue;
        }
        ++m_bulk.inFlight;
    }
    if (auto* history = HistoryView())
        history->BulkProgress(m_bulk.done, m_bulk.total);
    // The run ends here when nothing is out and nothing is left, for example when every queued
    // item was gone or failed to send.
    if (m_bulk.active && m_bulk.inFlight == 0 && (m_bulk.stopped || m_bulk.queue.empty()))
        EndBulk();
}

void CSuspects::BulkReply(std::uint32_t msg, const ReplyEnvelope* envelope, const stItemRef& item,
                          std::uint32_t run) {
    const std::int32_t result = Answered(envelope) ? envelope->resultCode : kNotAnswered;
    bool ok = false;
    bool reported = true;
    if (msg == m_messages.WM_UNBLOCKITEM) {
        ok = result == 0 || result == 1;
        if (ok)
            ApplyUndone(item, true);
    } else if (msg == m_messages.WM_REBLOCKITEM) {
        ok = result == 0;
        if (ok)
            ApplyUndone(item, false);
    } else {
        ok = result == 0;
        if (ok)
            ApplyRemoved(item);
        // As for one item: the service said there is nothing to tell.
        reported = result != kRemoveNeedsNoReport;
    }
    // The busy mark is cleared before the run check, so replies of an ended or older run still
    // leave their item idle.
    if (!ok)
        SetBusyState(item, busy::kIdle);
    if (!m_bulk.active || run != m_bulk.run || m_bulk.inFlight == 0)
        return; // of no run on now: applied, nothing to count
    // A kRemoveNeedsNoReport reply counts as done but neither as succeeded nor as failed.
    --m_bulk.inFlight;
    ++m_bulk.done;
    if (ok)
        ++m_bulk.succeeded;
    else if (reported)
        ++m_bulk.failed;
    PumpBulk();
}

void CSuspects::EndBulk() {
    const BulkAction action = m_bulk.action;
    const std::size_t failed = m_bulk.failed;
    const std::size_t total = m_bulk.total;
    const std::size_t succeeded = m_bulk.succeeded;
    const bool changed = succeeded > 0;
    // Cleared before the views are told, so BulkRunning is already false and a new run can start
    // from BulkEnded.
    m_bulk.active = false;
    m_bulk.stopped = false;
    if (auto* history = HistoryView())
        history->BulkEnded(succeeded, total);
    // One fetch for the whole run, as one undo or redo brings the list again after its reply.
    if (changed && action != BulkAction::Remove)
        StartFetch(FetchStart::Always);
    if (failed > 0)
        ReportBulkFailures(action, failed, total);
}

void CSuspects::ReportBulkFailures(BulkAction action, std::size_t failed, std::size_t total) {
    const ZrunTranslationSource* t = m_translator;
    QString first;
    if (action == BulkAction::Undo)
        first = TranslateText(t, QStringLiteral("No se han podido deshacer %d de %d acciones."));
    else if (action == BulkAction::Redo)
        first = TranslateText(t, QStringLiteral("No se han podido rehacer %d de %d acciones."));
    else
        first = TranslateText(t, QStringLiteral("No se han podido eliminar %d de %d acciones."));
    // The failed and total counts fill the two %d of the chosen sentence, for example 2 and 5.
    first = FormatText(first, {QString::number(failed), QString::number(total)});
    const QString title = TranslateText(t, QStringLiteral("Algunas acciones no se han completado"));
    const QString second = TranslateText(
        t, QStringLiteral("Si quieres ayudarnos a mejorar <A HREF=\"sendSugest\">envíanos una sugerencia</A> "
                          "con información acerca de este error y cómo se ha producido."));
    const QString button = TranslateText(t, QStringLiteral("Cerrar"));
    // The QPointer on the receiver tells the queued call whether the controller still exists,
    // since the destructor resets m_receiver.
    QPointer<QObject> alive(m_receiver.get());
    // Queued like every report: the message window's modal loop never runs under a handler.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, t, title, first, second, button]() {
            if (alive)
                ShowMessageWindow(TFormMessage::kSingleButton, title, first, second, button, QString(),
                                  &OpinionLink, nullptr, 0, t, button);
        },
        Qt::QueuedConnection);
}

void CSuspects::RemoveAllReply(const ReplyEnvelope* envelope) {
    // A failed or missing answer keeps the store as it is and asks for the list again.
    if (!Answered(envelope) || envelope->resultCode != 0) {
        StartFetch(FetchStart::Always);
        return;
    }
    // Nothing the service removed may stay behind for a window to show or act on.
    m_itemStore->Clear();
    ResetDetectionWaits();
    // With the history showing, the list is fetched again at once.
    if (HistoryWindowVisible()) {
        StartFetch(FetchStart::Always);
        return;
    }
    // The store holds none of the kinds now: the history fetches them all when it opens again.
    m_kindsRequested = listkind::kNone;
}

void CSuspects::ReportStatus() {
    stMessageRequest request;
    // The request is copied into the queued call, so the code shown is the one m_statusCode holds
    // now, even if it changes before the call runs.
    request.name = m_productName;
    request.code = m_statusCode;
    request.linkAction = &OpinionLink;
    request.context = nullptr;
    const ZrunTranslationSource* translator = m_translator;
    QPointer<QObject> alive(m_receiver.get());
    // The message window runs a modal loop; from a handler, a window or this controller could
    // go during it with the handler still on the stack. Queued, it runs from the event loop and
    // touches nothing of ours once it returns.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, translator, request]() {
            if (alive)
                ShowCatalogMessage(0, translator, request);
        },
        Qt::QueuedConnection);
}

bool CSuspects::RequestDetectionNames() {
    if (!m_detectionInfoRequester)
        return false;
    const ZrunHostState& state = HostState();
    // The batch size and attempt limit come from the host state, or from its defaults.
    return m_detectionNames->RequestDetectionNames(*m_detectionInfoRequester, state.nameBatchSize,
                                                   state.maxNameAttempts);
}

void CSuspects::DetectionInfoReply(CGetDetectionInfoMsg* requester, const ReplyEnvelope* envelope) {
    // Only a reply naming the current requester is used; any other is dropped.
    if (!requester || requester != m_detectionInfoRequester.get())
        return;
    // An unanswered or failed reply gives no payload, and ApplyReply then gets a null list of
    // names rather than an empty one.
    const RspModAvIemGetInfo* reply =
        Answered(envelope) && envelope->resultCode == 0 ? envelope->PayloadAs<RspModAvIemGetInfo>() : nullptr;
    TMapDetectionID::Names names;
    if (reply)
        for (const NSIExMAgent::_TSTResult& result : reply->results)
            names.emplace_back(result.detectionId, result.name);
    // ApplyReply is given what was in flight and calls back once per key; each callback posts
    // WM_UPDATEMALWAREINFO with that key to the history window.
    m_detectionNames->ApplyReply(requester->InFlight(), reply ? &names : nullptr, [this](std::int32_t key) {
        PostToHistory(m_messages.WM_UPDATEMALWAREINFO, static_cast<std::uintptr_t>(key), 1);
    });
    requester->SetInFlight({});
    RequestDetectionNames();
}
