/*
 * Keeps the quarantine records and files in a SQLite database through Qt SQL, with one named
 * connection for each store. Open works out what the file is, then creates, seeds or upgrades the
 * schema under a write lock before any use. Listing calls turn the items table into ST_BLELEMENT
 * rows and counts for the records view. The item calls read and write file items and their pending
 * moves, and callers wrap them in Begin and Commit or Rollback. A failing query leaves its text in
 * m_lastError and reports through nullopt, false or Change::Failed; action_log only grows.
 */
#include "service/quarantinestore.h"

#include "service/samplequarantine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <atomic>

namespace itemkind {
// Only these four kinds are accepted; KindCondition turns any other value into its default, the
// settled items of every kind.
bool IsKnown(std::uint32_t kind) {
    return kind == kAll || kind == kUndone || kind == kBlocked || kind == kDeleted;
}
} // namespace itemkind

namespace {

// Atomic so that stores made on different threads still get distinct connection names: the first
// store uses suffix 1, the next 2, and so on.
std::atomic<int> g_lastConnection{0};

// A caught file whose move has not happened yet is nobody's item so far.
const QString kSettled = QStringLiteral("(pending IS NULL OR pending NOT IN ('catch', 'catch-delete'))");

// The kinds as conditions on the flags: 0x80 undone, 0x04 deleted (0x84 = 132).
QString KindCondition(std::uint32_t kind) {
    // The masks work on the two bits together: flags 0x84 gives 0x84 & 128 ≠ 0, so the item is
    // undone; it is neither blocked (132 ≠ 0) nor deleted (132 ≠ 4). An item with both bits
    // therefore shows only as undone.
    switch (kind) {
    case itemkind::kUndone:
        return QStringLiteral("(flags & 128) <> 0 AND ") + kSettled;
    case itemkind::kBlocked:
        return QStringLiteral("(flags & 132) = 0 AND ") + kSettled;
    case itemkind::kDeleted:
        return QStringLiteral("(flags & 132) = 4 AND ") + kSettled;
    default:
        return kSettled;
    }
}

const QString kFileColumns = QStringLiteral(
    "items.seq, identifier, location, action_time, category, item_type, items.information_id, detection_id, "
    "flags, origin, vault_name, size, sha256, mode, uid, gid, mtime_ns, pending, pending_owner, "
    "detections.name");

// Detection identifiers made from their names fall in this range, away from the sample's.
constexpr std::uint32_t kFirstNamedDetection = 0x10000000;
constexpr std::uint32_t kNamedDetections = 0x6FFFFFFF;

// Stable across runs and machines because it depends only on the name's bytes, so two stores give
// one name the same id unless a collision moved it in DetectionIdFor.
std::uint32_t DetectionNumberOf(const QString& name) {
    // FNV-1a over the UTF-8 bytes: the same name gives the same number everywhere.
    std::uint32_t hash = 2166136261u;
    for (const char c : name.toUtf8()) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16777619u;
    }
    return kFirstNamedDetection + hash % kNamedDetections;
}

// The order must match ElementOf's indexes: seq is column 0, which Elements uses as the key, and
// the element's fields start at column 1.
const QString kItemColumns =
    QStringLiteral("seq, identifier, location, container_location, action_time, category, "
                   "item_type, reserved_a, information_id, detection_id, reserved_b, flags");

// The identifier's raw bytes, the form the items.identifier column stores and its CHECK requires
// to be 16 long.
QByteArray BlobOf(const ST_BLELEMENT::Identifier& identifier) {
    return QByteArray(reinterpret_cast<const char*>(identifier.data()),
                      static_cast<qsizetype>(identifier.size()));
}

// Values are written as qlonglong from uint32 fields, so the truncation gives back the stored
// number.
std::uint32_t U32(const QVariant& value) {
    return static_cast<std::uint32_t>(value.toLongLong());
}

// Copies at most as many bytes as the identifier holds, so a longer blob is cut and a shorter one
// fills only its first bytes. The paths come back as UTF-16 strings.
ST_BLELEMENT ElementOf(const QSqlQuery& q) {
    ST_BLELEMENT e;
    const QByteArray id = q.value(1).toByteArray();
    for (qsizetype i = 0; i < id.size() && i < static_cast<qsizetype>(e.identifier.size()); ++i)
        e.identifier[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(id[i]);
    e.location = q.value(2).toString().toStdU16String();
    e.containerLocation = q.value(3).toString().toStdU16String();
    e.actionTime = static_cast<std::uint64_t>(q.value(4).toLongLong());
    e.category = U32(q.value(5));
    e.itemType = U32(q.value(6));
    e.reservedA = U32(q.value(7));
    e.informationId = U32(q.value(8));
    e.detectionId = U32(q.value(9));
    e.reservedB = U32(q.value(10));
    e.flags = U32(q.value(11));
    return e;
}

// A statement's length is capped by SQLite (builds set the cap differently): long lists of
// numbers are asked for in slices, so no statement grows with the batch or page a client asks for.
constexpr std::size_t kNumbersPerStatement = 500;

// The values are numbers, so they are written into the SQL as text rather than bound; each is
// formatted by QString::number.
template <class T>
QString NumberList(typename std::vector<T>::const_iterator from, typename std::vector<T>::const_iterator to) {
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(to - from));
    for (auto it = from; it != to; ++it)
        parts.append(QString::number(*it));
    return parts.join(QLatin1Char(','));
}

