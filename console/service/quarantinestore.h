#pragma once

#include "comm/store/blelement.h"
#include "service/vault.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the service means by the kinds of list the module asks for. Blocked, undone and
// deleted do not overlap and together make every item.
namespace itemkind {
inline constexpr std::uint32_t kAll = 0;     // every item of the quarantine
inline constexpr std::uint32_t kUndone = 5;  // flag 0x80: the action was undone (restored)
inline constexpr std::uint32_t kBlocked = 6; // neither undone nor deleted: the suspects window
inline constexpr std::uint32_t kDeleted = 8; // flag 0x04 and not undone
bool IsKnown(std::uint32_t kind);
} // namespace itemkind

struct QuarantineCounts {
    int all = 0;
    int blocked = 0;
    int undone = 0;
    int deleted = 0;
    int shown = 0; // blocked and not hidden (0x400): what the suspects window lists

    bool operator==(const QuarantineCounts&) const = default;
};

// Why a store could not be opened: a code the console puts into words, the path, and the
// driver's own words for logs (never shown inside a sentence).
struct StoreOpenError {
    enum class Code {
        None,
        NoDataFolder,       // no folder for application data
        CannotCreateFolder, // path: the folder
        NoDriver,           // Qt Sql has no SQLite driver
        CannotOpen,         // the file cannot be opened or created
        NotADatabase,       // the file is no SQLite database
        ForeignDatabase,    // an SQLite database, but not a quarantine store: left as it was
        NewerVersion,       // a store of a newer schema (version)
        Failed,             // reading or preparing the store failed
        CannotOpenVault,    // path: the vault beside the store
    };
    Code code = Code::None;
    QString path;
    QString detail;
    int version = 0;
};

// The sentence for people, in Spanish (the translation key): %1 the path, %2 the version.
QString StoreOpenErrorTemplate(StoreOpenError::Code code);
// The sentence with its path (and version), each template through translate when given.
QString StoreOpenErrorText(const StoreOpenError& error,
                           const std::function<QString(const QString&)>& translate = {});

struct DetectionNameRow {
    std::uint32_t id = 0;
    std::u16string name;
};

// How a store is opened: the demo's starts from the sample quarantine, the protection's empty.
struct StoreOptions {
    bool sample = false;  // a new store gets the sample quarantine
    bool reseed = false;  // the sample store starts again from the sample
    QDateTime now;        // the moment the sample is dated from; invalid: now
    int historyItems = 0; // generated history entries a new or reseeded sample store gets besides
};

// A move of a file that is under way, as the journal records it before the file moves.
namespace pendingmove {
inline const QString kCatch = QStringLiteral("catch");              // a caught file into the vault
inline const QString kCatchDelete = QStringLiteral("catch-delete"); // a caught file deleted
inline const QString kRestore = QStringLiteral("restore");          // out of the vault, to its place
inline const QString kReblock = QStringLiteral("reblock");          // from its place, back in
inline const QString kRemove = QStringLiteral("remove");            // the vault's copy deleted
} // namespace pendingmove

// An item with what the service keeps of its file.
struct QuarantineItem {
    qint64 seq = 0;
    ST_BLELEMENT::Identifier identifier{};
    QString location;
    std::uint64_t actionTime = 0;
    std::uint32_t category = 0;
    std::uint32_t itemType = 0;
    std::uint32_t informationId = 0;
    std::uint32_t detectionId = 0;
    std::uint32_t flags = 0;
    QString detection; // the detection's name, when the store has it
    // A file the protection caught; otherwise a record only (the sample, stores made before
    // files were caught), whose actions change only the record.
    bool hasFile = false;
    QString vaultName;
    FileFacts facts; // as it was at its place (size, hash, mode, owner, time)
    QString pending; // a pendingmove, or empty
    QString pendingOwner;
};

