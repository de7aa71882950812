/*
 * Runs a quarantine service: it answers encoded list, action and detection-name requests, and in
 * the protection kind it also loads a scan engine and runs scans. Submit decodes a request and
 * queues it with a due time. One store thread owns the store and the quarantine; it runs queued
 * jobs, requested and periodic checks for outside changes, and due requests, then queues the
 * encoded replies. Delivery threads hand those replies to the handlers outside the lock. Scans get
 * the engine from the engine thread and pass each detection to the store thread through OnStore.
 * All shared state is guarded by m_lock, and nothing is queued until Open has succeeded.
 */
#include "service/protectionservice.h"

#include "comm/nano/codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Replies of one service can come from any of these, as from the product's service.
constexpr int kDeliveryThreads = 3;
// Enumerations a client started and never finished or cancelled are forgotten, oldest first.
constexpr std::size_t kMaxEnumerations = 64;

// Handles are unique in the process: a handle of a stopped service is never mistaken for one
// of its successor's.
std::atomic<std::uint32_t> g_lastHandle{0};

// When the counter wraps, the value 0 is skipped, because a list request with handle 0 asks
// ListPage to open a new enumeration.
std::uint32_t NewHandle() {
    std::uint32_t handle = 0;
    while (handle == 0)
        handle = ++g_lastHandle;
    return handle;
}

// If encoding a payload yields no bytes, a status-only envelope carrying kStoreFailed is sent
// instead. An empty reply would otherwise be delivered as NoReply.
std::vector<std::uint8_t> Encode(std::uint32_t moduleId, std::int32_t result,
                                 const INanoSerializable* payload) {
    // Negative result codes travel as their 32-bit unsigned bit pattern.
    std::vector<std::uint8_t> bytes = EncodeEnvelope(moduleId, static_cast<std::uint32_t>(result), payload);
    if (bytes.empty() && payload)
        bytes = EncodeEnvelope(moduleId, static_cast<std::uint32_t>(servicecode::kStoreFailed), nullptr);
    return bytes;
}

std::vector<std::uint8_t> StatusOnly(std::uint32_t moduleId, std::int32_t result) {
    return Encode(moduleId, result, nullptr);
}

// The demo keeps the store that consoles of before made; the protection has its own.
QString DefaultStorePath(ServiceKind kind) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty path here makes Open fail with NoDataFolder.
    if (folder.isEmpty())
        return QString();
    return kind == ServiceKind::Demo ? folder + QStringLiteral("/quarantine.sqlite")
                                     : folder + QStringLiteral("/protection/quarantine.sqlite");
}

QString SignatureFileBesideTheProgram() {
    // applicationDirPath needs a QCoreApplication instance; without one, the empty path leaves the
    // engine with no product signature file.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() + QStringLiteral("/zrun.ndb")
                                        : QString();
}

int ScanThreads(int asked) {
    if (asked > 0)
        return asked;
    // A positive request is used as given. Otherwise the core count is clamped to 1..4: a report
    // of 0 gives 1, and 8 cores give 4.
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
}

} // namespace

// One shape for all three request kinds; only the fields of its type are filled by ReadRequest.
struct ProtectionService::Request {
    enum class Type { List, Action, DetectionInfo };
    Type type = Type::List;
    std::uint32_t moduleId = 0;
    std::uint32_t kind = 0;
    std::uint32_t listHandle = 0;
    std::int32_t position = 0;
    std::uint32_t actionCode = 0;
    ST_BLELEMENT::Identifier identifier{};
    std::vector<std::uint32_t> detectionIds;
};

struct ProtectionService::Pending {
    Request request;
    ISendToIPCEx::IServerCallback* handler = nullptr;
    // Submission time plus the latency in force then. RunStore does not execute the request before
    // this time unless the service is stopping.
    Clock::time_point due;
};

struct ProtectionService::Delivery {
    ISendToIPCEx::IServerCallback* handler = nullptr;
    // The handler is only borrowed: it is called once by a delivery thread and not touched
    // afterwards.
    std::vector<std::uint8_t> reply; // empty: NoReply
};

struct ProtectionService::Job {
    StoreWork work;
    // Fulfilled by the store thread after the work has run. OnStore's caller waits on it.
    std::promise<void> done;
};

struct ProtectionService::Enumeration {
    std::uint32_t handle = 0;
    // The row ids selected when the enumeration opened. Later pages slice this list, so positions
    // keep pointing into the same set and order even if the store changes between pages.
    std::vector<qint64> rows;
};