// Runs the statement (with %1 for the list) on every slice of the values; false at the first
// failure, with the query's error in *error.
template <class T, class Row>
bool ForEachSlice(const QString& connection, const QString& statement, const std::vector<T>& values,
                  QString* error, Row&& row) {
    // One query object serves every slice. With forward-only set, rows are not cached for
    // scrolling back.
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.setForwardOnly(true);
    // For 1200 values there are three statements: values 0–499, 500–999 and 1000–1199. An empty
    // vector runs no statement and returns true.
    for (std::size_t from = 0; from < values.size(); from += kNumbersPerStatement) {
        const std::size_t to = std::min(values.size(), from + kNumbersPerStatement);
        const auto begin = values.begin() + static_cast<std::ptrdiff_t>(from);
        const auto end = values.begin() + static_cast<std::ptrdiff_t>(to);
        // The whole slice replaces %1, so the statement text must hold exactly one %1 and no other
        // placeholder.
        if (!q.exec(statement.arg(NumberList<T>(begin, end)))) {
            *error = q.lastError().text();
            return false;
        }
        while (q.next())
            row(q);
    }
    return true;
}

// The result of Open's look: Empty is a new file with nothing in it, Ours carries the expected id
// and tables, Foreign is someone else's database, and Newer has a schema above kSchemaVersion.
enum class FileKind { Empty, Ours, Foreign, Newer };

// SQLite's primary result codes for a file that is no database, or a broken one.
StoreOpenError::Code CodeOf(const QSqlError& error) {
    // Extended result codes carry the primary code in their low byte: 267, SQLITE_CORRUPT_VTAB,
    // gives 267 & 0xff = 11 and counts as corrupt.
    switch (error.nativeErrorCode().toInt() & 0xff) {
    case 26: // SQLITE_NOTADB
    case 11: // SQLITE_CORRUPT
        return StoreOpenError::Code::NotADatabase;
    case 14: // SQLITE_CANTOPEN
        return StoreOpenError::Code::CannotOpen;
    default:
        return StoreOpenError::Code::Failed;
    }
}

} // namespace

// Spanish message templates, with %1 for the path and %2 for the schema version. None returns an
// empty string.
QString StoreOpenErrorTemplate(StoreOpenError::Code code) {
    switch (code) {
    case StoreOpenError::Code::None:
        break;
    case StoreOpenError::Code::NoDataFolder:
        return QStringLiteral("No hay carpeta de datos del usuario para el almacén de cuarentena.");
    case StoreOpenError::Code::CannotCreateFolder:
        return QStringLiteral("No se puede crear la carpeta %1 para el almacén de cuarentena.");
    case StoreOpenError::Code::NoDriver:
        return QStringLiteral("Falta el controlador SQLite de Qt: no se puede abrir el almacén de "
                              "cuarentena %1.");
    case StoreOpenError::Code::CannotOpen:
        return QStringLiteral("No se puede abrir ni crear el almacén de cuarentena %1.");
    case StoreOpenError::Code::NotADatabase:
        return QStringLiteral("El archivo %1 no es una base de datos SQLite: no se usa como almacén de "
                              "cuarentena.");
    case StoreOpenError::Code::ForeignDatabase:
        return QStringLiteral("La base de datos %1 no es un almacén de cuarentena de la consola: no se "
                              "ha modificado.");
    case StoreOpenError::Code::NewerVersion:
        return QStringLiteral("El almacén de cuarentena %1 es de una versión más reciente de la consola "
                              "(esquema %2).");
    case StoreOpenError::Code::Failed:
        return QStringLiteral("No se ha podido preparar el almacén de cuarentena %1.");
    case StoreOpenError::Code::CannotOpenVault:
        return QStringLiteral("No se puede abrir ni crear la carpeta de cuarentena %1.");
    }
    return QString();
}

QString StoreOpenErrorText(const StoreOpenError& error,
                           const std::function<QString(const QString&)>& translate) {
    // The template is translated before any substitution, so the translator sees the placeholders
    // and never the path.
    QString text = StoreOpenErrorTemplate(error.code);
    if (translate)
        text = translate(text);
    // One pass, so that a path with a per cent sign in it is taken as it is.
    const QString path = QDir::toNativeSeparators(error.path);
    // Both values go in with a single arg call, so a "%1" that appears inside the path is not
    // replaced again. Only NewerVersion's text holds %2.
    if (text.contains(QLatin1String("%2")))
        return text.arg(path, QString::number(error.version));
    if (text.contains(QLatin1String("%1")))
        return text.arg(path);
    return text;
}

