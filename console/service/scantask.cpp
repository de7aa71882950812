/*
 * Runs one scan on several threads. Start launches a walker thread, which first gets a scanner
 * from the engine source, then starts the scanning threads and walks each root without following
 * links. The walker feeds the paths of regular files through a bounded queue, and the scanning
 * threads reopen and scan each file, handing detections to the catcher. Counts, findings,
 * problems, the queue and the end flags share one mutex, and a single condition variable serves
 * every wait: room in the queue, work, the walk's end, cancellation and the scan's end. Finish
 * runs once, from the walker when there is no engine and otherwise from the last scanner to leave.
 * The destructor cancels and joins every thread.
 */
#include "service/scantask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Paths waiting for a scanner: the walk runs ahead, but not without bound.
constexpr std::size_t kQueueLimit = 4096;

// The C library's message for an error number, decoded from the local 8-bit encoding.
QString SystemWords(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// A thread count below one is taken as one; with no scanner the queue would never drain and Offer
// would block once it is full.
ScanTask::ScanTask(QStringList roots, EngineSource engine, Catcher catcher, int threads)
    : m_roots(std::move(roots)), m_engineSource(std::move(engine)), m_catcher(std::move(catcher)),
      m_threads(std::max(1, threads)) {}

// Cancel wakes every wait. The walker is joined first because it is the thread that fills
// m_scanners, so the vector no longer grows while it is iterated.
ScanTask::~ScanTask() {
    Cancel();
    if (m_walker.joinable())
        m_walker.join();
    for (std::thread& t : m_scanners)
        t.join();
}

// Folders are compared by device and inode, so another spelling of the path or a link to it still
// matches. A folder that cannot be stat-ed now is not excluded. The walker reads the list without
// the lock, so this belongs before Start.
void ScanTask::Exclude(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
        m_excluded.emplace_back(st.st_dev, st.st_ino);
}

// The scanning threads call these without the lock, so they are set before Start.
void ScanTask::SetListeners(std::function<void(const ScanFinding&)> finding, std::function<void()> finished) {
    m_onFinding = std::move(finding);
    m_onFinished = std::move(finished);
}

void ScanTask::Start() {
    m_walker = std::thread(&ScanTask::Walk, this);
}

// The flag is stored first. Taking the lock before notifying means a thread that tested its
// predicate just before the store is already waiting, and it gets woken.
void ScanTask::Cancel() {
    m_cancelled = true;
    std::lock_guard lock(m_lock);
    m_changed.notify_all();
}

// A negative timeout waits without bound. Otherwise the result is false when time ran out before
// m_ended was set, since wait_for returns the predicate's last value.
bool ScanTask::Wait(int timeoutMs) const {
    std::unique_lock lock(m_lock);
    auto done = [this] { return m_ended; };
    if (timeoutMs < 0) {
        m_changed.wait(lock, done);
        return true;
    }
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

// Copied under the lock, so the caller gets one consistent snapshot.
ScanProgress ScanTask::Progress() const {
    std::lock_guard lock(m_lock);
    return m_progress;
}

std::vector<ScanFinding> ScanTask::Findings() const {
    std::lock_guard lock(m_lock);
    return m_findings;
}

std::vector<ScanProblem> ScanTask::Problems() const {
    std::lock_guard lock(m_lock);
    return m_problems;
}

bool ScanTask::Excluded(dev_t device, ino_t inode) const {
    for (const auto& [d, i] : m_excluded)
        if (d == device && i == inode)
            return true;
    return false;
}

// Counts once in progress.problems; ScanOne adds refused catches to the same counter without an
// entry here.
void ScanTask::Problem(const QString& path, ScanProblem::Kind kind, const QString& detail) {
    std::lock_guard lock(m_lock);
    ++m_progress.problems;
    m_problems.push_back({path, kind, detail});
}

// The listener runs outside the lock, so it may call Progress or Findings. Only after it returns
// is m_ended set, and that flag is what Wait waits for.
void ScanTask::Finish() {
    {
        std::lock_guard lock(m_lock);
        m_progress.walking = false;
        m_progress.finished = true;
        m_progress.cancelled = m_cancelled.load();
        m_progress.currentFile.clear();
    }
    if (m_onFinished)
        m_onFinished();
    // Whoever waits for the end finds the listener done with it.
    std::lock_guard lock(m_lock);
    m_ended = true;
    m_changed.notify_all();
}

// Runs on the walker thread. The engine source may block for seconds and is given the cancel flag.
// An empty scanner ends the scan at once, with the reason or "no engine", and no scanning thread
// is started.
void ScanTask::Walk() {
    QString error;
    m_scanner = m_engineSource(&error, m_cancelled);
    if (!m_scanner) {
        {
            std::lock_guard lock(m_lock);
            m_progress.engineError = error.isEmpty() ? QStringLiteral("no engine") : error;
        }
        Finish();
        return;
    }
    {
        std::lock_guard lock(m_lock);
        // Set before any scanner starts, so that no decrement can happen before the count that
        // decides who is last.
        m_scannersLeft = m_threads;
    }
    for (int i = 0; i < m_threads; ++i)
        m_scanners.emplace_back(&ScanTask::ScanFiles, this);

    for (const QString& root : m_roots) {
        if (m_cancelled)
            break;
        // The path as the user gave it may pass through links; the files are recorded by their
        // real path, which the moves can then follow without meeting one.
        const QString real = QFileInfo(root).canonicalFilePath();
        // An empty canonical path means the root does not exist; the problem then names the
        // cleaned absolute path as it was asked for.
        if (real.isEmpty()) {
            Problem(QDir::cleanPath(QFileInfo(root).absoluteFilePath()), ScanProblem::Kind::Missing,
                    QString());
            continue;
        }
        const QByteArray native = QFile::encodeName(real);
        struct stat st {};
        if (::stat(native.constData(), &st) != 0) {
            Problem(real, ScanProblem::Kind::Unreadable, SystemWords(errno));
            continue;
        }
        // A root that is a file is offered as it is; only folders are checked against the
        // exclusions.
        if (S_ISREG(st.st_mode)) {
            Offer(real);
        } else if (S_ISDIR(st.st_mode) && !Excluded(st.st_dev, st.st_ino)) {
            const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                Problem(real, ScanProblem::Kind::Unreadable, SystemWords(errno));
            else
                WalkFolder(fd, real == QLatin1String("/") ? QString() : real);
        }
    }
    {
        std::lock_guard lock(m_lock);
        // Scanners leave once the queue is empty and this flag is set; the notify wakes those
        // waiting for work.
        m_walkDone = true;
        m_progress.walking = false;
    }
    m_changed.notify_all();
}

// Takes the folder's descriptor; every entry as it is, no link followed.
void ScanTask::WalkFolder(int fd, const QString& path) {
    // On success fdopendir owns the descriptor and closedir closes it; only on failure is it
    // closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        Problem(path, ScanProblem::Kind::Unreadable, SystemWords(errno));
        ::close(fd);
        return;
    }
    // Cancellation stops the walk between entries. A null from readdir ends the loop, whether at
    // the end of the folder or on an error.
    while (!m_cancelled) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const QString child = path + QLatin1Char('/') + QFile::decodeName(name);
        unsigned char type = entry->d_type;
        // Some file systems leave d_type unknown. An fstatat that does not follow links then
        // decides, an entry gone meanwhile is skipped, and anything that is neither a folder nor a
        // regular file stays unknown and is skipped.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_REG) {
            Offer(child);
        } else if (type == DT_DIR) {
            // Opened relative to the parent's descriptor, so a rename higher up cannot redirect
            // the walk. ELOOP means the entry became a link and ENOENT that it went; neither is
            // reported.
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                if (errno != ELOOP && errno != ENOENT)
                    Problem(child, ScanProblem::Kind::Unreadable, SystemWords(errno));
                continue;
            }
            struct stat st {};
            // The exclusion is checked on the opened descriptor, so it judges the folder actually
            // entered. Recursion keeps one open descriptor per level of depth.
            if (::fstat(sub, &st) != 0 || Excluded(st.st_dev, st.st_ino)) {
                ::close(sub);
                continue;
            }
            WalkFolder(sub, child);
        }
        // Links, devices, pipes and sockets are not scanned.
    }
    ::closedir(dir);
}