// Returns nothing for an undecodable envelope, an unknown module, or a payload that does not
// belong to its module. The list module carries both list pages and actions.
std::optional<ProtectionService::Request> ProtectionService::ReadRequest(const std::uint8_t* data,
                                                                         std::uint32_t size) {
    const std::unique_ptr<ReplyEnvelope> envelope = DecodeEnvelope(data, size);
    if (!envelope || !envelope->decoded)
        return std::nullopt;
    Request r;
    r.moduleId = envelope->moduleId;
    if (envelope->moduleId == kListModule) {
        if (const auto* list = envelope->PayloadAs<CMsgModBlaGetList>()) {
            r.type = Request::Type::List;
            r.kind = list->kind;
            r.listHandle = list->listHandle;
            r.position = list->position;
            return r;
        }
        if (const auto* action = envelope->PayloadAs<CMsgModBlaActions>()) {
            r.type = Request::Type::Action;
            r.actionCode = action->actionCode;
            r.identifier = action->element.identifier;
            return r;
        }
        return std::nullopt;
    }
    if (envelope->moduleId == kDetectionInfoModule) {
        if (const auto* info = envelope->PayloadAs<CMsgModAvIemGetInfo>()) {
            r.type = Request::Type::DetectionInfo;
            r.detectionIds = info->identifiers;
            return r;
        }
    }
    return std::nullopt;
}

// Accepts "error:" followed by a number in any base toLongLong recognises. Signed and unsigned
// spellings of the same 32 bits give the same code: "error:-1" and "error:0xFFFFFFFF" both give
// -1.
bool ParseFaultErrorCode(const QString& fault, std::int32_t& code) {
    if (!fault.startsWith(QLatin1String("error:")))
        return false;
    bool ok = false;
    const qlonglong value = fault.mid(6).trimmed().toLongLong(&ok, 0);
    if (!ok || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::uint32_t>::max())
        return false;
    code = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return true;
}

// A negative latency is clamped to 0. A fault text that is not recognised leaves m_fault
// unchanged.
ProtectionService::ProtectionService(ServiceSettings settings)
    : m_settings(std::move(settings)), m_latencyMs(std::max(0, m_settings.latencyMs)) {
    const QString fault = m_settings.fault.trimmed();
    if (fault == QLatin1String("refuse")) {
        m_fault = Fault::Refuse;
    } else if (fault == QLatin1String("silent")) {
        m_fault = Fault::Silent;
    } else if (fault == QLatin1String("no-names")) {
        m_fault = Fault::NoNames;
    } else if (ParseFaultErrorCode(fault, m_faultCode)) {
        m_fault = Fault::Error;
    }
}

ProtectionService::~ProtectionService() {
    // Scans first: a detection being caught needs the store.
    std::vector<std::shared_ptr<ScanTask>> scans;
    {
        std::lock_guard lock(m_lock);
        // Strong references are taken under the lock, but the scans are cancelled and waited for
        // outside it. A scan's catcher calls OnStore, which takes m_lock and needs the store
        // thread running and m_stopping still false.
        for (const std::weak_ptr<ScanTask>& weak : m_scans)
            if (std::shared_ptr<ScanTask> scan = weak.lock())
                scans.push_back(std::move(scan));
    }
    for (const std::shared_ptr<ScanTask>& scan : scans) {
        scan->Cancel();
        scan->Wait();
    }
    {
        std::lock_guard lock(m_lock);
        // From here, Submit, OnStore, StartScan and CheckStoreNow refuse new work, and RunStore
        // treats every pending request as due.
        m_stopping = true;
        // A Delivery with an empty reply makes a delivery thread call NoReply, which also brings
        // m_unanswered back down.
        auto noReply = [this](std::unique_ptr<Pending>& p) {
            auto d = std::make_unique<Delivery>();
            d->handler = p->handler;
            m_deliveries.push_back(std::move(d));
        };
        // An action the service accepted is the user's decision: it is carried out before the
        // store closes. What is only read is not worth the wait.
        std::deque<std::unique_ptr<Pending>> actions;
        for (auto& p : m_pending) {
            if (p->request.type == Request::Type::Action)
                actions.push_back(std::move(p));
            else
                noReply(p);
        }
        // Requests held by the silent fault are answered only here, with NoReply.
        for (auto& p : m_held)
            noReply(p);
        m_pending = std::move(actions);
        m_held.clear();
    }
    m_storeWake.notify_all();
    m_deliveryWake.notify_all();
    // The store thread carries out the actions left, then ends.
    if (m_storeThread.joinable())
        m_storeThread.join();
    {
        std::lock_guard lock(m_lock);
        // Set only after the store thread has ended, so the replies of the last actions are
        // already queued. Delivery threads drain the queue before they return.
        m_deliveriesEnd = true;
    }
    m_deliveryWake.notify_all();
    for (std::thread& t : m_deliveryThreads)
        t.join();
    // Loading the official databases cannot be cut short: it is waited for.
    if (m_engineThread.joinable())
        m_engineThread.join();
}