// Each store has its own named connection, so several stores in one process do not share a
// database handle.
QuarantineStore::QuarantineStore()
    : m_connection(QStringLiteral("zrun-quarantine-%1").arg(++g_lastConnection)) {}

// A store that never reached addDatabase has no connection to close.
QuarantineStore::~QuarantineStore() {
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The scoped handle is destroyed before removeDatabase, because Qt warns about removing a
        // connection that is still in use.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// reseed applies only to a sample store. It drops the items, detections and allowed tables and
// makes them again, while action_log is kept.
bool QuarantineStore::Open(const QString& path, const StoreOptions& options, QString* error) {
    const bool reseed = options.sample && options.reseed;
    const QFileInfo file(path);
    m_openError = {};
    // m_lastError keeps the raw detail when there is one, while *error always gets the formatted
    // message. where replaces the file path for folder errors.
    auto fail = [&](StoreOpenError::Code code, const QString& detail, const QString& where = QString()) {
        m_openError.code = code;
        m_openError.path = where.isEmpty() ? file.absoluteFilePath() : where;
        m_openError.detail = detail;
        m_lastError = detail.isEmpty() ? StoreOpenErrorText(m_openError) : detail;
        if (error)
            *error = StoreOpenErrorText(m_openError);
        return false;
    };
    auto failOn = [&](const QSqlError& e) { return fail(CodeOf(e), e.text()); };
    // A second Open on the same object is refused; it would otherwise call addDatabase again on
    // the same connection name.
    if (m_open)
        return fail(StoreOpenError::Code::Failed, QStringLiteral("already open"));
    if (!QDir().mkpath(file.absolutePath()))
        return fail(StoreOpenError::Code::CannotCreateFolder, QString(), file.absolutePath());

    // An invalid handle means Qt has no QSQLITE driver.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid())
        return fail(StoreOpenError::Code::NoDriver, QString());
    db.setDatabaseName(file.absoluteFilePath());
    // While another console holds the write lock, a statement waits up to 5000 ms before failing
    // with busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return fail(StoreOpenError::Code::CannotOpen, db.lastError().text());
    // A commit is on the disk before the file it speaks of moves.
    Exec(QStringLiteral("PRAGMA synchronous = FULL"));

    // Looked at once to refuse early without a write lock, and again under the lock before
    // anything is written, in case another console made the store in between.
    FileKind kind = FileKind::Ours;
    int version = 0;
    auto look = [&]() -> bool {
        QSqlQuery q(db);
        // The first read of the file: a file that is no database fails here.
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
            return failOn(q.lastError());
        version = q.value(0).toInt();
        if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next())
            return failOn(q.lastError());
        const int applicationId = q.value(0).toInt();
        if (!q.exec(QStringLiteral("SELECT COUNT(*), "
                                   "COALESCE(SUM(type = 'table' AND name IN ('items', 'detections')), 0) "
                                   "FROM sqlite_master")) ||
            !q.next())
            return failOn(q.lastError());
        const int objects = q.value(0).toInt();
        const bool tables = q.value(1).toInt() == 2;
        // An application id of 0 is not taken as foreign, because a file made by this code but not
        // yet stamped still has 0.
        if (applicationId != 0 && applicationId != kApplicationId)
            kind = FileKind::Foreign;
        else if (objects == 0 && version == 0)
            kind = FileKind::Empty;
        else if (version > kSchemaVersion)
            kind = FileKind::Newer;
        else if (version == 0 || !tables)
            kind = FileKind::Foreign;
        else
            kind = FileKind::Ours;
        if (kind == FileKind::Foreign)
            return fail(StoreOpenError::Code::ForeignDatabase, QString());
        if (kind == FileKind::Newer) {
            m_openError.version = version;
            return fail(StoreOpenError::Code::NewerVersion, QString());
        }
        return true;
    };
    if (!look())
        return false;
    bool seed = false;
    // Only an empty file, a reseed or an older schema needs writes. An Ours file at the current
    // version is opened with reads alone.
    if (kind == FileKind::Empty || reseed || version < kSchemaVersion) {
        // IMMEDIATE takes the write lock now, so no other console can create or upgrade the file
        // between the second look and the writes.
        if (!Exec(QStringLiteral("BEGIN IMMEDIATE")))
            return fail(StoreOpenError::Code::Failed, m_lastError);
        // Repeated under the lock. If it fails, the rollback must not replace the reason that look
        // recorded.
        if (!look()) {
            const StoreOpenError reason = m_openError;
            Exec(QStringLiteral("ROLLBACK"));
            m_openError = reason;
            return false;
        }
        const bool create = reseed || kind == FileKind::Empty;
        seed = create && options.sample;
        bool ok = true;
        if (reseed)
            ok = Exec(QStringLiteral("DROP TABLE IF EXISTS items")) &&
                 Exec(QStringLiteral("DROP TABLE IF EXISTS detections")) &&
                 Exec(QStringLiteral("DROP TABLE IF EXISTS allowed"));
        // A new schema ends at version 2 too, since CreateSchema calls Upgrade(1). An older file
        // gets only the missing steps.
        if (ok && create)
            ok = CreateSchema() &&
                 (!seed || Seed(options.now.isValid() ? options.now : QDateTime::currentDateTimeUtc(),
                                options.historyItems));
        else if (ok && version < kSchemaVersion)
            ok = Upgrade(version);
        // The version and id are stamped inside the same transaction as the schema, so an
        // interrupted open leaves a file that the next look still sees as Empty or older.
        if (ok)
            ok = Exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)) &&
                 Exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
        // A failed COMMIT or any failed step rolls back all of it, with the step's own error as
        // the reason.
        if (!ok || !Exec(QStringLiteral("COMMIT"))) {
            const QString reason = m_lastError;
            Exec(QStringLiteral("ROLLBACK"));
            return fail(StoreOpenError::Code::Failed, reason);
        }
    }
    // What was caught where, and the files themselves beside it: the user's only.
    if (kind == FileKind::Empty)
        QFile::setPermissions(file.absoluteFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_open = true;
    m_seeded = seed;
    // The baseline for ChangedElsewhere, so the first call after Open reports no change.
    m_dataVersion = DataVersion().value_or(0);
    return true;
}

