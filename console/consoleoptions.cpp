/*
 * Turns the console's command line into ConsoleOptions before any application object exists, so
 * help and option errors print without a display. ParseConsoleOptions first drops the options Qt's
 * application object would take for itself, parses the rest and handles help and version. It then
 * reads each value and checks how the options combine. Every error goes through Fail, which prints
 * the message and the help to stderr and exits with code 2. ServiceSettingsFor copies the parsed
 * options into the settings ProtectionService is built with, filling in the latency default.
 */
#include "consoleoptions.h"

#include "consolelanguage.h"
#include "service/protectionservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// Options the application object takes for itself (it removes them before the console's own
// options are read): those with a value, as "-name value" or "-name=value", then the flags.
const char* const kQtValueOptions[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
// Taken only in the "-name=value" form; given without "=" they stay and reach the console's
// parser.
const char* const kQtValueOnlyAfterEquals[] = {"qmljsdebugger", "dialogs", "fontengine"};
// Taken only without "="; "-reverse=x" is left for the console's parser.
const char* const kQtFlags[] = {"reverse", "widgetcount"};

// The arguments without those the application object would take: the console reads its
// options before there is one, so that help and option errors need no display.
QStringList WithoutQtOptions(const QStringList& arguments) {
    // For example, "prog -platform offscreen -style=fusion --list" keeps "prog --list".
    // "-platform" has no "=", so the next argument goes with it, while "-style=fusion" carries its
    // own value.
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The program name, positional arguments and the "--" separator are always kept.
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--")) {
            kept << argument;
            continue;
        }
        // One or two leading dashes are treated alike, and any "=value" is cut off so that only
        // the name is compared.
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool hasValue = equals >= 0;
        if (hasValue)
            name.truncate(equals);
        auto among = [&name](const auto& names) {
            return std::any_of(std::begin(names), std::end(names),
                               [&name](const char* n) { return name == QLatin1String(n); });
        };
        // A value option without "=" also takes the following argument. When it is the last
        // argument, the increment simply ends the loop.
        if (among(kQtValueOptions)) {
            if (!hasValue)
                ++i; // its value
            continue;
        }
        if ((hasValue && among(kQtValueOnlyAfterEquals)) || (!hasValue && among(kQtFlags)))
            continue;
        kept << argument;
    }
    return kept;
}

// Used both by --help and by Fail, so every printed help names the program.
QString HelpText(const QCommandLineParser& parser) {
    // Without an application object the parser does not know the program's name.
    return parser.helpText().replace(QLatin1String("<executable_name>"), QCoreApplication::applicationName());
}

// Never returns. The message, a blank line and the full help go to stderr, then the process exits
// with code 2, the same code the shell commands use for errors. Callers rely on this to skip the
// rest of the parse.
[[noreturn]] void Fail(QCommandLineParser& parser, const QString& message) {
    std::fprintf(stderr, "%s\n\n%s", qPrintable(message), qPrintable(HelpText(parser)));
    std::exit(2);
}

// Returns fallback when the option is absent. Otherwise the value must parse as an int no smaller
// than minimum, or the run fails. For example, "--page-size 0" (minimum 1) and "--page-size 10x"
// (which toInt rejects) both print "--page-size needs a whole number of at least 1." and exit 2.
int IntValue(QCommandLineParser& parser, const QCommandLineOption& option, int fallback, int minimum) {
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < minimum)
        Fail(parser, QStringLiteral("--%1 needs a whole number of at least %2.")
                         .arg(option.names().first())
                         .arg(minimum));
    return value;
}

} // namespace