// A second call after a successful one returns true without reopening anything.
bool ProtectionService::Open(QString* error) {
    {
        std::lock_guard lock(m_lock);
        if (m_open)
            return true;
    }
    m_storePath = m_settings.storePath.isEmpty() ? DefaultStorePath(m_settings.kind) : m_settings.storePath;
    if (m_settings.kind == ServiceKind::Protection && !m_storePath.isEmpty()) {
        const QFileInfo store(m_storePath);
        // Both folders are named after the store's base name: "/data/quarantine.sqlite" gives
        // "/data/quarantine.vault" and "/data/quarantine.scratch". The demo kind leaves both paths
        // empty.
        m_vaultPath =
            store.absolutePath() + QLatin1Char('/') + store.completeBaseName() + QStringLiteral(".vault");
        m_scanScratch =
            store.absolutePath() + QLatin1Char('/') + store.completeBaseName() + QStringLiteral(".scratch");
    }
    if (m_storePath.isEmpty()) {
        StoreOpenError reason;
        reason.code = StoreOpenError::Code::NoDataFolder;
        {
            std::lock_guard lock(m_lock);
            m_openError = reason;
        }
        if (error)
            *error = StoreOpenErrorText(reason);
        return false;
    }
    auto opened = std::make_shared<std::promise<QString>>();
    std::future<QString> outcome = opened->get_future();
    m_storeThread = std::thread(&ProtectionService::StoreThread, this, opened);
    // Blocks until the store thread reports. An empty text means it opened; any other text is the
    // reason it failed, and by then the thread has returned, so it can be joined.
    const QString failure = outcome.get();
    if (!failure.isEmpty()) {
        m_storeThread.join();
        if (error)
            *error = failure;
        return false;
    }
    // Delivery threads start only once the store is open, so a failed Open leaves only the store
    // thread to join.
    for (int i = 0; i < kDeliveryThreads; ++i)
        m_deliveryThreads.emplace_back(&ProtectionService::DeliveryThread, this);
    std::lock_guard lock(m_lock);
    m_open = true;
    if (m_settings.kind == ServiceKind::Protection) {
        m_engineState = EngineState::Loading;
        // The signatures load in the background: Open returns with the engine still Loading.
        m_engineThread = std::thread(&ProtectionService::EngineThread, this);
    }
    return true;
}

void ProtectionService::EngineThread() {
    ScanEngine::Settings settings;
    settings.systemDatabases = m_settings.systemDatabases;
    settings.productSignatures =
        m_settings.signatureFile.isEmpty() ? SignatureFileBesideTheProgram() : m_settings.signatureFile;
    // The engine unpacks archives into a folder of the service's own, emptied at each start.
    QDir scratch(m_scanScratch);
    // Whatever a previous run unpacked is removed before the engine starts.
    if (scratch.exists())
        scratch.removeRecursively();
    if (QDir().mkpath(m_scanScratch)) {
        // Owner-only permissions. If the folder cannot be made, temporaryFolder is left as the
        // engine's default.
        QFile::setPermissions(m_scanScratch, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        settings.temporaryFolder = m_scanScratch;
    }
    auto engine = std::make_unique<ScanEngine>(settings);
    const bool loaded = engine->Load();
    std::lock_guard lock(m_lock);
    m_engineState = loaded ? EngineState::Ready : EngineState::Failed;
    // After a successful load, EngineError reports the warnings joined by "; "; after a failure,
    // it reports the engine's error.
    m_engineError = loaded ? engine->Warnings().join(QStringLiteral("; ")) : engine->Error();
    m_engine = std::move(engine);
    // Wakes both WaitForEngine and EngineForScan.
    m_engineChanged.notify_all();
}

EngineState ProtectionService::Engine() const {
    std::lock_guard lock(m_lock);
    return m_engineState;
}

QString ProtectionService::EngineError() const {
    std::lock_guard lock(m_lock);
    return m_engineError;
}

unsigned ProtectionService::Signatures() const {
    std::lock_guard lock(m_lock);
    // m_engine is read only in the Ready state, which is set in the same locked step that stores
    // it.
    return m_engineState == EngineState::Ready ? m_engine->Signatures() : 0;
}

bool ProtectionService::WaitForEngine(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    return m_engineChanged.wait_for(lock, timeout, [this] {
        return m_engineState != EngineState::Loading;
    }) && m_engineState == EngineState::Ready;
}

const ScanEngine* ProtectionService::EngineForScan(QString* error, const std::atomic<bool>& cancelled) {
    std::unique_lock lock(m_lock);
    while (m_engineState == EngineState::Loading && !cancelled && !m_stopping)
        m_engineChanged.wait_for(lock, std::chrono::milliseconds(100));
    if (m_engineState == EngineState::Ready)
        return m_engine.get();
    if (error)
        *error = m_engineState == EngineState::Failed ? m_engineError : QStringLiteral("no engine");
    return nullptr;
}

QString ProtectionService::VaultPath() const {
    return m_vaultPath;
}

Quarantine::Recovery ProtectionService::LastRecovery() const {
    std::lock_guard lock(m_lock);
    return m_recovery;
}

// Runs work on the store thread and waits up to timeout. On a timeout the job stays queued and
// still runs later. Callers therefore write results through shared pointers, so a late run never
// touches the caller's stack.
bool ProtectionService::OnStore(StoreWork work, std::chrono::milliseconds timeout) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    std::future<void> done = job->done.get_future();
    {
        std::lock_guard lock(m_lock);
        if (!m_open || m_stopping)
            return false;
        m_jobs.push_back(job);
    }
    m_storeWake.notify_one();
    return done.wait_for(timeout) == std::future_status::ready;
}