std::optional<qint64> QuarantineStore::DataVersion() {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next()) {
        m_lastError = q.lastError().text();
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

// Reports true once for each batch of foreign commits and then moves the baseline. On a failed
// read it returns nullopt and keeps the old baseline.
std::optional<bool> QuarantineStore::ChangedElsewhere() {
    // SQLite moves this number on whenever another connection commits, never for our own.
    const std::optional<qint64> version = DataVersion();
    if (!version)
        return std::nullopt;
    const bool changed = *version != m_dataVersion;
    m_dataVersion = *version;
    return changed;
}

// Used for statements whose rows are not read; the error text stays in m_lastError for the caller.
bool QuarantineStore::Exec(const QString& statement) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(statement))
        return true;
    m_lastError = q.lastError().text();
    return false;
}

// identifier is unique and must be 16 bytes, so Insert of an existing identifier fails. The index
// matches the newest-first order of Select and ItemsWhere.
bool QuarantineStore::CreateSchema() {
    return Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS detections ("
                               " id INTEGER PRIMARY KEY,"
                               " name TEXT NOT NULL,"
                               " information_id INTEGER NOT NULL DEFAULT 0)")) &&
           Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS items ("
                               " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                               " identifier BLOB NOT NULL UNIQUE CHECK (length(identifier) = 16),"
                               " location TEXT NOT NULL,"
                               " container_location TEXT NOT NULL DEFAULT '',"
                               " action_time INTEGER NOT NULL,"
                               " category INTEGER NOT NULL,"
                               " item_type INTEGER NOT NULL,"
                               " reserved_a INTEGER NOT NULL DEFAULT 0,"
                               " information_id INTEGER NOT NULL DEFAULT 0,"
                               " detection_id INTEGER NOT NULL DEFAULT 0,"
                               " reserved_b INTEGER NOT NULL DEFAULT 0,"
                               " flags INTEGER NOT NULL DEFAULT 0)")) &&
           Exec(QStringLiteral(
               "CREATE INDEX IF NOT EXISTS items_newest_first ON items (action_time DESC, seq DESC)")) &&
           Upgrade(1);
}

// from is the schema version found in the file. Version 1 gets the file columns, the indexes, the
// allowed table and action_log, and 2 or above needs nothing.
bool QuarantineStore::Upgrade(int from) {
    if (from >= 2)
        return true;
    // Version 2: the files. Records of before stay records (origin 0).
    const char* const columns[] = {
        "origin INTEGER NOT NULL DEFAULT 0", // 1: a file the protection caught
        "vault_name TEXT",                   // its name in the vault
        "size INTEGER",
        "sha256 BLOB",
        "mode INTEGER",
        "uid INTEGER",
        "gid INTEGER",
        "mtime_ns INTEGER",
        "pending TEXT", // a move under way, recorded before the file moves
        "pending_owner TEXT",
    };
    // ADD COLUMN cannot be made conditional, so this relies on being run once per version, inside
    // Open's transaction, where a failure undoes every column added before it.
    for (const char* column : columns)
        if (!Exec(QStringLiteral("ALTER TABLE items ADD COLUMN ") + QString::fromLatin1(column)))
            return false;
    // The partial index covers only rows with a move under way, the rows PendingItems looks for.
    return Exec(QStringLiteral(
               "CREATE INDEX IF NOT EXISTS items_pending ON items (pending) WHERE pending IS NOT NULL")) &&
           Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS detections_by_name ON detections (name)")) &&
           Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS allowed ("
                               " sha256 BLOB PRIMARY KEY CHECK (length(sha256) = 32),"
                               " location TEXT NOT NULL,"
                               " since INTEGER NOT NULL)")) &&
           Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS action_log ("
                               " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                               " time INTEGER NOT NULL,"
                               " action TEXT NOT NULL,"
                               " identifier BLOB,"
                               " detection TEXT,"
                               " location TEXT,"
                               " result INTEGER NOT NULL DEFAULT 0,"
                               " detail TEXT)")) &&
           Exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS action_log_kept BEFORE UPDATE ON action_log "
                               "BEGIN SELECT RAISE(ABORT, 'the action log is append-only'); END")) &&
           Exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS action_log_whole BEFORE DELETE ON action_log "
                               "BEGIN SELECT RAISE(ABORT, 'the action log is append-only'); END"));
}

