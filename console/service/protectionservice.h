#pragma once

// The embedded protection service of the console: the other end of the module's sender. It
// reads the module's request bytes, answers from a quarantine kept in SQLite, and calls the
// reply handlers on its own threads, as the product's service would.
//
// Two kinds: the protection (files scanned with libclamav, detections moved into a vault beside
// the store, restored, moved back and deleted for real) and the demo (the sample quarantine,
// records without files, to try the windows). They never share a store.
//
// List kinds (CMsgModBlaGetList.kind):
//   6  blocked items: neither undone (0x80) nor deleted (0x04); the suspects window's list
//   5  undone items (0x80): the action was undone, the file restored
//   8  deleted items (0x04, not undone)
//   0  every item
// 6, 5 and 8 do not overlap and together make 0. Hidden items (0x400) are listed like any
// other; the module leaves them out. Another kind is a bad request.
//
// Paging: list handle 0 starts an enumeration: the ids of the kind's items are taken once,
// newest action first, under a new handle (never 0, increasing for the life of the process),
// and the page from the request's position is answered; the next position is position +
// page size, or -1 with the last page, after which the handle is gone. A live handle goes on
// at the position asked (the kind of the request is then not read). Position -1 ends the
// enumeration: its handle is dropped (an unknown handle too), result 0, no payload. Items
// removed after the enumeration began are left out of its pages; the others come with their
// flags of the moment.
//
// Result codes (header word of the reply envelope):
//   0      success
//   -1     the list handle is unknown (never given, finished or cancelled); no payload
//   -2     bad request: unknown kind or action code, position below -1
//   -1001  an action on an identifier the store does not hold, or on an item another console
//          acted on first (gone); the module reports it, and the service's clients are told
//          their view is stale
//   -1002 to -1013  an action refused, nothing changed (see ActionCode): the target exists, the
//          folder is gone, a symbolic link, not a regular file, hard links, another user's file,
//          inside the vault, no room, the content changed, nothing to restore, not at its place,
//          the system refused
//   -1100  the store failed
// (-1035, a removal the module reports nothing for, is not answered: a removal that finds
// nothing is a view out of step with the store, which the user is told about.)
// Item actions and cancels are answered with no payload. The header word of requests is
// not read.
//
// The send operation answers 0 (accepted), 0xDF000006 (refused) or 0x80004005 (not sent:
// bytes that are no request, an unknown target, no handler, a service not open or stopping).
//
// Stopping: item actions already accepted are carried out (their latency cut short) and
// answered before the store closes; a list or detection request still waiting gets NoReply.
//
// Other processes may share the store: the service looks for their changes (SQLite's
// data_version) every watch interval, and on each one refreshes its counts, raises its store
// generation and calls the change listener.

#include "service/actionresult.h"
#include "service/quarantinestore.h"
#include "service/scantask.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <zrun/suspects.h>

namespace servicecode {
inline constexpr std::uint32_t kAccepted = 0;
inline constexpr std::uint32_t kRefused = 0xDF000006;
inline constexpr std::uint32_t kNotSent = 0x80004005;

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kUnknownList = -1;
inline constexpr std::int32_t kBadRequest = -2;
inline constexpr std::int32_t kItemNotFound = -1001;
inline constexpr std::int32_t kStoreFailed = -1100;
} // namespace servicecode

// The result code of a fault "error:<code>" (decimal or 0x…, signed or as the unsigned word the
// envelope carries); false when the text after "error:" is no such number.
bool ParseFaultErrorCode(const QString& fault, std::int32_t& code);

enum class ServiceKind { Protection, Demo };

struct ServiceSettings {
    ServiceKind kind = ServiceKind::Protection;
    // Empty: the protection's protection/quarantine.sqlite, the demo's quarantine.sqlite, in the
    // application's data folder. The protection's vault is beside it (<name>.vault).
    QString storePath;
    int pageSize = 25;
    int latencyMs = 0; // an answer's delay, for demonstrations
    // For tests and demos: "refuse" (item actions refused), "silent" (nothing answered until
    // the service stops), "error:<code>" (every request answered with that result code),
    // "no-names" (detection information without names). Anything else: no fault.
    QString fault;
    bool reseed = false;  // the demo: start again from the sample quarantine
    int historyItems = 0; // the demo: generated history entries a new or reseeded store gets besides
    QDateTime seedClock;  // the demo: the moment the sample is dated from; invalid: now
    int watchMs = 500;    // how often to look for changes made by others; 0: only when asked

