/*
 * Runs the console's shell commands against a ProtectionService opened from the console options,
 * printing results to one stream and refusals or errors to another. RunConsoleCommand builds a
 * CommandRun, whose Run opens the service and then hands it to Scan, List or Act by the chosen
 * command, returning their exit code. Scan prints each finding as the scan task calls back, then
 * the problems and a summary once the task ends. List and Act read the whole item list from the
 * store. IdentifierText and IdentifierFromText turn item identifiers into the hexadecimal text
 * that --list prints and --restore and --delete take, and back.
 */
#include "consolecommands.h"

#include "comm/nano/messages.h"
#include "hostobjects.h"
#include "service/protectionservice.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>

namespace {

// Set only by the SIGINT handler and polled by Scan's wait loop; atomic so the handler's write is
// seen by the loop. Scan clears it at its start, so an earlier interrupt cannot cancel a new scan.
std::atomic<bool> g_interrupted{false};

// C linkage so it can be installed as a signal handler; it only stores the flag and leaves the
// cancelling to the wait loop.
extern "C" void Interrupted(int) {
    g_interrupted = true;
}

// Subtracting the Unix epoch's value and dividing by 10000 gives milliseconds since the Unix epoch
// in UTC, shown in local time. For example, kUnixEpochAsFileTime plus 600000000 gives 60000 ms,
// one minute after the epoch. Any time before the epoch, zero included, gives an invalid
// QDateTime, which List prints as "-".
QDateTime MomentOf(std::uint64_t fileTime) {
    constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
    if (fileTime < kUnixEpochAsFileTime)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64((fileTime - kUnixEpochAsFileTime) / 10000), QTimeZone::utc())
        .toLocalTime();
}

// Keeps the options by reference, so they must outlive the run; RunConsoleCommand guarantees this
// by using a temporary. All output passes through Print.
class CommandRun final {
public:
    CommandRun(const ConsoleOptions& options, std::FILE* out, std::FILE* err)
        : m_options(options), m_translator(options.language), m_out(out), m_err(err) {}

    int Run();

private:
    QString Tr(const QString& key) { return m_translator.Text(key); }
    void Say(const QString& line) { Print(m_out, line); }
    void Complain(const QString& line) { Print(m_err, QStringLiteral("zrun-console: ") + line); }
    // Writes one line in the local 8-bit encoding and flushes it at once, so lines on out and err
    // keep their order when both go to one terminal. The mutex keeps a line from the scan's
    // callback and one from this thread from mixing, whichever thread the callback runs on.
    void Print(std::FILE* to, const QString& line) {
        std::lock_guard lock(m_printing);
        std::fputs(line.toLocal8Bit().constData(), to);
        std::fputc('\n', to);
        std::fflush(to);
    }
    QString Translated(ActionCode code) {
        return ActionResultText(code, [this](const QString& key) { return m_translator.Text(key); });
    }

    int Scan(ProtectionService& service);
    void ReportFinding(const ScanFinding& finding);
    int List(ProtectionService& service);
    int Act(ProtectionService& service);

    const ConsoleOptions& m_options;
    ConsoleTranslator m_translator;
    std::FILE* m_out;
    std::FILE* m_err;
    std::mutex m_printing;
};

// The service is opened first for every command. On failure the reason, followed by the system's
// detail when there is one, goes to err, and the exit code is 2 without running the command.
// Command::None opens the service, prints nothing and returns 0.
int CommandRun::Run() {
    ProtectionService service(ServiceSettingsFor(m_options));
    if (!service.Open(nullptr)) {
        const StoreOpenError reason = service.OpenError();
        Complain(StoreOpenErrorText(reason, [this](const QString& key) { return m_translator.Text(key); }));
        if (!reason.detail.isEmpty())
            Complain(reason.detail);
        return 2;
    }
    switch (m_options.command) {
    case ConsoleOptions::Command::Scan:
        return Scan(service);
    case ConsoleOptions::Command::List:
        return List(service);
    case ConsoleOptions::Command::Restore:
    case ConsoleOptions::Command::Delete:
        return Act(service);
    case ConsoleOptions::Command::None:
        break;
    }
    return 0;
}

// Prints one line per finding as the scan reports it. A quarantined finding carries the identifier
// that --restore and --delete take. A refused one carries the translated reason why the file was
// left where it was.
void CommandRun::ReportFinding(const ScanFinding& finding) {
    const QString path = QDir::toNativeSeparators(finding.path);
    switch (finding.outcome) {
    case Quarantine::Catch::Outcome::Quarantined:
        Say(Tr(QStringLiteral("%1: %2 — en cuarentena (%3)"))
                .arg(path, finding.detection, IdentifierText(finding.identifier)));
        break;
    case Quarantine::Catch::Outcome::Deleted:
        Say(Tr(QStringLiteral("%1: %2 — eliminado")).arg(path, finding.detection));
        break;
    case Quarantine::Catch::Outcome::Allowed:
        Say(Tr(QStringLiteral("%1: %2 — permitido antes por el usuario: se deja donde está"))
                .arg(path, finding.detection));
        break;
    case Quarantine::Catch::Outcome::Refused:
        Say(Tr(QStringLiteral("%1: %2 — se deja donde está: %3"))
                .arg(path, finding.detection, Translated(finding.result.code)));
        break;
    }
}