bool QuarantineStore::Seed(const QDateTime& now, int historyItems) {
    // Runs inside the transaction of Open: a hundred thousand entries are one write.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Detections go first so that the items' detection ids already have their names. Each prepared
    // statement is bound again for every row.
    QSqlQuery detection(db);
    detection.prepare(QStringLiteral("INSERT INTO detections (id, name, information_id) VALUES (?, ?, ?)"));
    for (const SampleDetection& d : SampleDetections()) {
        detection.bindValue(0, static_cast<qlonglong>(d.id));
        detection.bindValue(1, d.name);
        detection.bindValue(2, static_cast<qlonglong>(d.informationId));
        if (!detection.exec()) {
            m_lastError = detection.lastError().text();
            return false;
        }
    }
    QSqlQuery item(db);
    item.prepare(
        QStringLiteral("INSERT INTO items (identifier, location, container_location, action_time, category, "
                       "item_type, reserved_a, information_id, detection_id, reserved_b, flags) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Returns false at the first failed row, and Open then rolls back everything seeded so far.
    auto insert = [this, &item](const SampleItem& s) {
        item.bindValue(0, s.identifier);
        item.bindValue(1, s.location);
        item.bindValue(2, s.containerLocation);
        item.bindValue(3, static_cast<qlonglong>(s.actionTime));
        item.bindValue(4, static_cast<qlonglong>(s.category));
        item.bindValue(5, static_cast<qlonglong>(s.itemType));
        item.bindValue(6, static_cast<qlonglong>(s.reservedA));
        item.bindValue(7, static_cast<qlonglong>(s.informationId));
        item.bindValue(8, static_cast<qlonglong>(s.detectionId));
        item.bindValue(9, static_cast<qlonglong>(s.reservedB));
        item.bindValue(10, static_cast<qlonglong>(s.flags));
        if (item.exec())
            return true;
        m_lastError = item.lastError().text();
        return false;
    };
    for (const SampleItem& s : SampleItems(now))
        if (!insert(s))
            return false;
    // historyItems extra entries from the generator, each drawn by Next in turn.
    HistoryItemGenerator history(now);
    for (int i = 0; i < historyItems; ++i)
        if (!insert(history.Next()))
            return false;
    return true;
}

// The seqs of one kind, newest first; the caller pages through them with Elements.
std::optional<std::vector<qint64>> QuarantineStore::Select(std::uint32_t kind) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT seq FROM items WHERE %1 ORDER BY action_time DESC, seq DESC")
                    .arg(KindCondition(kind)))) {
        m_lastError = q.lastError().text();
        return std::nullopt;
    }
    std::vector<qint64> rows;
    while (q.next())
        rows.push_back(q.value(0).toLongLong());
    return rows;
}

// The result follows the order of rows. A seq whose item was removed meanwhile is skipped, so the
// vector can be shorter than rows.
std::optional<std::vector<ST_BLELEMENT>> QuarantineStore::Elements(const std::vector<qint64>& rows) {
    if (rows.empty())
        return std::vector<ST_BLELEMENT>();
    QHash<qint64, ST_BLELEMENT> found;
    const QString statement =
        QStringLiteral("SELECT ") + kItemColumns + QStringLiteral(" FROM items WHERE seq IN (%1)");
    if (!ForEachSlice(m_connection, statement, rows, &m_lastError,
                      [&](const QSqlQuery& q) { found.insert(q.value(0).toLongLong(), ElementOf(q)); }))
        return std::nullopt;
    std::vector<ST_BLELEMENT> elements;
    elements.reserve(rows.size());
    for (qint64 row : rows) {
        auto it = found.constFind(row);
        if (it != found.constEnd())
            elements.push_back(*it);
    }
    return elements;
}