std::shared_ptr<ScanTask> ProtectionService::StartScan(const QStringList& paths, bool deleteDetected,
                                                       std::function<void(const ScanFinding&)> onFinding,
                                                       std::function<void()> onFinished) {
    if (m_settings.kind != ServiceKind::Protection || !IsOpen())
        return nullptr;
    // The engine is looked up on the scan's own thread, so starting a scan does not wait for the
    // signatures to load.
    auto engine = [this](QString* error, const std::atomic<bool>& cancelled) -> ScanTask::Scanner {
        const ScanEngine* loaded = EngineForScan(error, cancelled);
        if (!loaded)
            return {};
        return [loaded](int fd, const QString& path) { return loaded->Scan(fd, path); };
    };
    auto catcher = [this, deleteDetected](const QString& path, const QString& detection) {
        auto caught = std::make_shared<Quarantine::Catch>();
        // Returned as is when OnStore refuses the job because the service is closed or stopping.
        caught->result = ActionResult::Of(ActionCode::StoreFailed, QStringLiteral("service stopped"));
        OnStore(
            [caught, path, detection, deleteDetected, this](QuarantineStore& store, Quarantine& quarantine) {
                *caught = quarantine.CatchFile(path, detection, deleteDetected);
                RefreshCounts(store);
            },
            std::chrono::hours(24));
        return *caught;
    };
    auto task = std::make_shared<ScanTask>(paths, engine, catcher, ScanThreads(m_settings.scanThreads));
    // Keeps the scan out of the service's own quarantined copies and unpacked archives.
    task->Exclude(m_vaultPath);
    task->Exclude(m_scanScratch);
    task->SetListeners(std::move(onFinding), std::move(onFinished));
    {
        std::lock_guard lock(m_lock);
        // Checked again under the lock, because the service may have started stopping while the
        // task was built.
        if (!m_open || m_stopping)
            return nullptr;
        // Expired entries are dropped here, so the list grows only with live scans.
        std::erase_if(m_scans, [](const std::weak_ptr<ScanTask>& w) { return w.expired(); });
        m_scans.push_back(task);
    }
    task->Start();
    return task;
}

std::optional<std::vector<ServiceItem>> ProtectionService::Items(std::chrono::milliseconds timeout) {
    auto items = std::make_shared<std::optional<std::vector<ServiceItem>>>();
    const bool ran = OnStore(
        [items](QuarantineStore& store, Quarantine&) {
            const std::optional<std::vector<QuarantineItem>> all = store.AllItems();
            if (!all)
                return;
            std::vector<ServiceItem> list;
            for (const QuarantineItem& i : *all)
                list.push_back({i.identifier, i.flags, i.hasFile, i.detection, i.location, i.actionTime});
            *items = std::move(list);
        },
        timeout);
    // Also returns nothing when the store query failed, since items then stays empty of a value.
    if (!ran)
        return std::nullopt;
    return *items;
}

ActionResult ProtectionService::Act(std::uint32_t actionCode, const ST_BLELEMENT::Identifier& identifier,
                                    std::chrono::milliseconds timeout) {
    auto result =
        std::make_shared<ActionResult>(ActionResult::Of(ActionCode::StoreFailed, QStringLiteral("not run")));
    const bool ran = OnStore(
        [this, result, actionCode, identifier](QuarantineStore& store, Quarantine& quarantine) {
            *result = Carry(store, quarantine, actionCode, identifier);
        },
        timeout);
    if (!ran)
        return ActionResult::Of(ActionCode::StoreFailed, QStringLiteral("the service did not answer"));
    return *result;
}