// The quarantine on disk, in SQLite. A Qt database connection belongs to the thread that
// opened it, so an object is used on one thread only, from Open to destruction.
class QuarantineStore final {
public:
    // Raised whenever the tables change shape; an older file is upgraded, a newer one refused.
    // 2: the files the protection caught (vault, journal of moves, allowed hashes, action log).
    static constexpr int kSchemaVersion = 2;
    // Marks a file as this console's store (PRAGMA application_id; "ZRUQ"). Stores made before
    // the mark have 0 and are known by their version and tables.
    static constexpr int kApplicationId = 0x5A525551;

    enum class Change { Done, NotFound, Failed };

    QuarantineStore();
    ~QuarantineStore();
    Q_DISABLE_COPY_MOVE(QuarantineStore)

    // Creates the file and its folder when needed; a new sample store (or a reseeded one) gets
    // the sample quarantine dated from now, and historyItems generated history entries besides.
    // Only a new, empty file is made a store: any other database that is not one is refused
    // untouched. A store of an older version is upgraded, its records kept.
    bool Open(const QString& path, const StoreOptions& options, QString* error);
    bool SeededOnOpen() const { return m_seeded; }
    QString LastError() const { return m_lastError; }
    const StoreOpenError& OpenError() const { return m_openError; }

    // Whether another connection (another console, another process) committed a change since
    // the last look; nothing on a database error.
    std::optional<bool> ChangedElsewhere();

    // Row numbers of the items of a kind, newest action first; nothing on a database error.
    std::optional<std::vector<qint64>> Select(std::uint32_t kind);
    // The items of these rows in the given order; rows removed since are left out.
    std::optional<std::vector<ST_BLELEMENT>> Elements(const std::vector<qint64>& rows);
    std::optional<QuarantineCounts> Counts();
    // Names of the detections asked for, in the order asked, each once; unknown ones left out.
    std::optional<std::vector<DetectionNameRow>> DetectionNames(const std::vector<std::uint32_t>& ids);

    // Records only: the flag or the row, nothing on disk.
    Change SetUndone(const ST_BLELEMENT::Identifier& identifier, bool undone);
    Change Remove(const ST_BLELEMENT::Identifier& identifier);
    // Removes every blocked record; how many through removed.
    Change RemoveAllBlocked(int* removed);

    // Items with their files. A write transaction (BEGIN IMMEDIATE) makes a look and a change one
    // step for every console on the store.
    bool Begin();
    bool Commit();
    void Rollback();
    std::optional<QuarantineItem>
    Item(const ST_BLELEMENT::Identifier& identifier); // nothing: none, or an error
    bool ItemFailed() const { return m_itemFailed; }
    std::optional<std::vector<QuarantineItem>> PendingItems();
    std::optional<std::vector<QuarantineItem>> BlockedItems();
    // Every item, newest first (the quarantine and the history).
    std::optional<std::vector<QuarantineItem>> AllItems();
    std::optional<QSet<QString>> VaultNames(); // of every item
    bool Insert(QuarantineItem& item);         // sets seq
    bool Save(const QuarantineItem& item);     // flags, file, facts and the move under way
    bool Delete(qint64 seq);
    // The identifier of a detection name, the same for the same name in every store unless two
    // names meet on one number; new names are added.
    std::optional<std::uint32_t> DetectionIdFor(const QString& name);
    bool Allow(const QByteArray& sha256, const QString& location);
    bool Disallow(const QByteArray& sha256);
    std::optional<bool> IsAllowed(const QByteArray& sha256);
    // The action log: appended to, never changed.
    bool Log(const QString& action, const QuarantineItem& item, std::int32_t result = 0,
             const QString& detail = QString());
    std::optional<int> LogEntries();

private:
    bool CreateSchema();
    bool Upgrade(int from);
    std::optional<std::vector<QuarantineItem>> ItemsWhere(const QString& condition,
                                                          const QByteArray& blob = {});
    bool Seed(const QDateTime& now, int historyItems);
    bool Exec(const QString& statement);
    std::optional<qint64> DataVersion();

    QString m_connection;
    bool m_open = false;
    bool m_seeded = false;
    QString m_lastError;
    StoreOpenError m_openError;
    qint64 m_dataVersion = 0;
    bool m_itemFailed = false;
};