// Each SUM counts the rows whose test is 1. On an empty store SUM gives NULL, which toInt reads as
// 0. Only settled items are counted, as in KindCondition.
std::optional<QuarantineCounts> QuarantineStore::Counts() {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // 1156 = 0x484: neither hidden, undone nor deleted.
    if (!q.exec(QStringLiteral("SELECT COUNT(*), SUM((flags & 132) = 0), SUM((flags & 128) <> 0), "
                               "SUM((flags & 132) = 4), SUM((flags & 1156) = 0) FROM items WHERE ") +
                kSettled) ||
        !q.next()) {
        m_lastError = q.lastError().text();
        return std::nullopt;
    }
    QuarantineCounts c;
    c.all = q.value(0).toInt();
    c.blocked = q.value(1).toInt();
    c.undone = q.value(2).toInt();
    c.deleted = q.value(3).toInt();
    c.shown = q.value(4).toInt();
    return c;
}

// Duplicates are dropped but first-seen order is kept: ids 7, 3, 7 ask for 7, 3. Ids without a
// detection row are left out of the result.
std::optional<std::vector<DetectionNameRow>>
QuarantineStore::DetectionNames(const std::vector<std::uint32_t>& ids) {
    std::vector<std::uint32_t> distinct;
    distinct.reserve(ids.size());
    QSet<std::uint32_t> seen;
    for (std::uint32_t id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct.push_back(id);
        }
    std::vector<DetectionNameRow> names;
    QHash<std::uint32_t, QString> found;
    if (!ForEachSlice(m_connection, QStringLiteral("SELECT id, name FROM detections WHERE id IN (%1)"),
                      distinct, &m_lastError,
                      [&](const QSqlQuery& q) { found.insert(U32(q.value(0)), q.value(1).toString()); }))
        return std::nullopt;
    for (std::uint32_t id : distinct) {
        auto it = found.constFind(id);
        if (it != found.constEnd())
            names.push_back({id, it->toStdU16String()});
    }
    return names;
}

// Sets or clears the undone bit on the item alone, whatever the item's pending state. NotFound
// means no row has the identifier.
QuarantineStore::Change QuarantineStore::SetUndone(const ST_BLELEMENT::Identifier& identifier, bool undone) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(undone ? QStringLiteral("UPDATE items SET flags = flags | 128 WHERE identifier = ?")
                     : QStringLiteral("UPDATE items SET flags = flags & ~128 WHERE identifier = ?"));
    q.addBindValue(BlobOf(identifier));
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return Change::Failed;
    }
    return q.numRowsAffected() > 0 ? Change::Done : Change::NotFound;
}

// Removes the row of any kind or origin; a vault file the row describes is not touched here.
QuarantineStore::Change QuarantineStore::Remove(const ST_BLELEMENT::Identifier& identifier) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM items WHERE identifier = ?"));
    q.addBindValue(BlobOf(identifier));
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return Change::Failed;
    }
    return q.numRowsAffected() > 0 ? Change::Done : Change::NotFound;
}

// Only record items (origin 0) are removed in one statement; file items stay for the service to
// remove one by one with their files. *removed gets the number deleted.
QuarantineStore::Change QuarantineStore::RemoveAllBlocked(int* removed) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("DELETE FROM items WHERE origin = 0 AND %1")
                    .arg(KindCondition(itemkind::kBlocked)))) {
        m_lastError = q.lastError().text();
        return Change::Failed;
    }
    if (removed)
        *removed = q.numRowsAffected();
    return Change::Done;
}

// IMMEDIATE takes the write lock at the start, so a read made inside the transaction cannot be
// overtaken by another connection's commit before the write that depends on it.
bool QuarantineStore::Begin() {
    return Exec(QStringLiteral("BEGIN IMMEDIATE"));
}

// A failed COMMIT is rolled back, so no transaction is left open on the connection.
bool QuarantineStore::Commit() {
    if (Exec(QStringLiteral("COMMIT")))
        return true;
    Rollback();
    return false;
}

// Keeps the error that led to the rollback rather than one from ROLLBACK itself.
void QuarantineStore::Rollback() {
    const QString reason = m_lastError;
    Exec(QStringLiteral("ROLLBACK"));
    m_lastError = reason;
}