StoreOpenError ProtectionService::OpenError() const {
    std::lock_guard lock(m_lock);
    return m_openError;
}

bool ProtectionService::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_open;
}

bool ProtectionService::SeededOnOpen() const {
    std::lock_guard lock(m_lock);
    return m_seeded;
}

QString ProtectionService::StorePath() const {
    return m_storePath;
}

std::uint32_t ProtectionService::Submit(const std::uint8_t* data, std::uint32_t size,
                                        ISendToIPCEx::IServerCallback* handler) {
    // Each refusal returns a code without calling the handler. Only accepted requests are answered
    // through it later.
    if (!handler || (!data && size > 0))
        return servicecode::kNotSent;
    std::optional<Request> request = ReadRequest(data, size);
    if (!request)
        return servicecode::kNotSent;
    // The refuse fault turns away only actions, at once; lists and names still go through.
    if (m_fault == Fault::Refuse && request->type == Request::Type::Action)
        return servicecode::kRefused;

    auto pending = std::make_unique<Pending>();
    pending->request = std::move(*request);
    pending->handler = handler;
    // The latency is read per request, so a change applies to later submissions only.
    pending->due = Clock::now() + std::chrono::milliseconds(m_latencyMs.load());
    {
        std::lock_guard lock(m_lock);
        if (!m_open || m_stopping)
            return servicecode::kNotSent;
        // Counts every accepted request until its delivery, held ones included. This is why
        // WaitUntilIdle compares it with m_held's size.
        ++m_unanswered;
        if (m_fault == Fault::Silent) {
            m_held.push_back(std::move(pending));
            return servicecode::kAccepted;
        }
        m_pending.push_back(std::move(pending));
    }
    m_storeWake.notify_one();
    return servicecode::kAccepted;
}

void ProtectionService::StoreThread(std::shared_ptr<std::promise<QString>> opened) {
    QuarantineStore store;
    QString error;
    StoreOptions options;
    options.sample = m_settings.kind == ServiceKind::Demo;
    options.reseed = m_settings.reseed;
    options.now = m_settings.seedClock;
    options.historyItems = m_settings.historyItems;
    // Each path out before RunStore sets the promise exactly once, with the given text or else the
    // standard text for the reason.
    auto refuse = [&](const StoreOpenError& reason, const QString& text) {
        {
            std::lock_guard lock(m_lock);
            m_openError = reason;
        }
        opened->set_value(text.isEmpty() ? StoreOpenErrorText(reason) : text);
    };
    if (!store.Open(m_storePath, options, &error)) {
        refuse(store.OpenError(), error);
        return;
    }
    std::unique_ptr<Vault> vault;
    if (m_settings.kind == ServiceKind::Protection) {
        Vault::Options vaultOptions;
        vaultOptions.folder = m_vaultPath;
        vaultOptions.reserveBytes = m_settings.reserveBytes;
        vaultOptions.copyMoves = m_settings.copyMoves;
        vault = std::make_unique<Vault>(vaultOptions);
        const ActionResult vaultOpened = vault->Open(m_scanScratch);
        // The store file is guarded by the vault only once the vault has opened.
        if (vaultOpened.Ok())
            vault->GuardFile(QFileInfo(m_storePath).absoluteFilePath());
        if (!vaultOpened.Ok()) {
            StoreOpenError reason;
            reason.code = StoreOpenError::Code::CannotOpenVault;
            reason.path = m_vaultPath;
            reason.detail = vaultOpened.detail;
            refuse(reason, QString());
            return;
        }
    }
    Quarantine quarantine(store, vault.get());
    if (!quarantine.Start()) {
        StoreOpenError reason;
        reason.code = StoreOpenError::Code::CannotOpenVault;
        reason.path = m_vaultPath;
        reason.detail = QStringLiteral("the vault's lock could not be taken");
        refuse(reason, QString());
        return;
    }
    // Whatever a service that ended without finishing left, before anything else is done.
    const Quarantine::Recovery recovery = quarantine.Recover();
    {
        std::lock_guard lock(m_lock);
        m_seeded = store.SeededOnOpen();
        m_recovery = recovery;
    }
    RefreshCounts(store);
    opened->set_value(QString());
    RunStore(store, quarantine);
    // The connection closes with the store, on the thread that opened it.
}

