/*
 * Keeps caught files in a private folder and moves them in and out by descriptor. Every path is
 * opened one component at a time from "/" without following links, refusing the vault and the
 * guarded folder, and the file is checked by device, inode, size, modification time and SHA-256
 * around each step. On one device a move is a rename that refuses to replace; across devices, or
 * when copyMoves is set, the file is copied to a partial name while being hashed, synced, renamed
 * into place, and only then is the source removed. Each item has a random 32-hex-digit name and a
 * JSON record beside it, and a flock on a token file in ".owners" shows whether its owning service
 * lives. Open must succeed first, since every other call uses its descriptors.
 */
#include "service/vault.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Closes the descriptor held, if any, before taking the new one; a negative value leaves nothing
// held.
void UniqueFd::Reset(int fd) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

namespace {

// Copies and hashes read 1 MiB at a time.
constexpr int kBufferSize = 1 << 20;
const QString kRecordSuffix = QStringLiteral(".meta");
const QString kPartialSuffix = QStringLiteral(".part");
// Holds one lock file per service token, inside the vault.
const char* const kOwnersFolder = ".owners";

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// "/a/b/c" into "/a/b" and "c"; the root's files keep "/" as their folder.
bool SplitPath(const QString& path, QString& folder, QByteArray& name) {
    // Relative paths and "/" itself are refused. For example "/a/b/../c" cleans to "/a/c" and
    // gives "/a" and "c", and "/x" gives "/" and "x".
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (!clean.startsWith(QLatin1Char('/')) || slash < 0 || slash == clean.size() - 1)
        return false;
    folder = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    name = Native(clean.mid(slash + 1));
    return true;
}

// Makes a rename, creation or removal in the folder durable; failures are ignored.
void SyncFolder(int fd) {
    // A folder reached by path only (O_PATH) cannot be synced: open it for reading.
    UniqueFd folder(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid())
        ::fsync(folder.Get());
}

FileFacts FactsOf(const struct stat& st) {
    FileFacts f;
    f.size = st.st_size;
    f.mode = st.st_mode;
    f.uid = st.st_uid;
    f.gid = st.st_gid;
    // Nanoseconds since the epoch: 12 s and 5 ns give 12000000005.
    f.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    return f;
}

// Identity only: the same inode on the same device, whatever it holds now.
bool SameFile(const struct stat& st, const FileFacts& f) {
    return st.st_dev == f.device && st.st_ino == f.inode;
}

// Same inode, and the same size and modification time to the nanosecond.
bool Unchanged(const struct stat& st, const FileFacts& f) {
    return SameFile(st, f) && st.st_size == f.size &&
           qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec == f.mtimeNs;
}

// Writes all of it, or gives the error number.
int WriteAll(int fd, const char* data, qint64 size) {
    // write may take only part of the data; the rest is written again, and EINTR is retried.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

// Copies a whole file from its start, hashing what it copies; the error number, or 0.
int CopyHashing(int from, int to, QByteArray& sha256) {
    // pread from offset 0, so the source's file position neither matters nor moves; the hash
    // covers exactly the bytes written.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(kBufferSize);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), n));
        if (const int error = WriteAll(to, buffer.data(), n))
            return error;
        offset += n;
    }
    sha256 = hash.result();
    return 0;
}

// The mode the file had (without set-user-ID and set-group-ID), its group where the user may
// give it, and its modification time.
void ApplyAttributes(int fd, const FileFacts& facts) {
    ::fchmod(fd, mode_t(facts.mode & 07777 & ~(S_ISUID | S_ISGID)));
    // The group is changed only when it differs, and a refusal is ignored.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_gid != gid_t(facts.gid))
        (void)::fchown(fd, uid_t(-1), gid_t(facts.gid));
    // UTIME_OMIT leaves the access time alone. The modification time is split back from
    // nanoseconds: 12000000005 gives 12 s and 5 ns.
    const struct timespec times[2] = {
        {0, UTIME_OMIT}, {time_t(facts.mtimeNs / 1000000000LL), long(facts.mtimeNs % 1000000000LL)}};
    ::futimens(fd, times);
}

// A rename that refuses to replace; where the file system has none, a second name made (which
// refuses to replace too) and the first one dropped.
int RenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    // EINVAL or ENOSYS means the flag is not supported there. Any other error, EEXIST included, is
    // returned as it is.
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // linkat also fails with EEXIST when the target exists, which keeps the no-replace rule. If
    // the old name cannot be dropped, the new one is removed so that the file keeps only one name.
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0)
        return errno;
    if (::unlinkat(fromFolder, from, 0) != 0) {
        const int error = errno;
        ::unlinkat(toFolder, to, 0);
        return error;
    }
    return 0;
}

} // namespace