    // The protection.
    QString systemDatabases;                // the system's ClamAV folder (/var/lib/clamav); empty: none
    QString signatureFile;                  // the product's signatures; empty: zrun.ndb beside the program
    int scanThreads = 0;                    // 0: one per processor, at most four
    qint64 reserveBytes = 16 * 1024 * 1024; // room a move leaves on a disk
    bool copyMoves = false;                 // move by copying even on one file system
};

// What the service holds, for people: the quarantine and the history.
struct ServiceItem {
    ST_BLELEMENT::Identifier identifier{};
    std::uint32_t flags = 0;
    bool hasFile = false;
    QString detection;
    QString location;
    std::uint64_t actionTime = 0;
};

enum class EngineState { Off, Loading, Ready, Failed };

class ProtectionService final {
public:
    explicit ProtectionService(ServiceSettings settings);
    // Stops: requests not answered yet get NoReply (on the service's threads), then the
    // threads are joined. Must not run on one of the service's threads (inside a handler).
    ~ProtectionService();
    Q_DISABLE_COPY_MOVE(ProtectionService)

    // Opens (creates, seeds on first run) the store and starts the threads. On failure the
    // reason is in OpenError() (and, for people who read logs, in *error).
    bool Open(QString* error);
    StoreOpenError OpenError() const;
    bool IsOpen() const;
    bool SeededOnOpen() const;
    QString StorePath() const;

    // The send operation. On 0 the handler is called later, exactly once, on a service
    // thread. The bytes are copied before it returns.
    std::uint32_t Submit(const std::uint8_t* data, std::uint32_t size,
                         ISendToIPCEx::IServerCallback* handler);

    // The status line, in Spanish; each text through translate when one is given.
    QString StatusText(const std::function<QString(const QString&)>& translate = {}) const;
    int BlockedCount() const; // items the suspects window shows now (blocked, not hidden)
    QuarantineCounts Counts() const;
    int CountOf(std::uint32_t kind) const; // -1 for a kind the service does not know
    int LiveEnumerations() const;
    // Until every accepted request has been answered, except those a silent service holds.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);
    // How long requests accepted from now on wait for their answer (demonstrations that want a
    // quick start and then a slow action).
    void SetLatency(int ms) { m_latencyMs.store(std::max(0, ms)); }
    // The fault the service simulates, as it was asked for; empty for none.
    QString FaultName() const;

    ServiceKind Kind() const { return m_settings.kind; }
    // The sample quarantine, records without files.
    bool IsDemo() const { return m_settings.kind == ServiceKind::Demo; }
    // The vault of the protection; empty for the demo.
    QString VaultPath() const;
    // What the start-up found interrupted or unknown, and dealt with.
    Quarantine::Recovery LastRecovery() const;

    // The engine, which loads on a thread of its own after Open.
    EngineState Engine() const;
    QString EngineError() const;
    unsigned Signatures() const;
    bool WaitForEngine(std::chrono::milliseconds timeout);

    // A scan of folders and files on the service's threads; each detection moved into the vault
    // (or deleted) as it is found. Null when the service is not open or is the demo.
    // The listeners are called on the scan's threads (see ScanTask::SetListeners).
    std::shared_ptr<ScanTask> StartScan(const QStringList& paths, bool deleteDetected = false,
                                        std::function<void(const ScanFinding&)> onFinding = {},
                                        std::function<void()> onFinished = {});