namespace {

// Reads the columns in kFileColumns order. hasFile is true only for origin 1, and a NULL text
// column reads as an empty string, as does a missing detection name.
QuarantineItem FileItemOf(const QSqlQuery& q) {
    QuarantineItem item;
    item.seq = q.value(0).toLongLong();
    const QByteArray id = q.value(1).toByteArray();
    for (qsizetype i = 0; i < id.size() && i < static_cast<qsizetype>(item.identifier.size()); ++i)
        item.identifier[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(id[i]);
    item.location = q.value(2).toString();
    item.actionTime = static_cast<std::uint64_t>(q.value(3).toLongLong());
    item.category = U32(q.value(4));
    item.itemType = U32(q.value(5));
    item.informationId = U32(q.value(6));
    item.detectionId = U32(q.value(7));
    item.flags = U32(q.value(8));
    item.hasFile = q.value(9).toInt() == 1;
    item.vaultName = q.value(10).toString();
    item.facts.size = q.value(11).toLongLong();
    item.facts.sha256 = q.value(12).toByteArray();
    item.facts.mode = U32(q.value(13));
    item.facts.uid = U32(q.value(14));
    item.facts.gid = U32(q.value(15));
    item.facts.mtimeNs = q.value(16).toLongLong();
    item.pending = q.value(17).toString();
    item.pendingOwner = q.value(18).toString();
    item.detection = q.value(19).toString();
    return item;
}

// Empty text is stored as NULL, because pending and vault_name are tested with IS NULL and IS NOT
// NULL in kSettled, PendingItems, BlockedItems and VaultNames.
QVariant TextOrNull(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// The current UTC time in the form FileTimeOf gives, used for the allowed table's since and the
// log's time.
qint64 NowFileTime() {
    return static_cast<qint64>(FileTimeOf(QDateTime::currentDateTimeUtc()));
}

} // namespace

// condition may hold a single ? bound to blob; a null blob binds nothing. Rows come newest first.
std::optional<std::vector<QuarantineItem>> QuarantineStore::ItemsWhere(const QString& condition,
                                                                       const QByteArray& blob) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT ") + kFileColumns +
        QStringLiteral(" FROM items LEFT JOIN detections ON detections.id = items.detection_id WHERE ") +
        condition + QStringLiteral(" ORDER BY action_time DESC, items.seq DESC"));
    if (!blob.isNull())
        q.addBindValue(blob);
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return std::nullopt;
    }
    std::vector<QuarantineItem> items;
    while (q.next())
        items.push_back(FileItemOf(q));
    return items;
}

// An item that is not there and a failed query both give nullopt; m_itemFailed tells the two apart
// for the caller.
std::optional<QuarantineItem> QuarantineStore::Item(const ST_BLELEMENT::Identifier& identifier) {
    std::optional<std::vector<QuarantineItem>> items =
        ItemsWhere(QStringLiteral("identifier = ?"), BlobOf(identifier));
    m_itemFailed = !items;
    if (!items || items->empty())
        return std::nullopt;
    return items->front();
}

// Includes the catches that kSettled hides, so recovery sees every move that was left under way.
std::optional<std::vector<QuarantineItem>> QuarantineStore::PendingItems() {
    return ItemsWhere(QStringLiteral("pending IS NOT NULL"));
}

// Tests pending IS NULL rather than kSettled, so any item with a move under way is left out, not
// only catches. Both record and file items are included.
std::optional<std::vector<QuarantineItem>> QuarantineStore::BlockedItems() {
    return ItemsWhere(QStringLiteral("(flags & 132) = 0 AND pending IS NULL"));
}

std::optional<std::vector<QuarantineItem>> QuarantineStore::AllItems() {
    return ItemsWhere(kSettled);
}

// Every vault name the store records, including those of items whose move is still pending.
std::optional<QSet<QString>> QuarantineStore::VaultNames() {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT vault_name FROM items WHERE vault_name IS NOT NULL"))) {
        m_lastError = q.lastError().text();
        return std::nullopt;
    }
    QSet<QString> names;
    while (q.next())
        names.insert(q.value(0).toString());
    return names;
}

// origin is fixed at 1 and container_location at empty. On success item.seq is set to the new
// row's number and hasFile to true.
bool QuarantineStore::Insert(QuarantineItem& item) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral(
        "INSERT INTO items (identifier, location, container_location, action_time, category, item_type, "
        "information_id, detection_id, flags, origin, vault_name, size, sha256, mode, uid, gid, mtime_ns, "
        "pending, pending_owner) VALUES (?, ?, '', ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(BlobOf(item.identifier));
    q.addBindValue(item.location);
    q.addBindValue(static_cast<qlonglong>(item.actionTime));
    q.addBindValue(static_cast<qlonglong>(item.category));
    q.addBindValue(static_cast<qlonglong>(item.itemType));
    q.addBindValue(static_cast<qlonglong>(item.informationId));
    q.addBindValue(static_cast<qlonglong>(item.detectionId));
    q.addBindValue(static_cast<qlonglong>(item.flags));
    q.addBindValue(TextOrNull(item.vaultName));
    q.addBindValue(static_cast<qlonglong>(item.facts.size));
    q.addBindValue(item.facts.sha256);
    q.addBindValue(static_cast<qlonglong>(item.facts.mode));
    q.addBindValue(static_cast<qlonglong>(item.facts.uid));
    q.addBindValue(static_cast<qlonglong>(item.facts.gid));
    q.addBindValue(static_cast<qlonglong>(item.facts.mtimeNs));
    q.addBindValue(TextOrNull(item.pending));
    q.addBindValue(TextOrNull(item.pendingOwner));
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return false;
    }
    item.seq = q.lastInsertId().toLongLong();
    item.hasFile = true;
    return true;
}