// Blocks the walker while kQueueLimit paths wait, for example with 4096 queued until a scanner
// takes one. A cancelled offer is neither queued nor counted in filesFound.
void ScanTask::Offer(const QString& path) {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_queue.size() < kQueueLimit || m_cancelled; });
    if (m_cancelled)
        return;
    m_queue.push_back(path);
    ++m_progress.filesFound;
    m_changed.notify_all();
}

void ScanTask::ScanFiles() {
    for (;;) {
        QString path;
        {
            std::unique_lock lock(m_lock);
            // Once cancelled, paths still queued are abandoned.
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_walkDone || m_cancelled; });
            // An empty queue here implies the walk is done, by the predicate. Every scanner but
            // the last returns; the last falls through to Finish.
            if (m_cancelled || m_queue.empty()) {
                if (--m_scannersLeft > 0)
                    return;
                break;
            }
            path = std::move(m_queue.front());
            m_queue.pop_front();
            m_progress.currentFile = path;
            // Wakes the walker if it waits in Offer for room.
            m_changed.notify_all();
        }
        ScanOne(path);
    }
    // The last scanner to leave ends the scan, once the walk is over too.
    {
        std::unique_lock lock(m_lock);
        // Both ways out of the loop already satisfy this predicate: an empty queue after the walk,
        // or cancellation.
        m_changed.wait(lock, [this] { return m_walkDone || m_cancelled; });
    }
    Finish();
}