// Handles one thing per turn, in priority order: queued jobs, requested checks, the periodic
// watch, then the first due request. It sleeps until the earliest due time or watch time. m_lock
// is held except while store work runs, and a watchMs of 0 or less turns the watch off.
void ProtectionService::RunStore(QuarantineStore& store, Quarantine& quarantine) {
    const std::chrono::milliseconds watch(std::max(0, m_settings.watchMs));
    const bool watching = watch.count() > 0;
    Clock::time_point nextLook = Clock::now() + watch;
    std::unique_lock lock(m_lock);
    for (;;) {
        // The service's own work first: a scan waits for each detection it hands over.
        if (!m_jobs.empty()) {
            std::shared_ptr<Job> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job->work(store, quarantine);
            job->done.set_value();
            lock.lock();
            continue;
        }
        if (!m_checks.empty() && !m_stopping) {
            // One look answers every caller waiting at that moment.
            std::vector<std::promise<bool>> checks = std::move(m_checks);
            m_checks.clear();
            lock.unlock();
            const bool changed = LookForOutsideChanges(store);
            for (std::promise<bool>& check : checks)
                check.set_value(changed);
            lock.lock();
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (watching && !m_stopping && now >= nextLook) {
            lock.unlock();
            LookForOutsideChanges(store);
            lock.lock();
            nextLook = Clock::now() + watch;
            continue;
        }
        // Stopping, what is left falls due at once.
        if (!m_pending.empty() && (m_stopping || now >= m_pending.front()->due)) {
            std::unique_ptr<Pending> job = std::move(m_pending.front());
            m_pending.pop_front();
            lock.unlock();
            auto delivery = std::make_unique<Delivery>();
            delivery->handler = job->handler;
            delivery->reply = Execute(store, quarantine, job->request);
            lock.lock();
            m_deliveries.push_back(std::move(delivery));
            m_deliveryWake.notify_one();
            continue;
        }
        // Reached while stopping only when no job is queued and no request is pending.
        if (m_stopping)
            break;
        std::optional<Clock::time_point> wake;
        if (!m_pending.empty())
            wake = m_pending.front()->due;
        if (watching)
            wake = wake ? std::min(*wake, nextLook) : nextLook;
        if (wake)
            m_storeWake.wait_until(lock, *wake);
        else
            m_storeWake.wait(lock);
    }
    // Checks still queued when the loop ends are answered false rather than left waiting.
    for (std::promise<bool>& check : m_checks)
        check.set_value(false);
    m_checks.clear();
    m_enumerations.clear();
    m_liveEnumerations = 0;
}

void ProtectionService::DeliveryThread() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_deliveryWake.wait(lock, [this] { return !m_deliveries.empty() || m_deliveriesEnd; });
        // The thread ends only when the queue is empty and m_deliveriesEnd is set, so every queued
        // reply is delivered.
        if (m_deliveries.empty())
            return;
        std::unique_ptr<Delivery> d = std::move(m_deliveries.front());
        m_deliveries.pop_front();
        lock.unlock();
        // The handler may destroy itself in the call: it is not touched afterwards.
        if (d->reply.empty())
            d->handler->NoReply();
        else
            d->handler->Reply(d->reply.data(), static_cast<std::uint32_t>(d->reply.size()));
        lock.lock();
        --m_unanswered;
        // Wakes WaitUntilIdle once the answer has been handed over.
        m_idle.notify_all();
    }
}

std::vector<std::uint8_t> ProtectionService::Execute(QuarantineStore& store, Quarantine& quarantine,
                                                     const Request& request) {
    // The error fault answers every request with the configured code and no payload.
    if (m_fault == Fault::Error)
        return StatusOnly(request.moduleId, m_faultCode);
    switch (request.type) {
    case Request::Type::List:
        return ListPage(store, request);
    case Request::Type::Action:
        return Action(store, quarantine, request);
    case Request::Type::DetectionInfo:
        return DetectionInfo(store, request);
    }
    return {};
}