ServiceSettings ServiceSettingsFor(const ConsoleOptions& options) {
    ServiceSettings settings;
    settings.kind = options.demo ? ServiceKind::Demo : ServiceKind::Protection;
    settings.storePath = options.storePath;
    settings.pageSize = options.pageSize;
    // A negative latencyMs takes the default: 150 ms with --demo, none otherwise. A given
    // --latency is never negative because IntValue's minimum is 0, so "--demo --latency 0" means
    // no delay.
    settings.latencyMs = options.latencyMs >= 0 ? options.latencyMs : options.demo ? 150 : 0;
    settings.fault = options.fault;
    settings.reseed = options.reseed;
    settings.historyItems = options.historyItems;
    settings.watchMs = options.watchMs;
    settings.systemDatabases = options.systemDatabases;
    return settings;
}

ConsoleOptions ParseConsoleOptions(const QStringList& arguments) {
    ConsoleOptions o;
    // The desktop's language is read first so it becomes the --language default. Like every
    // default below, it comes from a field of o, so the help shows what a run without the option
    // gets.
    o.language = DesktopLanguage();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "ZRUN console: shows the quarantine of the embedded protection service through the "
        "ZRUNSuspects module, and scans folders and files with libclamav.\n"
        "Without a display: --scan PATH... scans (exit code 0 nothing found, 1 something found, "
        "2 an error), --list prints the quarantine and the history, --restore ID and --delete ID "
        "act on an item (exit code 0 done, 2 refused)."));
    parser.addPositionalArgument(QStringLiteral("paths"),
                                 QStringLiteral("Folders and files to scan (with --scan)."),
                                 QStringLiteral("[paths...]"));
    // Besides --help, addHelpOption registers --help-all, which is checked by name below.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("Language of the texts: es or en."),
                                      QStringLiteral("code"), o.language);
    const QCommandLineOption product(QStringLiteral("product-name"),
                                     QStringLiteral("Product name shown in texts."), QStringLiteral("name"),
                                     o.productName);
    const QCommandLineOption lab(QStringLiteral("lab-name"),
                                 QStringLiteral("Name of the analysis laboratory."), QStringLiteral("name"),
                                 o.labName);
    const QCommandLineOption noActions(QStringLiteral("no-actions"),
                                       QStringLiteral("Disable the unblock and remove buttons."));
    const QCommandLineOption noWindow(
        QStringLiteral("no-window"),
        QStringLiteral("Ask the module for no window (configuration flag off)."));
    const QCommandLineOption waitMs(QStringLiteral("unblock-wait"),
                                    QStringLiteral("Milliseconds before the history's waiting layer shows."),
                                    QStringLiteral("ms"), QString::number(o.unblockWaitMs));
    const QCommandLineOption noLayer(QStringLiteral("no-waiting-layer"),
                                     QStringLiteral("Never show waiting layers."));
    const QCommandLineOption attempts(QStringLiteral("name-attempts"),
                                      QStringLiteral("Requests per detection name before giving up."),
                                      QStringLiteral("n"), QString::number(o.maxNameAttempts));
    const QCommandLineOption batch(QStringLiteral("name-batch"),
                                   QStringLiteral("Detection names per request."), QStringLiteral("n"),
                                   QString::number(o.nameBatchSize));
    const QCommandLineOption module(QStringLiteral("module"),
                                    QStringLiteral("Path of ZRUNSuspects (default: beside the console)."),
                                    QStringLiteral("path"));
    const QCommandLineOption store(
        QStringLiteral("store"),
        QStringLiteral("Quarantine database of the embedded service (the vault is beside it, <name>.vault)."),
        QStringLiteral("path"));
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("The sample quarantine (records without files, in a store of its own) instead of "
                       "the protection, to try the windows."));
    const QCommandLineOption reseed(
        QStringLiteral("reseed"),
        QStringLiteral("With --demo: empty the quarantine and fill it with the sample items."));
    const QCommandLineOption historyItems(
        QStringLiteral("history-items"),
        QStringLiteral(
            "With --demo: give a new store, or one started again with --reseed, this many generated history "
            "entries besides the sample (half deleted, four in ten undone, one in ten blocked), to "
            "try the history window at scale. With many, a larger --page-size and a lower --latency "
            "list them sooner."),
        QStringLiteral("n"), QString::number(o.historyItems));
    const QCommandLineOption pageSize(QStringLiteral("page-size"),
                                      QStringLiteral("Items per list page the service answers."),
                                      QStringLiteral("n"), QString::number(o.pageSize));
    const QCommandLineOption latency(
        QStringLiteral("latency"),
        QStringLiteral("Milliseconds the service takes to answer (default: none, 150 with --demo)."),
        QStringLiteral("ms"));
    const QCommandLineOption fault(
        QStringLiteral("fault"),
        QStringLiteral("Service fault for testing: refuse, silent, error:<code>, no-names."),
        QStringLiteral("kind"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                       QStringLiteral("Quit on its own after this many milliseconds."),
                                       QStringLiteral("ms"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the window before quitting."),
                                        QStringLiteral("file"));
    const QCommandLineOption databases(
        QStringLiteral("system-databases"),
        QStringLiteral("Folder of the system's ClamAV databases, loaded with the product's own signatures "
                       "when it holds any."),
        QStringLiteral("folder"), o.systemDatabases);
    const QCommandLineOption scan(
        QStringLiteral("scan"),
        QStringLiteral("Scan the paths given, without a window: each detection is moved "
                       "into the quarantine and printed, then a summary."));
    const QCommandLineOption deleteDetected(
        QStringLiteral("delete-detected"),
        QStringLiteral("With --scan: delete what is detected instead of moving it into the quarantine."));
    const QCommandLineOption list(QStringLiteral("list"),
                                  QStringLiteral("Print the quarantine and the history, without a window: "
                                                 "identifier, state, detection, original path, time."));
    const QCommandLineOption restore(
        QStringLiteral("restore"),
        QStringLiteral("Restore the item (unblock, or undo in the history), without a window."),
        QStringLiteral("id"));
    const QCommandLineOption remove(
        QStringLiteral("delete"), QStringLiteral("Delete the item and its file for good, without a window."),
        QStringLiteral("id"));
    parser.addOptions({language,       product, lab,     noActions, noWindow,   waitMs,    noLayer,
                       attempts,       batch,   module,  store,     demo,       reseed,    historyItems,
                       pageSize,       latency, fault,   quitAfter, screenshot, databases, scan,
                       deleteDetected, list,    restore, remove});
    // Qt's own options are removed first because this parser would reject them as unknown.
    if (!parser.parse(WithoutQtOptions(arguments)))
        Fail(parser, parser.errorText());
    // Help is printed here rather than by the parser so that the program name replaces the
    // placeholder. It goes to stdout and exits with 0.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(HelpText(parser)), stdout);
        std::exit(0);
    }
    // showVersion prints the version and ends the process.
    if (parser.isSet(version))
        parser.showVersion();

    o.language = parser.value(language);
    // Checked even when the value is the desktop default, which ConsoleLanguageFor only ever
    // returns as es or en.
    if (o.language != QLatin1String("es") && o.language != QLatin1String("en"))
        Fail(parser, QStringLiteral("--language is es or en."));
    o.productName = parser.value(product);
    o.labName = parser.value(lab);
    o.actionsEnabled = !parser.isSet(noActions);
    o.createWindow = !parser.isSet(noWindow);
    // A minimum of 0 keeps the cast into the unsigned field from changing the value.
    o.unblockWaitMs =
        static_cast<std::uint32_t>(IntValue(parser, waitMs, static_cast<int>(o.unblockWaitMs), 0));
    o.showWaitingLayer = !parser.isSet(noLayer);
    o.maxNameAttempts = IntValue(parser, attempts, o.maxNameAttempts, 1);
    o.nameBatchSize = IntValue(parser, batch, o.nameBatchSize, 1);
    o.modulePath = parser.value(module);
    o.storePath = parser.value(store);
    o.reseed = parser.isSet(reseed);
    o.historyItems = IntValue(parser, historyItems, o.historyItems, 0);
    o.pageSize = IntValue(parser, pageSize, o.pageSize, 1);
    o.fault = parser.value(fault);
    // ParseFaultErrorCode only decides here whether an "error:<code>" fault is well formed; the
    // code it writes into this variable is not kept.
    std::int32_t code = 0;
    if (!o.fault.isEmpty() && o.fault != QLatin1String("refuse") && o.fault != QLatin1String("silent") &&
        o.fault != QLatin1String("no-names") && !ParseFaultErrorCode(o.fault, code))
        Fail(parser, QStringLiteral("--fault is refuse, silent, error:<code> (a whole number) or no-names."));
    // -1 when --quit-after is not given; a given value must be 0 or more.
    o.quitAfterMs = IntValue(parser, quitAfter, -1, 0);
    o.screenshotPath = parser.value(screenshot);

    o.demo = parser.isSet(demo);
    // The check uses isSet, so even "--history-items 0" needs --demo.
    if (!o.demo && (o.reseed || parser.isSet(historyItems)))
        Fail(parser,
             QStringLiteral("--reseed and --history-items are for the sample quarantine: add --demo."));
    if (parser.isSet(latency))
        o.latencyMs = IntValue(parser, latency, 0, 0);
    o.systemDatabases = parser.value(databases);

    // At most one of the four commands is allowed. --restore and --delete count as soon as they
    // are given, whatever their value.
    int commands = 0;
    for (const QCommandLineOption* command : {&scan, &list, &restore, &remove})
        commands += parser.isSet(*command) ? 1 : 0;
    if (commands > 1)
        Fail(parser, QStringLiteral("--scan, --list, --restore and --delete go one at a time."));
    // Positional arguments belong to --scan alone. With --scan they become scanPaths and at least
    // one is required. Without --scan, any positional argument fails the run, and the message
    // lists them.
    const QStringList paths = parser.positionalArguments();
    if (parser.isSet(scan)) {
        if (o.demo)
            Fail(parser, QStringLiteral("The sample quarantine scans nothing: --scan goes without --demo."));
        if (paths.isEmpty())
            Fail(parser, QStringLiteral("--scan needs the folders or files to scan."));
        o.command = ConsoleOptions::Command::Scan;
        o.scanPaths = paths;
    } else if (!paths.isEmpty()) {
        Fail(parser, QStringLiteral("Paths are for --scan: %1").arg(paths.join(QLatin1Char(' '))));
    }
    o.deleteDetected = parser.isSet(deleteDetected);
    // At this point command is Scan or still unset, because list, restore and delete are assigned
    // only below.
    if (o.deleteDetected && o.command != ConsoleOptions::Command::Scan)
        Fail(parser, QStringLiteral("--delete-detected goes with --scan."));
    if (parser.isSet(list))
        o.command = ConsoleOptions::Command::List;
    // After the count check at most one of these is set, so command and itemId are assigned at
    // most once.
    for (const auto& [option, command] : {std::pair{&restore, ConsoleOptions::Command::Restore},
                                          std::pair{&remove, ConsoleOptions::Command::Delete}}) {
        if (!parser.isSet(*option))
            continue;
        o.command = command;
        // Surrounding spaces are dropped and letters lowered, so "  0A1B…" given by hand compares
        // equal to the lowercase form IdentifierText prints for --list.
        o.itemId = parser.value(*option).trimmed().toLower();
        // Built once for every call. It accepts exactly 32 lowercase hex digits and nothing else,
        // which is why Act can parse the identifier without a further check.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
        if (!hex.match(o.itemId).hasMatch())
            Fail(parser, QStringLiteral(
                             "--%1 needs an item's identifier: 32 hexadecimal digits, as --list prints it.")
                             .arg(option->names().first()));
    }
    return o;
}
