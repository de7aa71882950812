#pragma once

#include "service/actionresult.h"
#include "service/quarantine.h"
#include "service/scanengine.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

// Something a scan found, and what became of it.
struct ScanFinding {
    QString path;
    QString detection;
    Quarantine::Catch::Outcome outcome = Quarantine::Catch::Outcome::Refused;
    ActionResult result; // why it was left where it is, when it was
    ST_BLELEMENT::Identifier identifier{};
};

// A file that could not be scanned, and why.
struct ScanProblem {
    enum class Kind {
        Missing,    // a path asked for that is not there
        Unreadable, // a file or folder that could not be opened
        ScanFailed, // the engine failed on it
    };
    QString path;
    Kind kind = Kind::Unreadable;
    QString detail; // the system's or the engine's words
};

struct ScanProgress {
    qint64 filesScanned = 0;
    qint64 filesFound = 0; // files met by the walk so far
    qint64 detections = 0;
    qint64 handled = 0;  // of the detections: quarantined or deleted
    qint64 allowed = 0;  // of the detections: allowed by the user before, left alone
    qint64 problems = 0; // files that could not be scanned, detections left where they are
    QString currentFile;
    bool walking = true; // the walk has not met every file yet
    bool finished = false;
    bool cancelled = false;
    QString engineError; // the engine could not be loaded: nothing was scanned
};

// One scan of folders and files: a thread walks them (never through a symbolic link, never
// into the service's own folders) and a few threads scan what it finds with the shared engine.
// A detection is handed to the catcher, which runs on the store's thread; a scanner error never
// quarantines anything.
class ScanTask final {
public:
    // Scans one open file; called on several threads at once.
    using Scanner = std::function<ScanEngine::Result(int fd, const QString& path)>;
    // Blocks until the engine is loaded; empty when it could not be (the reason in *error).
    using EngineSource = std::function<Scanner(QString* error, const std::atomic<bool>& cancelled)>;
    using Catcher = std::function<Quarantine::Catch(const QString& path, const QString& detection)>;

    ScanTask(QStringList roots, EngineSource engine, Catcher catcher, int threads);
    ~ScanTask(); // cancels and waits
    Q_DISABLE_COPY_MOVE(ScanTask)

    // Folders never entered (the vault, the engine's scratch folder).
    void Exclude(const QString& folder);
    // Called on a scanning thread: a finding as soon as it is dealt with; the end once.
    void SetListeners(std::function<void(const ScanFinding&)> finding, std::function<void()> finished);
    void Start();
    void Cancel();
    // Until the scan is over and its end's listener has returned.
    bool Wait(int timeoutMs = -1) const;

    ScanProgress Progress() const;
    std::vector<ScanFinding> Findings() const;
    std::vector<ScanProblem> Problems() const;

private:
    void Walk();
    void WalkFolder(int fd, const QString& path);
    void Offer(const QString& path);
    void ScanFiles();
    void ScanOne(const QString& path);
    void Problem(const QString& path, ScanProblem::Kind kind, const QString& detail);
    void Finish();
    bool Excluded(dev_t device, ino_t inode) const;

    const QStringList m_roots;
    EngineSource m_engineSource;
    Catcher m_catcher;
    const int m_threads;
    std::vector<std::pair<dev_t, ino_t>> m_excluded;
    std::function<void(const ScanFinding&)> m_onFinding;
    std::function<void()> m_onFinished;

    std::atomic<bool> m_cancelled{false};
    Scanner m_scanner;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::deque<QString> m_queue;
    bool m_walkDone = false;
    bool m_ended = false; // finished, and the end's listener called
    int m_scannersLeft = 0;
    ScanProgress m_progress;
    std::vector<ScanFinding> m_findings;
    std::vector<ScanProblem> m_problems;

    std::thread m_walker;
    std::vector<std::thread> m_scanners;
};
