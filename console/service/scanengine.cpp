/*
 * Wraps libclamav: Load builds one compiled engine from signature databases and Scan checks an
 * open file descriptor against it, returning a verdict. Load initialises the library once per
 * process, then loads the system database folder if it holds database files, then the product's
 * own signatures. If the system load fails, that half-filled engine is thrown away and a fresh one
 * is used. Scan only works after Load has succeeded, and the destructor frees the engine.
 */
#include "service/scanengine.h"

#include "service/detectionclass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <clamav.h>
#include <cstring>
#include <mutex>

namespace {

// With this default level only warnings and worse are shown, so the engine's info messages stay
// hidden unless the category is enabled.
Q_LOGGING_CATEGORY(lcEngine, "zrun.engine", QtWarningMsg)

// The engine's own messages go to the console's log, not onto the terminal of a --scan.
void EngineMessage(enum cl_msg severity, const char* /*fullmsg*/, const char* msg, void* /*context*/) {
    // Surrounding whitespace is trimmed before logging. Only CL_MSG_ERROR becomes a warning; every
    // other severity is logged as info.
    const QString text = QString::fromLocal8Bit(msg).trimmed();
    if (severity == CL_MSG_ERROR)
        qCWarning(lcEngine, "%s", qPrintable(text));
    else
        qCInfo(lcEngine, "%s", qPrintable(text));
}

// Once per process, before the first engine.
cl_error_t InitialiseLibrary() {
    // The callback is set before cl_init so that messages from initialisation are routed too. The
    // first result is kept, so a failed init is never retried and every later Load sees the same
    // failure.
    static std::once_flag once;
    static cl_error_t result = CL_SUCCESS;
    std::call_once(once, [] {
        cl_set_clcb_msg(EngineMessage);
        result = cl_init(CL_INIT_DEFAULT);
    });
    return result;
}

// The kinds of file a ClamAV database folder holds.
bool HoldsDatabases(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    static const QStringList patterns = {
        QStringLiteral("*.cvd"), QStringLiteral("*.cld"), QStringLiteral("*.cud"), QStringLiteral("*.ndb"),
        QStringLiteral("*.hdb"), QStringLiteral("*.hsb"), QStringLiteral("*.ldb"), QStringLiteral("*.mdb"),
        QStringLiteral("*.msb"), QStringLiteral("*.cdb"), QStringLiteral("*.yar"), QStringLiteral("*.yara")};
    // Only readable regular files matching these patterns count. An empty or missing folder means
    // the system load is skipped, and that is not treated as an error.
    return !QDir(folder).entryList(patterns, QDir::Files | QDir::Readable).isEmpty();
}

} // namespace

ScanEngine::ScanEngine(Settings settings) : m_settings(std::move(settings)) {}

ScanEngine::~ScanEngine() {
    if (m_engine)
        cl_engine_free(m_engine);
}

QString ScanEngine::Version() {
    return QString::fromLatin1(cl_retver());
}

bool ScanEngine::LoadInto(cl_engine* engine, const QString& path, QString* error) {
    unsigned loaded = 0;
    // cl_load adds to what the engine already holds, and loaded reports how many signatures this
    // path added.
    const cl_error_t r = cl_load(QFile::encodeName(path).constData(), engine, &loaded, CL_DB_STDOPT);
    if (r != CL_SUCCESS) {
        *error =
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromLatin1(cl_strerror(r)));
        return false;
    }
    // The count and the source list add up across both loads into the same engine.
    m_signatures += loaded;
    m_sources << path;
    return true;
}

bool ScanEngine::Load() {
    // Loading happens once: after success, later calls return at once and ignore any settings
    // given later.
    if (m_engine)
        return true;
    if (const cl_error_t r = InitialiseLibrary(); r != CL_SUCCESS) {
        m_error = QString::fromLatin1(cl_strerror(r));
        return false;
    }
    auto fresh = [this]() -> cl_engine* {
        cl_engine* engine = cl_engine_new();
        if (engine && !m_settings.temporaryFolder.isEmpty())
            cl_engine_set_str(engine, CL_ENGINE_TMPDIR,
                              QFile::encodeName(m_settings.temporaryFolder).constData());
        return engine;
    };
    cl_engine* engine = fresh();
    if (!engine) {
        m_error = QStringLiteral("cl_engine_new failed");
        return false;
    }
    // Counters and warnings start over for this attempt.
    m_signatures = 0;
    m_sources.clear();
    m_warnings.clear();
    QString error;
    if (HoldsDatabases(m_settings.systemDatabases) && !LoadInto(engine, m_settings.systemDatabases, &error)) {
        // A broken download leaves the engine half filled: start again with the product's own.
        m_warnings << error;
        cl_engine_free(engine);
        engine = fresh();
        m_signatures = 0;
        m_sources.clear();
        if (!engine) {
            m_error = QStringLiteral("cl_engine_new failed");
            return false;
        }
    }
    // A failing product load is only a warning, but the count check below can still make it fatal.
    if (!m_settings.productSignatures.isEmpty() && !LoadInto(engine, m_settings.productSignatures, &error))
        m_warnings << error;
    // With no signatures at all, Load fails. The error joins the warnings, for example "a: x; b:
    // y", or says "no signatures" if there were none.
    if (m_signatures == 0) {
        cl_engine_free(engine);
        m_error =
            m_warnings.isEmpty() ? QStringLiteral("no signatures") : m_warnings.join(QStringLiteral("; "));
        return false;
    }
    // The engine must be compiled before it can scan. On failure m_engine stays null, so Scan
    // reports an error.
    if (const cl_error_t r = cl_engine_compile(engine); r != CL_SUCCESS) {
        cl_engine_free(engine);
        m_error = QString::fromLatin1(cl_strerror(r));
        return false;
    }
    m_engine = engine;
    return true;
}

ScanEngine::Result ScanEngine::Scan(int fd, const QString& path) const {
    Result result;
    if (!m_engine) {
        result.verdict = Verdict::Error;
        result.error = QStringLiteral("engine not loaded");
        return result;
    }
    // What clamscan scans by default: inside every kind of file it knows, heuristics on.
    cl_scan_options options;
    std::memset(&options, 0, sizeof options);
    // Every parse bit is set, so every known file format is opened and scanned inside.
    options.parse = ~0u;
    options.general = CL_SCAN_GENERAL_HEURISTICS;
    const char* name = nullptr;
    unsigned long scanned = 0;
    const cl_error_t r =
        cl_scandesc(fd, QFile::encodeName(path).constData(), &name, &scanned, m_engine, &options);
    if (r == CL_CLEAN)
        return result;
    if (r == CL_VIRUS) {
        result.verdict = Verdict::Detected;
        // If the engine gives no name, "Unknown" is used before the name is cleaned.
        result.detection = CleanDetectionName(QString::fromLatin1(name ? name : "Unknown"));
        return result;
    }
    // Any result other than clean or virus is reported with the library's own error text.
    result.verdict = Verdict::Error;
    result.error = QString::fromLatin1(cl_strerror(r));
    return result;
}