// Hashes from offset 0 whatever the descriptor's position. A read error gives nullopt, with the
// system's message in *error when error is given.
std::optional<QByteArray> Sha256Of(int fd, QString* error) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(kBufferSize);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0)
            return hash.result();
        hash.addData(QByteArrayView(buffer.data(), n));
        offset += n;
    }
}

Vault::Vault(Options options) : m_options(std::move(options)) {}

Vault::~Vault() {
    ReleaseOwnerLock();
}

// Creates the folder with mode 0700 when it is missing, opens it without following a link, and
// refuses it when another user owns it. The vault, and the guarded folder when given and present,
// are remembered by device and inode so OpenFolder never enters them. m_folder is replaced only
// after ".owners" is also open.
ActionResult Vault::Open(const QString& guarded) {
    const QByteArray folder = Native(m_options.folder);
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return ActionResult::FromErrno(errno, m_options.folder);
    UniqueFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid())
        return ActionResult::FromErrno(errno, m_options.folder);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return ActionResult::FromErrno(errno, m_options.folder);
    if (st.st_uid != ::geteuid())
        return ActionResult::Of(ActionCode::OtherOwner, m_options.folder);
    // Only its user may enter it, whatever made it first.
    if ((st.st_mode & 07777) != 0700)
        ::fchmod(fd.Get(), 0700);
    m_guarded.clear();
    m_guarded.emplace_back(st.st_dev, st.st_ino);
    struct stat own {};
    if (!guarded.isEmpty() && ::stat(Native(guarded).constData(), &own) == 0)
        m_guarded.emplace_back(own.st_dev, own.st_ino);
    if (::mkdirat(fd.Get(), kOwnersFolder, 0700) != 0 && errno != EEXIST)
        return ActionResult::FromErrno(errno, m_options.folder);
    m_owners.Reset(::openat(fd.Get(), kOwnersFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!m_owners.Valid())
        return ActionResult::FromErrno(errno, m_options.folder);
    m_folder = std::move(fd);
    return {};
}

bool Vault::IsGuarded(dev_t device, ino_t inode) const {
    for (const auto& [d, i] : m_guarded)
        if (d == device && i == inode)
            return true;
    return false;
}

// Starts at "/" and opens each component with O_PATH and O_NOFOLLOW, so a link on the way is seen
// by fstat as a link, not followed. For example "/home/u/Downloads" opens "home", then "u", then
// "Downloads", checking each against the guarded folders. A relative path, a "..", a missing
// component or one that is not a folder gives FolderGone.
ActionResult Vault::OpenFolder(const QString& folder, UniqueFd& out) const {
    const QByteArray path = Native(folder);
    if (!path.startsWith('/'))
        return ActionResult::Of(ActionCode::FolderGone, folder);
    UniqueFd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid())
        return ActionResult::FromErrno(errno, QStringLiteral("/"));
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // Paths arrive clean: a ".." would climb out of a folder already looked at.
        if (part == "..")
            return ActionResult::Of(ActionCode::FolderGone, folder);
        UniqueFd next(::openat(dir.Get(), part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR)
                return ActionResult::Of(ActionCode::FolderGone, folder);
            return ActionResult::FromErrno(error, folder);
        }
        struct stat st {};
        if (::fstat(next.Get(), &st) != 0)
            return ActionResult::FromErrno(errno, folder);
        if (S_ISLNK(st.st_mode))
            return ActionResult::Of(ActionCode::SymbolicLink, folder);
        if (!S_ISDIR(st.st_mode))
            return ActionResult::Of(ActionCode::FolderGone, folder);
        if (IsGuarded(st.st_dev, st.st_ino))
            return ActionResult::Of(ActionCode::InsideVault, folder);
        dir = std::move(next);
    }
    out = std::move(dir);
    return {};
}