// The file is opened again, without following a link and without blocking on a pipe put there
// since the walk. fstat then drops anything that is not a regular file without reporting it.
void ScanTask::ScanOne(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Replaced by a link, or gone, since the walk met it: nothing to scan.
        if (errno != ELOOP && errno != ENOENT)
            Problem(path, ScanProblem::Kind::Unreadable, SystemWords(errno));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    // Called without the lock, on several scanning threads at once.
    const ScanEngine::Result result = m_scanner(fd, path);
    ::close(fd);
    // An engine error counts as a problem, not as a scanned file, and never reaches the catcher.
    if (result.verdict == ScanEngine::Verdict::Error) {
        Problem(path, ScanProblem::Kind::ScanFailed, result.error);
        return;
    }
    {
        std::lock_guard lock(m_lock);
        ++m_progress.filesScanned;
        if (result.verdict == ScanEngine::Verdict::Detected)
            ++m_progress.detections;
    }
    if (result.verdict != ScanEngine::Verdict::Detected)
        return;

    ScanFinding finding;
    finding.path = path;
    finding.detection = result.detection;
    // The catcher runs without the lock and decides what becomes of the file. Because detections
    // was counted first, it can briefly be ahead of handled, allowed and refused together.
    const Quarantine::Catch caught = m_catcher(path, result.detection);
    finding.outcome = caught.outcome;
    finding.result = caught.result;
    finding.identifier = caught.identifier;
    {
        std::lock_guard lock(m_lock);
        switch (caught.outcome) {
        case Quarantine::Catch::Outcome::Quarantined:
        case Quarantine::Catch::Outcome::Deleted:
            ++m_progress.handled;
            break;
        case Quarantine::Catch::Outcome::Allowed:
            ++m_progress.allowed;
            break;
        case Quarantine::Catch::Outcome::Refused:
            ++m_progress.problems;
            break;
        }
        m_findings.push_back(finding);
    }
    // Called on this scanning thread after the finding is stored, so Findings already holds it.
    if (m_onFinding)
        m_onFinding(finding);
}