std::vector<std::uint8_t> ProtectionService::ListPage(QuarantineStore& store, const Request& request) {
    auto publishLive = [this] {
        std::lock_guard lock(m_lock);
        // Copies the size out for LiveEnumerations. m_enumerations itself is read and written only
        // on the store thread, without the lock.
        m_liveEnumerations = static_cast<int>(m_enumerations.size());
    };
    auto find = [this](std::uint32_t handle) {
        return std::find_if(m_enumerations.begin(), m_enumerations.end(),
                            [handle](const Enumeration& e) { return e.handle == handle; });
    };

    // Position -1 closes an enumeration. An unknown handle is still answered kOk.
    if (request.position == -1) {
        if (auto it = find(request.listHandle); it != m_enumerations.end())
            m_enumerations.erase(it);
        publishLive();
        return StatusOnly(kListModule, servicecode::kOk);
    }
    if (request.position < -1)
        return StatusOnly(kListModule, servicecode::kBadRequest);

    std::uint32_t handle = request.listHandle;
    if (handle == 0) {
        if (!itemkind::IsKnown(request.kind))
            return StatusOnly(kListModule, servicecode::kBadRequest);
        std::optional<std::vector<qint64>> rows = store.Select(request.kind);
        if (!rows)
            return StatusOnly(kListModule, servicecode::kStoreFailed);
        handle = NewHandle();
        // Past 64 open enumerations the oldest is dropped; a client still paging it then gets
        // kUnknownList.
        m_enumerations.push_back({handle, std::move(*rows)});
        if (m_enumerations.size() > kMaxEnumerations)
            m_enumerations.erase(m_enumerations.begin());
    }
    auto it = find(handle);
    if (it == m_enumerations.end())
        return StatusOnly(kListModule, servicecode::kUnknownList);

    const std::size_t total = it->rows.size();
    // With 25 rows and a page size of 10: position 10 gives rows 10..19 and nextPosition 20.
    // Position 20 gives rows 20..24 and nextPosition -1, and the enumeration is closed. A position
    // past the end gives an empty last page.
    const std::size_t from = std::min(total, static_cast<std::size_t>(request.position));
    const std::size_t pageSize = static_cast<std::size_t>(std::max(1, m_settings.pageSize));
    const std::size_t to = std::min(total, from + pageSize);
    std::optional<std::vector<ST_BLELEMENT>> elements =
        store.Elements(std::vector<qint64>(it->rows.begin() + from, it->rows.begin() + to));
    if (!elements)
        return StatusOnly(kListModule, servicecode::kStoreFailed);

    CRspModBlaGetList page;
    page.listHandle = handle;
    page.elements = std::move(*elements);
    const std::int64_t next =
        static_cast<std::int64_t>(request.position) + static_cast<std::int64_t>(pageSize);
    // The enumeration also ends when the next position would not fit the 32-bit field.
    const bool last =
        next >= static_cast<std::int64_t>(total) || next > std::numeric_limits<std::int32_t>::max();
    page.nextPosition = last ? -1 : static_cast<std::int32_t>(next);
    if (last)
        m_enumerations.erase(it);
    publishLive();
    return Encode(kListModule, servicecode::kOk, &page);
}

ActionResult ProtectionService::Carry(QuarantineStore& store, Quarantine& quarantine,
                                      std::uint32_t actionCode, const ST_BLELEMENT::Identifier& identifier) {
    ActionResult result;
    // An unknown action code returns BadRequest without touching the quarantine.
    switch (actionCode) {
    case kActionUnblock:
        result = quarantine.Unblock(identifier);
        break;
    case kActionReblock:
        result = quarantine.Reblock(identifier);
        break;
    case kActionRemove:
        result = quarantine.Remove(identifier);
        break;
    case kActionRemoveAll:
        result = quarantine.RemoveAll();
        break;
    default:
        return ActionResult::Of(ActionCode::BadRequest);
    }
    // Counts are refreshed after a successful action, and after RemoveAll whatever its result.
    if (result.Ok() || actionCode == kActionRemoveAll)
        RefreshCounts(store);
    // The client acted on an item it still shows and the store no longer holds as it was.
    if (result.code == ActionCode::Gone)
        StoreIsStale(store);
    return result;
}

std::vector<std::uint8_t> ProtectionService::Action(QuarantineStore& store, Quarantine& quarantine,
                                                    const Request& request) {
    const ActionResult result = Carry(store, quarantine, request.actionCode, request.identifier);
    // Only the code travels back to the client; the detail is not sent.
    return StatusOnly(kListModule, static_cast<std::int32_t>(result.code));
}

std::vector<std::uint8_t> ProtectionService::DetectionInfo(QuarantineStore& store, const Request& request) {
    RspModAvIemGetInfo info;
    // The no-names fault answers kOk with an empty list of names.
    if (m_fault != Fault::NoNames) {
        std::optional<std::vector<DetectionNameRow>> names = store.DetectionNames(request.detectionIds);
        if (!names)
            return StatusOnly(kDetectionInfoModule, servicecode::kStoreFailed);
        for (DetectionNameRow& n : *names)
            info.results.push_back({n.id, 0, 0, std::move(n.name)});
    }
    return Encode(kDetectionInfoModule, servicecode::kOk, &info);
}