// Space free to unprivileged users must cover the bytes plus reserveBytes. With 10 MiB free, an 8
// MiB file and a 4 MiB reserve, the answer is no. A negative total counts as zero.
bool Vault::HasRoom(int fd, qint64 bytes) const {
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0)
        return true; // no answer: the writes themselves will tell
    const unsigned long long available = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return available >= static_cast<unsigned long long>(std::max<qint64>(0, bytes + m_options.reserveBytes));
}

// The path must not equal an entry of m_guardedFiles or start with one followed by "-". The entry
// must be a regular file with one link, owned by this user. It is then opened by name and compared
// by inode with what fstatat saw, so a swap between the two is refused. With hash set, its SHA-256
// goes into the facts, which the moves compare against later.
ActionResult Vault::Inspect(const QString& path, PlacedFile& out, bool hash) const {
    QString folder;
    QByteArray name;
    if (!SplitPath(path, folder, name))
        return ActionResult::Of(ActionCode::NotAtItsPlace, path);
    out.path = QDir::cleanPath(path);
    out.name = name;
    for (const QString& guarded : m_guardedFiles)
        if (out.path == guarded || out.path.startsWith(guarded + QLatin1Char('-')))
            return ActionResult::Of(ActionCode::InsideVault, path);
    if (ActionResult r = OpenFolder(folder, out.folder); !r.Ok())
        return r.code == ActionCode::FolderGone ? ActionResult::Of(ActionCode::NotAtItsPlace, r.detail) : r;
    struct stat st {};
    if (::fstatat(out.folder.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return ActionResult::Of(ActionCode::NotAtItsPlace, path);
        return ActionResult::FromErrno(errno, path);
    }
    if (S_ISLNK(st.st_mode))
        return ActionResult::Of(ActionCode::SymbolicLink, path);
    if (!S_ISREG(st.st_mode))
        return ActionResult::Of(ActionCode::NotRegularFile, path);
    if (st.st_nlink > 1)
        return ActionResult::Of(ActionCode::HardLinks, path);
    if (st.st_uid != ::geteuid())
        return ActionResult::Of(ActionCode::OtherOwner, path);
    out.file.Reset(::openat(out.folder.Get(), name.constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!out.file.Valid())
        return ActionResult::FromErrno(errno, path);
    struct stat opened {};
    if (::fstat(out.file.Get(), &opened) != 0)
        return ActionResult::FromErrno(errno, path);
    if (!SameFile(opened, FactsOf(st)))
        return ActionResult::Of(ActionCode::ContentChanged, path);
    out.facts = FactsOf(opened);
    if (hash) {
        QString error;
        const std::optional<QByteArray> sha = Sha256Of(out.file.Get(), &error);
        if (!sha)
            return ActionResult::Of(ActionCode::FileError, path + QStringLiteral(": ") + error);
        out.facts.sha256 = *sha;
    }
    return {};
}

// Copies when copyMoves is set or the file is on another device than the vault. Otherwise the file
// is renamed into the vault, and the code checks that vaultName now holds the inspected inode.
ActionResult Vault::MoveIn(PlacedFile& source, const QString& vaultName) const {
    const QByteArray target = Native(vaultName);
    struct stat vault {};
    ::fstat(m_folder.Get(), &vault);
    if (m_options.copyMoves || source.facts.device != vault.st_dev)
        return CopyIn(source, vaultName);
    // A rename needs no new blocks; the check keeps reserveBytes free.
    if (!HasRoom(m_folder.Get(), 0))
        return ActionResult::Of(ActionCode::NoRoom, m_options.folder);
    if (const int error = RenameNoReplace(source.folder.Get(), source.name.constData(), m_folder.Get(),
                                          target.constData())) {
        // EXDEV can still come when the devices matched, and then the file is copied.
        if (error == EXDEV)
            return CopyIn(source, vaultName);
        if (error == ENOENT)
            return ActionResult::Of(ActionCode::NotAtItsPlace, source.path);
        return ActionResult::FromErrno(error, source.path);
    }
    // The name may have been given to another file between the look and the move: that one goes
    // back where it was.
    struct stat moved {};
    if (::fstatat(m_folder.Get(), target.constData(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(moved, source.facts)) {
        RenameNoReplace(m_folder.Get(), target.constData(), source.folder.Get(), source.name.constData());
        return ActionResult::Of(ActionCode::ContentChanged, source.path);
    }
    // Written to after it was hashed: the hash is taken again from the vault's copy.
    struct stat now {};
    if (::fstat(source.file.Get(), &now) == 0 && !Unchanged(now, source.facts)) {
        const QByteArray sha = Sha256Of(source.file.Get()).value_or(QByteArray());
        source.facts = FactsOf(now);
        source.facts.sha256 = sha;
    }
    ::fchmod(source.file.Get(), 0400);
    // The vault's folder is synced for the new name, and the source's folder for the name removed.
    SyncFolder(m_folder.Get());
    SyncFolder(source.folder.Get());
    return {};
}

// Needs the whole size plus the reserve free. The copy goes to "<name>.part", created with O_EXCL,
// and drop removes it on every failure that follows.
ActionResult Vault::CopyIn(PlacedFile& source, const QString& vaultName) const {
    if (!HasRoom(m_folder.Get(), source.facts.size))
        return ActionResult::Of(ActionCode::NoRoom, m_options.folder);
    const QByteArray partial = Native(vaultName + kPartialSuffix);
    const QByteArray target = Native(vaultName);
    UniqueFd out(::openat(m_folder.Get(), partial.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.Valid())
        return ActionResult::FromErrno(errno, m_options.folder);
    auto drop = [&](const ActionResult& r) {
        ::unlinkat(m_folder.Get(), partial.constData(), 0);
        return r;
    };
    QByteArray copied;
    if (const int error = CopyHashing(source.file.Get(), out.Get(), copied))
        return drop(ActionResult::FromErrno(error, source.path));
    // Changed while it was copied: not the file that was caught.
    if (copied != source.facts.sha256)
        return drop(ActionResult::Of(ActionCode::ContentChanged, source.path));
    FileFacts sealed = source.facts;
    // The stored copy keeps the original's group and modification time, with mode 0400.
    sealed.mode = 0400;
    ApplyAttributes(out.Get(), sealed);
    if (::fsync(out.Get()) != 0)
        return drop(ActionResult::FromErrno(errno, m_options.folder));
    // The partial becomes the vault name only after fsync, so that name holds a complete copy.
    if (const int error =
            RenameNoReplace(m_folder.Get(), partial.constData(), m_folder.Get(), target.constData()))
        return drop(ActionResult::FromErrno(error, m_options.folder));
    SyncFolder(m_folder.Get());
    // The copy is safe: the original goes, if it is still the file that was copied.
    struct stat now {};
    // The original is removed only while its name still shows the inspected inode, size and time.
    // Otherwise, or when removal fails, the vault copy is removed so the file is not kept twice,
    // and the result tells which case it was.
    const bool same =
        ::fstatat(source.folder.Get(), source.name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        Unchanged(now, source.facts);
    if (!same || ::unlinkat(source.folder.Get(), source.name.constData(), 0) != 0) {
        const int error = errno;
        ::unlinkat(m_folder.Get(), target.constData(), 0);
        SyncFolder(m_folder.Get());
        return same ? ActionResult::FromErrno(error, source.path)
                    : ActionResult::Of(ActionCode::ContentChanged, source.path);
    }
    SyncFolder(source.folder.Get());
    return {};
}

// Deletes only while the name still shows the inspected inode, size and time; a name gone gives
// NotAtItsPlace.
ActionResult Vault::DeleteAtPlace(PlacedFile& source) const {
    struct stat now {};
    if (::fstatat(source.folder.Get(), source.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? ActionResult::Of(ActionCode::NotAtItsPlace, source.path)
                               : ActionResult::FromErrno(errno, source.path);
    if (!Unchanged(now, source.facts))
        return ActionResult::Of(ActionCode::ContentChanged, source.path);
    if (::unlinkat(source.folder.Get(), source.name.constData(), 0) != 0)
        return ActionResult::FromErrno(errno, source.path);
    SyncFolder(source.folder.Get());
    return {};
}

// Ok only when the target's folder opens through OpenFolder and the name is free; OpenFolder's own
// refusals pass through unchanged.
ActionResult Vault::CheckTarget(const QString& path) const {
    QString folderPath;
    QByteArray name;
    if (!SplitPath(path, folderPath, name))
        return ActionResult::Of(ActionCode::FolderGone, path);
    UniqueFd folder;
    if (ActionResult r = OpenFolder(folderPath, folder); !r.Ok())
        return r;
    struct stat there {};
    if (::fstatat(folder.Get(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return ActionResult::Of(ActionCode::TargetExists, path);
    return errno == ENOENT ? ActionResult() : ActionResult::FromErrno(errno, path);
}

// The target name must be free, and the stored copy's hash must match facts.sha256 before it
// moves; a stored copy that is missing counts as ContentChanged. On one device, without copyMoves,
// a no-replace rename puts the file back, and the original's mode, group and time are applied
// through the descriptor that stays open.
ActionResult Vault::MoveOut(const QString& vaultName, const QString& path, const FileFacts& facts) const {
    QString folderPath;
    QByteArray name;
    if (!SplitPath(path, folderPath, name))
        return ActionResult::Of(ActionCode::FolderGone, path);
    UniqueFd folder;
    if (ActionResult r = OpenFolder(folderPath, folder); !r.Ok())
        return r;
    struct stat there {};
    if (::fstatat(folder.Get(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return ActionResult::Of(ActionCode::TargetExists, path);
    if (errno != ENOENT)
        return ActionResult::FromErrno(errno, path);

    const QByteArray stored = Native(vaultName);
    UniqueFd file(::openat(m_folder.Get(), stored.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid())
        return errno == ENOENT ? ActionResult::Of(ActionCode::ContentChanged, vaultName)
                               : ActionResult::FromErrno(errno, m_options.folder);
    QString error;
    const std::optional<QByteArray> sha = Sha256Of(file.Get(), &error);
    if (!sha)
        return ActionResult::Of(ActionCode::FileError, error);
    if (*sha != facts.sha256)
        return ActionResult::Of(ActionCode::ContentChanged, vaultName);

    struct stat copy {};
    struct stat target {};
    ::fstat(file.Get(), &copy);
    ::fstat(folder.Get(), &target);
    if (m_options.copyMoves || copy.st_dev != target.st_dev)
        return CopyOut(file.Get(), folder.Get(), name, path, vaultName, facts);
    if (!HasRoom(folder.Get(), 0))
        return ActionResult::Of(ActionCode::NoRoom, path);
    if (const int error =
            RenameNoReplace(m_folder.Get(), stored.constData(), folder.Get(), name.constData())) {
        if (error == EXDEV)
            return CopyOut(file.Get(), folder.Get(), name, path, vaultName, facts);
        // The name was taken after the check above.
        if (error == EEXIST)
            return ActionResult::Of(ActionCode::TargetExists, path);
        return ActionResult::FromErrno(error, path);
    }
    ApplyAttributes(file.Get(), facts);
    ::fsync(file.Get());
    SyncFolder(folder.Get());
    SyncFolder(m_folder.Get());
    return {};
}

// Restoring an item to a folder uses ".zrun-restore-" followed by the vault name and ".part" in
// that folder; being tied to the item lets a later restore find its own leftover.
QString Vault::RestorePartialName(const QString& vaultName) {
    return QStringLiteral(".zrun-restore-") + vaultName + kPartialSuffix;
}

// Copies the stored file beside its target under the restore partial name, checks the hash,
// applies the original attributes, syncs, and takes the target name without replacing. The vault
// copy is unlinked only after the target's folder is synced.
ActionResult Vault::CopyOut(int file, int folder, const QByteArray& name, const QString& path,
                            const QString& vaultName, const FileFacts& facts) const {
    if (!HasRoom(folder, facts.size))
        return ActionResult::Of(ActionCode::NoRoom, path);
    const QByteArray partial = Native(RestorePartialName(vaultName));
    // A copy left by an interrupted restore of this same item is ours to replace.
    ::unlinkat(folder, partial.constData(), 0);
    UniqueFd out(
        ::openat(folder, partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.Valid())
        return ActionResult::FromErrno(errno, path);
    auto drop = [&](const ActionResult& r) {
        ::unlinkat(folder, partial.constData(), 0);
        return r;
    };
    QByteArray copied;
    if (const int error = CopyHashing(file, out.Get(), copied))
        return drop(ActionResult::FromErrno(error, path));
    if (copied != facts.sha256)
        return drop(ActionResult::Of(ActionCode::ContentChanged, vaultName));
    ApplyAttributes(out.Get(), facts);
    if (::fsync(out.Get()) != 0)
        return drop(ActionResult::FromErrno(errno, path));
    if (const int error = RenameNoReplace(folder, partial.constData(), folder, name.constData()))
        return drop(error == EEXIST ? ActionResult::Of(ActionCode::TargetExists, path)
                                    : ActionResult::FromErrno(error, path));
    SyncFolder(folder);
    ::unlinkat(m_folder.Get(), Native(vaultName).constData(), 0);
    SyncFolder(m_folder.Get());
    return {};
}

// Removes a partial that CopyOut left beside the target; does nothing when the folder cannot be
// reached.
void Vault::RemoveRestorePartial(const QString& path, const QString& vaultName) const {
    QString folderPath;
    QByteArray name;
    UniqueFd folder;
    if (!SplitPath(path, folderPath, name) || !OpenFolder(folderPath, folder).Ok())
        return;
    if (::unlinkat(folder.Get(), Native(RestorePartialName(vaultName)).constData(), 0) == 0)
        SyncFolder(folder.Get());
}

// A stored copy already gone still counts as success, and the record is removed next.
ActionResult Vault::Discard(const QString& vaultName) const {
    if (::unlinkat(m_folder.Get(), Native(vaultName).constData(), 0) != 0 && errno != ENOENT)
        return ActionResult::FromErrno(errno, m_options.folder);
    RemoveRecord(vaultName);
    SyncFolder(m_folder.Get());
    return {};
}

// Absent when the stored name is missing, Unknown on any other open or read error, otherwise Same
// or Different by hash; *actual gets the hash found when actual is given.
Vault::Presence Vault::InVault(const QString& vaultName, const QByteArray& sha256, QByteArray* actual) const {
    UniqueFd file(::openat(m_folder.Get(), Native(vaultName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid())
        return errno == ENOENT ? Presence::Absent : Presence::Unknown;
    const std::optional<QByteArray> sha = Sha256Of(file.Get());
    if (!sha)
        return Presence::Unknown;
    if (actual)
        *actual = *sha;
    return *sha == sha256 ? Presence::Same : Presence::Different;
}

// Absent when the folder or the name is gone; Different for anything not a regular file; Unknown
// when the folder path is refused or the file cannot be read.
Vault::Presence Vault::AtPlace(const QString& path, const QByteArray& sha256) const {
    QString folderPath;
    QByteArray name;
    if (!SplitPath(path, folderPath, name))
        return Presence::Unknown;
    UniqueFd folder;
    const ActionResult r = OpenFolder(folderPath, folder);
    if (r.code == ActionCode::FolderGone)
        return Presence::Absent;
    if (!r.Ok())
        return Presence::Unknown;
    struct stat st {};
    if (::fstatat(folder.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Presence::Absent : Presence::Unknown;
    if (!S_ISREG(st.st_mode))
        return Presence::Different;
    UniqueFd file(::openat(folder.Get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid())
        return Presence::Unknown;
    const std::optional<QByteArray> sha = Sha256Of(file.Get());
    if (!sha)
        return Presence::Unknown;
    return *sha == sha256 ? Presence::Same : Presence::Different;
}

// False when the folder or the file cannot be opened; O_NONBLOCK keeps a pipe put there from
// blocking the open.
bool Vault::SetAttributesAtPlace(const QString& path, const FileFacts& facts) const {
    QString folderPath;
    QByteArray name;
    UniqueFd folder;
    if (!SplitPath(path, folderPath, name) || !OpenFolder(folderPath, folder).Ok())
        return false;
    UniqueFd file(::openat(folder.Get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid())
        return false;
    ApplyAttributes(file.Get(), facts);
    ::fsync(file.Get());
    return true;
}

// Leaves the stored copy readable by its owner only.
void Vault::SealInVault(const QString& vaultName) const {
    ::fchmodat(m_folder.Get(), Native(vaultName).constData(), 0400, 0);
}

// Written to "<name>.meta.tmp", synced and renamed over "<name>.meta", so a reader finds the old
// or the new record whole. O_TRUNC lets a temporary file left by an earlier attempt be reused.
bool Vault::WriteRecord(const QString& vaultName, const QJsonObject& record) const {
    const QByteArray name = Native(vaultName + kRecordSuffix);
    const QByteArray partial = name + ".tmp";
    UniqueFd out(::openat(m_folder.Get(), partial.constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.Valid())
        return false;
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (WriteAll(out.Get(), bytes.constData(), bytes.size()) != 0 || ::fsync(out.Get()) != 0 ||
        ::renameat(m_folder.Get(), partial.constData(), m_folder.Get(), name.constData()) != 0) {
        ::unlinkat(m_folder.Get(), partial.constData(), 0);
        return false;
    }
    SyncFolder(m_folder.Get());
    return true;
}

// Reads 4 KiB at a time. A missing file, more than 1 MiB, or anything that is not a JSON object
// gives nullopt. A read error ends the loop like the file's end, and what was read is then parsed.
std::optional<QJsonObject> Vault::ReadRecord(const QString& vaultName) const {
    UniqueFd in(::openat(m_folder.Get(), Native(vaultName + kRecordSuffix).constData(),
                         O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.Valid())
        return std::nullopt;
    QByteArray bytes;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer.data(), n);
        if (bytes.size() > (1 << 20))
            return std::nullopt; // no record is that long
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

void Vault::RemoveRecord(const QString& vaultName) const {
    ::unlinkat(m_folder.Get(), Native(vaultName + kRecordSuffix).constData(), 0);
}

// Sorts the entries by name: 32 lowercase hex digits is a stored file, the same with ".meta" a
// record, and with ".part" a copy in progress. Anything else, ".owners" included, is ignored, and
// an unreadable folder gives an empty listing.
Vault::Listing Vault::List() const {
    Listing listing;
    // A new descriptor is opened because closedir will close it; m_folder stays open.
    const int fd = ::openat(m_folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return listing;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return listing;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (IsVaultName(name))
            listing.files << name;
        else if (name.endsWith(kRecordSuffix) && IsVaultName(name.chopped(kRecordSuffix.size())))
            listing.records << name.chopped(kRecordSuffix.size());
        else if (name.endsWith(kPartialSuffix) && IsVaultName(name.chopped(kPartialSuffix.size())))
            listing.partials << name.chopped(kPartialSuffix.size());
    }
    ::closedir(dir);
    return listing;
}

void Vault::RemovePartial(const QString& vaultName) const {
    ::unlinkat(m_folder.Get(), Native(vaultName + kPartialSuffix).constData(), 0);
}

// The lock file, named by the token, is created in ".owners". With LOCK_NB, flock fails at once
// when another open file holds the lock. The kept descriptor holds the lock until ReleaseOwnerLock
// or the vault's end.
bool Vault::TakeOwnerLock(const QString& token) {
    UniqueFd lock(
        ::openat(m_owners.Get(), Native(token).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.Valid() || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    m_ownerLock = std::move(lock);
    m_ownerToken = token;
    return true;
}

// This vault's own token is alive without a look. For another token, a file that cannot be opened
// means no such owner, and EWOULDBLOCK means a living holder. The lock taken here drops when the
// descriptor closes on return.
bool Vault::OwnerIsAlive(const QString& token) const {
    if (token.isEmpty())
        return false;
    if (token == m_ownerToken)
        return true;
    UniqueFd lock(::openat(m_owners.Get(), Native(token).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.Valid())
        return false;
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    // Nobody holds it: its service is gone, and so is the file.
    ::unlinkat(m_owners.Get(), Native(token).constData(), 0);
    return false;
}

// The file is unlinked while the lock is still held, and only then is the descriptor closed.
void Vault::ReleaseOwnerLock() {
    if (!m_ownerLock.Valid())
        return;
    ::unlinkat(m_owners.Get(), Native(m_ownerToken).constData(), 0);
    m_ownerLock.Reset();
    m_ownerToken.clear();
}

// Exactly 32 lowercase hex digits, the form NewVaultName makes.
bool Vault::IsVaultName(const QString& name) {
    if (name.size() != 32)
        return false;
    for (QChar c : name)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// 128 bits from the system's random generator, as 32 lowercase hex digits from toHex, the form
// IsVaultName accepts.
QString Vault::NewVaultName() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex());
}