    // For people at a shell: every item, newest first; nothing when the store failed.
    std::optional<std::vector<ServiceItem>>
    Items(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // An action by its code (4 remove, 6 unblock / undo, 7 remove all, 8 re-block / redo), as the
    // windows ask for it.
    ActionResult Act(std::uint32_t actionCode, const ST_BLELEMENT::Identifier& identifier,
                     std::chrono::milliseconds timeout = std::chrono::seconds(120));

    // Raised each time the store is found changed by someone else, or an action finds its item
    // gone: what its clients show may be out of date.
    std::uint64_t StoreGeneration() const;
    // Called on the store thread, after the generation has been raised. Set it before Open.
    void SetStoreChangedListener(std::function<void()> listener) { m_changed = std::move(listener); }
    // Looks for changes by others now, on the store thread, and waits for the look; true when
    // one was found (and the generation raised).
    bool CheckStoreNow(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    struct Request;
    struct Pending;
    struct Delivery;
    struct Job;
    enum class Fault { None, Refuse, Silent, Error, NoNames };
    using StoreWork = std::function<void(QuarantineStore&, Quarantine&)>;

    // The request in the bytes, or nothing when they are none the service takes.
    static std::optional<Request> ReadRequest(const std::uint8_t* data, std::uint32_t size);
    void StoreThread(std::shared_ptr<std::promise<QString>> opened);
    void RunStore(QuarantineStore& store, Quarantine& quarantine);
    void DeliveryThread();
    void EngineThread();
    // Runs on the store thread and waits; false when the service stopped first.
    bool OnStore(StoreWork work, std::chrono::milliseconds timeout);
    const ScanEngine* EngineForScan(QString* error, const std::atomic<bool>& cancelled);
    ActionResult Carry(QuarantineStore& store, Quarantine& quarantine, std::uint32_t actionCode,
                       const ST_BLELEMENT::Identifier& identifier);
    std::vector<std::uint8_t> Execute(QuarantineStore& store, Quarantine& quarantine, const Request& request);
    std::vector<std::uint8_t> ListPage(QuarantineStore& store, const Request& request);
    std::vector<std::uint8_t> Action(QuarantineStore& store, Quarantine& quarantine, const Request& request);
    std::vector<std::uint8_t> DetectionInfo(QuarantineStore& store, const Request& request);
    void RefreshCounts(QuarantineStore& store);
    bool LookForOutsideChanges(QuarantineStore& store);
    void StoreIsStale(QuarantineStore& store);

    const ServiceSettings m_settings;
    std::atomic<int> m_latencyMs{0};
    std::function<void()> m_changed;
    Fault m_fault = Fault::None;
    std::int32_t m_faultCode = 0;
    QString m_storePath;

    mutable std::mutex m_lock; // guards everything below it
    std::condition_variable m_storeWake;
    std::condition_variable m_deliveryWake;
    std::condition_variable m_idle;
    bool m_open = false;
    bool m_seeded = false;
    bool m_stopping = false;
    bool m_deliveriesEnd = false;
    std::deque<std::unique_ptr<Pending>> m_pending; // in order of arrival, hence of due time
    std::vector<std::unique_ptr<Pending>> m_held;   // a silent service's requests
    std::deque<std::unique_ptr<Delivery>> m_deliveries;
    std::deque<std::shared_ptr<Job>> m_jobs; // the service's own work on the store
    std::vector<std::weak_ptr<ScanTask>> m_scans;
    Quarantine::Recovery m_recovery;
    EngineState m_engineState = EngineState::Off;
    QString m_engineError;
    std::condition_variable m_engineChanged;
    int m_unanswered = 0; // accepted and not yet handed to their handler
    QuarantineCounts m_counts;
    int m_liveEnumerations = 0;
    std::uint64_t m_storeGeneration = 0;
    std::vector<std::promise<bool>> m_checks; // asked for by CheckStoreNow
    StoreOpenError m_openError;

    std::thread m_storeThread;
    std::vector<std::thread> m_deliveryThreads;
    std::thread m_engineThread;
    std::unique_ptr<ScanEngine> m_engine; // written by the engine thread before it is Ready
    QString m_vaultPath;
    QString m_scanScratch;

    // Store thread only.
    struct Enumeration;
    std::vector<Enumeration> m_enumerations;
    std::uint32_t m_lastHandle = 0;
};

// The host's sender: slot 9 hands the bytes to the service.
class ServiceSender final : public ISendToIPCEx {
public:
    explicit ServiceSender(ProtectionService* service) : m_service(service) {}
    Q_DISABLE_COPY_MOVE(ServiceSender)

    void Reserved0() override {}
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    void Reserved7() override {}
    void Reserved8() override {}
    uint32_t Send(const uint8_t* data, uint32_t size, IServerCallback* handler) override;

private:
    ProtectionService* m_service;
};
