#pragma once

#include "service/actionresult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

// A file descriptor that closes itself.
class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// What the service keeps of a file it moves, to put it back as it was.
struct FileFacts {
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
    std::uint32_t mode = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    qint64 mtimeNs = 0; // since the Unix epoch
    // Which file it is, while it is open; not kept.
    dev_t device = 0;
    ino_t inode = 0;
};

// A file at its place, reached without a symbolic link and open for reading: what a move into
// the vault, or a deletion, starts from.
struct PlacedFile {
    QString path;
    UniqueFd folder;
    QByteArray name; // in that folder
    UniqueFd file;
    FileFacts facts;
};

// The SHA-256 of an open file, read from its start; nothing when it cannot be read.
std::optional<QByteArray> Sha256Of(int fd, QString* error = nullptr);

// The vault: a folder only its user can enter, holding each quarantined file under a generated
// name (readable by its owner only, never executable) with a record file beside it that says
// what it is, so that the vault can be indexed again without its store. Every move refuses to
// replace: on one file system a rename that does not replace, across file systems a copy that is
// synced and compared with the recorded hash before the original goes. Paths are followed one
// folder at a time, never through a symbolic link.
class Vault final {
public:
    struct Options {
        QString folder;
        // Room a move must leave on the disk it fills (the store and the record files need some).
        qint64 reserveBytes = 16 * 1024 * 1024;
        bool copyMoves = false; // copy even on one file system (to try the copy on any machine)
    };

    explicit Vault(Options options);
    ~Vault();
    Q_DISABLE_COPY_MOVE(Vault)

    // Makes the folder (mode 0700) and opens it. Paths inside `guarded` (the store's folder) are
    // refused like the vault's own.
    ActionResult Open(const QString& guarded);
    const QString& Folder() const { return m_options.folder; }
    // A file never caught (the store itself, with its journal files beside it).
    void GuardFile(const QString& path) { m_guardedFiles << path; }
    int Fd() const { return m_folder.Get(); }

    // A file at its place: a regular file of this user with no other name, outside the service's
    // folders. Its hash is computed when asked for.
    ActionResult Inspect(const QString& path, PlacedFile& out, bool hash = true) const;
    // The file into the vault under its name; the facts end up as the vault's copy has them.
    ActionResult MoveIn(PlacedFile& source, const QString& vaultName) const;
    // The file deleted where it is (a scan told to delete what it finds).
    ActionResult DeleteAtPlace(PlacedFile& source) const;
    // Whether a restore to the path could go ahead: its folder there, reached without a symbolic
    // link, and nothing at the path itself.
    ActionResult CheckTarget(const QString& path) const;
    // The vault's copy back to its path, with its mode (without set-user-ID and set-group-ID) and
    // modification time, after its hash was checked; never over anything at the path.
    ActionResult MoveOut(const QString& vaultName, const QString& path, const FileFacts& facts) const;
    // The vault's copy and its record file gone; a copy that is not there is no failure.
    ActionResult Discard(const QString& vaultName) const;

    // For the start-up: where an interrupted move left the file.
    enum class Presence { Absent, Same, Different, Unknown };
    Presence InVault(const QString& vaultName, const QByteArray& sha256, QByteArray* actual = nullptr) const;
    Presence AtPlace(const QString& path, const QByteArray& sha256) const;
    // The mode and time of a restored file put right (a restore interrupted after its move).
    bool SetAttributesAtPlace(const QString& path, const FileFacts& facts) const;
    // The vault's copy made owner-readable only (a move in interrupted before that).
    void SealInVault(const QString& vaultName) const;

    // Record files: what each file of the vault is.
    bool WriteRecord(const QString& vaultName, const QJsonObject& record) const;
    std::optional<QJsonObject> ReadRecord(const QString& vaultName) const;
    void RemoveRecord(const QString& vaultName) const;

    // What the folder holds, by kind of name.
    struct Listing {
        QStringList files;    // vault names
        QStringList records;  // vault names with a record file
        QStringList partials; // copies under way (".part")
    };
    Listing List() const;
    void RemovePartial(const QString& vaultName) const;
    // A copy under way beside the original path, during a restore across file systems.
    static QString RestorePartialName(const QString& vaultName);
    void RemoveRestorePartial(const QString& path, const QString& vaultName) const;

    // Another service on this vault: alive while it holds its lock (the system drops the lock of a
    // process that dies, however it dies).
    bool TakeOwnerLock(const QString& token);
    bool OwnerIsAlive(const QString& token) const;
    void ReleaseOwnerLock();

    static bool IsVaultName(const QString& name);
    static QString NewVaultName();

private:
    ActionResult OpenFolder(const QString& folder, UniqueFd& out) const;
    ActionResult CopyIn(PlacedFile& source, const QString& vaultName) const;
    ActionResult CopyOut(int file, int folder, const QByteArray& name, const QString& path,
                         const QString& vaultName, const FileFacts& facts) const;
    bool HasRoom(int fd, qint64 bytes) const;
    bool IsGuarded(dev_t device, ino_t inode) const;

    Options m_options;
    UniqueFd m_folder;
    UniqueFd m_owners;
    UniqueFd m_ownerLock;
    QString m_ownerToken;
    std::vector<std::pair<dev_t, ino_t>> m_guarded;
    QStringList m_guardedFiles;
};