int CommandRun::Scan(ProtectionService& service) {
    QElapsedTimer clock;
    clock.start();
    g_interrupted = false;
    // Ctrl+C ends the scan between two files: whatever was moved is in the store.
    auto previous = std::signal(SIGINT, Interrupted);
    std::shared_ptr<ScanTask> task =
        service.StartScan(m_options.scanPaths, m_options.deleteDetected,
                          [this](const ScanFinding& f) { ReportFinding(f); }, {});
    // A null task means the service would not start a scan; the previous SIGINT handler is put
    // back before returning, so Ctrl+C behaves as before.
    if (!task) {
        Complain(Tr(QStringLiteral("No se puede analizar: el servicio no está abierto.")));
        std::signal(SIGINT, previous);
        return 2;
    }
    // Polls every 200 ms until the task ends. After an interrupt, Cancel is called on every later
    // poll until the task stops.
    while (!task->Wait(200))
        if (g_interrupted)
            task->Cancel();
    std::signal(SIGINT, previous);

    const ScanProgress progress = task->Progress();
    // An engine that could not load makes the whole run an error, before any problem or summary is
    // printed.
    if (!progress.engineError.isEmpty()) {
        Complain(Tr(QStringLiteral("No se puede analizar: el motor de análisis no se ha podido cargar (%1)."))
                     .arg(progress.engineError));
        return 2;
    }
    // Path problems go to err only after the scan ends. Unreadable files and engine failures carry
    // the detail the task recorded.
    for (const ScanProblem& problem : task->Problems()) {
        const QString path = QDir::toNativeSeparators(problem.path);
        switch (problem.kind) {
        case ScanProblem::Kind::Missing:
            Complain(Tr(QStringLiteral("%1: no existe")).arg(path));
            break;
        case ScanProblem::Kind::Unreadable:
            Complain(Tr(QStringLiteral("%1: no se puede leer (%2)")).arg(path, problem.detail));
            break;
        case ScanProblem::Kind::ScanFailed:
            Complain(
                Tr(QStringLiteral("%1: el motor de análisis ha fallado (%2)")).arg(path, problem.detail));
            break;
        }
    }
    const std::vector<ScanFinding> findings = task->Findings();
    // Refused findings are detections left in place. They are counted because they decide the exit
    // code ahead of everything else.
    const auto refused = std::count_if(findings.begin(), findings.end(), [](const ScanFinding& f) {
        return f.outcome == Quarantine::Catch::Outcome::Refused;
    });
    Say(QString());
    Say(Tr(QStringLiteral("----------- RESUMEN DEL ANÁLISIS -----------")));
    Say(Tr(QStringLiteral("Firmas: %1")).arg(service.Signatures()));
    Say(Tr(QStringLiteral("Archivos analizados: %1")).arg(progress.filesScanned));
    Say(Tr(QStringLiteral("Amenazas detectadas: %1")).arg(progress.detections));
    // handled counts either deletions or moves into quarantine, depending on --delete-detected, so
    // the same number takes the label of the mode.
    if (m_options.deleteDetected)
        Say(Tr(QStringLiteral("Eliminadas: %1")).arg(progress.handled));
    else
        Say(Tr(QStringLiteral("En cuarentena: %1")).arg(progress.handled));
    if (progress.allowed > 0)
        Say(Tr(QStringLiteral("Permitidas antes por el usuario: %1")).arg(progress.allowed));
    Say(Tr(QStringLiteral("Errores: %1")).arg(progress.problems));
    // Elapsed wall-clock time in seconds with three decimals: 1234 ms prints as 1.234 s.
    Say(Tr(QStringLiteral("Tiempo: %1 s")).arg(double(clock.elapsed()) / 1000.0, 0, 'f', 3));
    if (progress.cancelled)
        Say(Tr(QStringLiteral("Análisis interrumpido.")));

    // Precedence of the exit code: any refused finding gives 2. Otherwise any handled detection
    // gives 1, even alongside problems or a cancel. Otherwise problems or a cancel give 2, and a
    // clean run gives 0. So 2 quarantined and 1 refused give 2, while 2 quarantined plus an
    // unreadable file give 1.
    if (refused > 0)
        return 2;
    if (progress.handled > 0)
        return 1;
    return progress.problems > 0 || progress.cancelled ? 2 : 0;
}