void ProtectionService::RefreshCounts(QuarantineStore& store) {
    const std::optional<QuarantineCounts> counts = store.Counts();
    // A failed query keeps the last counts.
    if (!counts)
        return;
    std::lock_guard lock(m_lock);
    m_counts = *counts;
}

bool ProtectionService::LookForOutsideChanges(QuarantineStore& store) {
    const std::optional<bool> changed = store.ChangedElsewhere();
    // A failed query counts as no change.
    if (!changed || !*changed)
        return false;
    StoreIsStale(store);
    return true;
}

// Refreshes the counts, bumps the generation readers compare against, then calls m_changed on the
// store thread without the lock held.
void ProtectionService::StoreIsStale(QuarantineStore& store) {
    RefreshCounts(store);
    {
        std::lock_guard lock(m_lock);
        ++m_storeGeneration;
    }
    if (m_changed)
        m_changed();
}

std::uint64_t ProtectionService::StoreGeneration() const {
    std::lock_guard lock(m_lock);
    return m_storeGeneration;
}

// Returns false when the service is closed or stopping, when the check is not answered in time,
// and when nothing changed.
bool ProtectionService::CheckStoreNow(std::chrono::milliseconds timeout) {
    std::future<bool> look;
    {
        std::lock_guard lock(m_lock);
        if (!m_open || m_stopping)
            return false;
        m_checks.emplace_back();
        look = m_checks.back().get_future();
    }
    m_storeWake.notify_one();
    if (look.wait_for(timeout) != std::future_status::ready)
        return false;
    return look.get();
}

QString ProtectionService::FaultName() const {
    return m_fault == Fault::None ? QString() : m_settings.fault.trimmed();
}

// The count picks the wording: 0 gives "ningún elemento", 1 the singular, and 3 gives "3 elementos
// bloqueados". The engine state is added only in the protection kind, and a simulated fault is
// appended last.
QString ProtectionService::StatusText(const std::function<QString(const QString&)>& translate) const {
    auto tr = [&translate](const QString& key) { return translate ? translate(key) : key; };
    std::lock_guard lock(m_lock);
    if (!m_open)
        return tr(QStringLiteral("Protección desactivada"));
    const int shown = m_counts.shown;
    QString text;
    if (m_settings.kind == ServiceKind::Demo) {
        text = shown == 0   ? tr(QStringLiteral("Demostración · ningún elemento bloqueado"))
               : shown == 1 ? tr(QStringLiteral("Demostración · 1 elemento bloqueado"))
                            : tr(QStringLiteral("Demostración · %1 elementos bloqueados")).arg(shown);
    } else {
        text = shown == 0   ? tr(QStringLiteral("Protección activa · ningún elemento bloqueado"))
               : shown == 1 ? tr(QStringLiteral("Protección activa · 1 elemento bloqueado"))
                            : tr(QStringLiteral("Protección activa · %1 elementos bloqueados")).arg(shown);
        if (m_engineState == EngineState::Loading)
            text = tr(QStringLiteral("%1 · cargando las firmas")).arg(text);
        else if (m_engineState == EngineState::Failed)
            text = tr(QStringLiteral("%1 · sin motor de análisis")).arg(text);
    }
    if (m_fault != Fault::None)
        text = tr(QStringLiteral("%1 · fallo simulado: %2")).arg(text, m_settings.fault.trimmed());
    return text;
}

int ProtectionService::BlockedCount() const {
    std::lock_guard lock(m_lock);
    return m_counts.shown;
}

QuarantineCounts ProtectionService::Counts() const {
    std::lock_guard lock(m_lock);
    return m_counts;
}

// Returns -1 for a kind it does not know.
int ProtectionService::CountOf(std::uint32_t kind) const {
    std::lock_guard lock(m_lock);
    switch (kind) {
    case itemkind::kAll:
        return m_counts.all;
    case itemkind::kUndone:
        return m_counts.undone;
    case itemkind::kBlocked:
        return m_counts.blocked;
    case itemkind::kDeleted:
        return m_counts.deleted;
    default:
        return -1;
    }
}

int ProtectionService::LiveEnumerations() const {
    std::lock_guard lock(m_lock);
    return m_liveEnumerations;
}

bool ProtectionService::WaitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    return m_idle.wait_for(lock, timeout, [this] {
        // Held requests are left out, since they are answered only when the service stops. Idle
        // means every other accepted request has been answered and none is pending.
        return m_unanswered == static_cast<int>(m_held.size()) && m_pending.empty();
    });
}

uint32_t ServiceSender::Send(const uint8_t* data, uint32_t size, IServerCallback* handler) {
    // With no service set, nothing is submitted and kNotSent is returned.
    return m_service ? m_service->Submit(data, size, handler) : servicecode::kNotSent;
}