// Writes only the columns a move changes, by seq. Zero rows matched, as when another console
// deleted the item, counts as a failure.
bool QuarantineStore::Save(const QuarantineItem& item) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(
        QStringLiteral("UPDATE items SET flags = ?, vault_name = ?, size = ?, sha256 = ?, mode = ?, uid = ?, "
                       "gid = ?, mtime_ns = ?, pending = ?, pending_owner = ? WHERE seq = ?"));
    q.addBindValue(static_cast<qlonglong>(item.flags));
    q.addBindValue(TextOrNull(item.vaultName));
    q.addBindValue(static_cast<qlonglong>(item.facts.size));
    q.addBindValue(item.facts.sha256);
    q.addBindValue(static_cast<qlonglong>(item.facts.mode));
    q.addBindValue(static_cast<qlonglong>(item.facts.uid));
    q.addBindValue(static_cast<qlonglong>(item.facts.gid));
    q.addBindValue(static_cast<qlonglong>(item.facts.mtimeNs));
    q.addBindValue(TextOrNull(item.pending));
    q.addBindValue(TextOrNull(item.pendingOwner));
    q.addBindValue(item.seq);
    if (!q.exec() || q.numRowsAffected() != 1) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}

// Deleting a seq that is already gone still returns true.
bool QuarantineStore::Delete(qint64 seq) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM items WHERE seq = ?"));
    q.addBindValue(seq);
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}

// When a name has several rows, the one with the lowest id is used.
std::optional<std::uint32_t> QuarantineStore::DetectionIdFor(const QString& name) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id FROM detections WHERE name = ? ORDER BY id LIMIT 1"));
    q.addBindValue(name);
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return std::nullopt;
    }
    if (q.next())
        return U32(q.value(0));
    // Two names on one number: the later one takes the next free number.
    std::uint32_t id = DetectionNumberOf(name);
    // Linear probing: a taken id tries the next one, and 0x7FFFFFFE wraps to 0x10000000, since
    // (0x6FFFFFFE + 1) % 0x6FFFFFFF = 0.
    for (;;) {
        QSqlQuery taken(QSqlDatabase::database(m_connection, false));
        taken.prepare(QStringLiteral("SELECT 1 FROM detections WHERE id = ?"));
        taken.addBindValue(static_cast<qlonglong>(id));
        if (!taken.exec()) {
            m_lastError = taken.lastError().text();
            return std::nullopt;
        }
        if (!taken.next())
            break;
        id = kFirstNamedDetection + (id - kFirstNamedDetection + 1) % kNamedDetections;
    }
    QSqlQuery insert(QSqlDatabase::database(m_connection, false));
    insert.prepare(QStringLiteral("INSERT INTO detections (id, name, information_id) VALUES (?, ?, ?)"));
    insert.addBindValue(static_cast<qlonglong>(id));
    insert.addBindValue(name);
    // The new detection's information_id is its own id.
    insert.addBindValue(static_cast<qlonglong>(id));
    if (!insert.exec()) {
        m_lastError = insert.lastError().text();
        return std::nullopt;
    }
    return id;
}

bool QuarantineStore::Allow(const QByteArray& sha256, const QString& location) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Allowing a hash that is already allowed replaces its location and since with the new ones.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO allowed (sha256, location, since) VALUES (?, ?, ?)"));
    q.addBindValue(sha256);
    q.addBindValue(location);
    q.addBindValue(NowFileTime());
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}

// Removing a hash that is not allowed still returns true.
bool QuarantineStore::Disallow(const QByteArray& sha256) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM allowed WHERE sha256 = ?"));
    q.addBindValue(sha256);
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}

// true when the hash is in the allowed table, false when it is not, and nullopt when the query
// fails.
std::optional<bool> QuarantineStore::IsAllowed(const QByteArray& sha256) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT 1 FROM allowed WHERE sha256 = ?"));
    q.addBindValue(sha256);
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return std::nullopt;
    }
    return q.next();
}

// Appends one row with the item's identifier, detection name and location. An empty detection or
// detail is stored as NULL.
bool QuarantineStore::Log(const QString& action, const QuarantineItem& item, std::int32_t result,
                          const QString& detail) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral(
        "INSERT INTO action_log (time, action, identifier, detection, location, result, detail) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(NowFileTime());
    q.addBindValue(action);
    q.addBindValue(BlobOf(item.identifier));
    q.addBindValue(TextOrNull(item.detection));
    q.addBindValue(item.location);
    q.addBindValue(result);
    q.addBindValue(TextOrNull(detail));
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}

// The number of rows in action_log, which only grows because of the triggers.
std::optional<int> QuarantineStore::LogEntries() {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM action_log")) || !q.next()) {
        m_lastError = q.lastError().text();
        return std::nullopt;
    }
    return q.value(0).toInt();
}