// Prints a header and then one tab-separated line per item: identifier, state, detection or "-",
// original location, and local time or "-".
int CommandRun::List(ProtectionService& service) {
    const std::optional<std::vector<ServiceItem>> items = service.Items();
    if (!items) {
        Complain(Translated(ActionCode::StoreFailed));
        return 2;
    }
    // Undone wins over deleted. An item with neither flag is shown as in quarantine while it still
    // has a file, and as blocked otherwise.
    auto state = [this](const ServiceItem& item) {
        if (item.flags & blflags::kUndone)
            return Tr(QStringLiteral("restaurado"));
        if (item.flags & blflags::kDeleted)
            return Tr(QStringLiteral("eliminado"));
        return item.hasFile ? Tr(QStringLiteral("en cuarentena")) : Tr(QStringLiteral("bloqueado"));
    };
    // The quarantine first, then the history; each newest first.
    std::vector<ServiceItem> ordered = *items;
    // Items with neither flag come first; stable_partition keeps the store's order within each
    // group.
    std::stable_partition(ordered.begin(), ordered.end(), [](const ServiceItem& item) {
        return (item.flags & (blflags::kUndone | blflags::kDeleted)) == 0;
    });
    Say(QStringLiteral("# ") + QStringList{Tr(QStringLiteral("identificador")), Tr(QStringLiteral("estado")),
                                           Tr(QStringLiteral("detección")),
                                           Tr(QStringLiteral("ubicación original")),
                                           Tr(QStringLiteral("fecha"))}
                                   .join(QLatin1Char('\t')));
    for (const ServiceItem& item : ordered) {
        const QDateTime when = MomentOf(item.actionTime);
        Say(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                .arg(IdentifierText(item.identifier), state(item),
                     item.detection.isEmpty() ? QStringLiteral("-") : item.detection,
                     QDir::toNativeSeparators(item.location),
                     when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                    : QStringLiteral("-")));
    }
    return 0;
}

int CommandRun::Act(ProtectionService& service) {
    // The options parser has already required exactly 32 hexadecimal digits, so IdentifierFromText
    // fills the identifier here.
    ST_BLELEMENT::Identifier identifier{};
    IdentifierFromText(m_options.itemId, identifier);
    const std::optional<std::vector<ServiceItem>> items = service.Items();
    if (!items) {
        Complain(Translated(ActionCode::StoreFailed));
        return 2;
    }
    // Looking the item up first lets an unknown identifier be reported by its text, with exit code
    // 2, before the service is asked to act.
    const auto item = std::find_if(items->begin(), items->end(),
                                   [&](const ServiceItem& i) { return i.identifier == identifier; });
    if (item == items->end()) {
        Complain(Tr(QStringLiteral("No hay ningún elemento con el identificador %1.")).arg(m_options.itemId));
        return 2;
    }
    const bool restore = m_options.command == ConsoleOptions::Command::Restore;
    // Only restore has this check: restoring an item already flagged undone is refused with exit
    // code 2. Delete goes straight to the service.
    if (restore && (item->flags & blflags::kUndone)) {
        Complain(Tr(QStringLiteral("%1: ya está restaurado.")).arg(m_options.itemId));
        return 2;
    }
    const ActionResult result = service.Act(restore ? kActionUnblock : kActionRemove, identifier);
    if (!result.Ok()) {
        Complain(QStringLiteral("%1: %2").arg(m_options.itemId, Translated(result.code)));
        // The system's own words, where they say more than the sentence.
        if ((result.code == ActionCode::FileError || result.code == ActionCode::StoreFailed) &&
            !result.detail.isEmpty())
            Complain(result.detail);
        return 2;
    }
    // The printed path comes from the item as read before the action.
    const QString path = QDir::toNativeSeparators(item->location);
    Say(restore ? Tr(QStringLiteral("Restaurado: %1")).arg(path)
                : Tr(QStringLiteral("Eliminado: %1")).arg(path));
    return 0;
}

} // namespace

// Lowercase hexadecimal, two digits per byte, so the 16 bytes give 32 digits; the bytes 0x0a and
// 0xff, for instance, print as "0aff".
QString IdentifierText(const std::array<std::uint8_t, 16>& identifier) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(identifier.data()), qsizetype(identifier.size())).toHex());
}

// QByteArray::fromHex skips characters that are not hex digits. Requiring both 32 characters and
// 16 decoded bytes therefore rejects text with any stray character. On false the identifier is
// left untouched.
bool IdentifierFromText(const QString& text, std::array<std::uint8_t, 16>& identifier) {
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (text.size() != 32 || bytes.size() != 16)
        return false;
    std::copy(bytes.begin(), bytes.end(), identifier.begin());
    return true;
}

// The CommandRun lives only for this call, so the reference it keeps to options stays valid
// throughout.
int RunConsoleCommand(const ConsoleOptions& options, std::FILE* out, std::FILE* err) {
    return CommandRun(options, out, err).Run();
}
