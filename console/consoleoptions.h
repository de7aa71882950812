#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Everything the console can be told on its command line.
struct ConsoleOptions {
    QString language = QStringLiteral("es");
    QString productName = QStringLiteral("ZRUN Antimalware");
    QString labName = QStringLiteral("Norvik Software");
    QString shortName = QStringLiteral("ZRUN");
    bool actionsEnabled = true;
    bool createWindow = true;
    std::uint32_t unblockWaitMs = 1000;
    bool showWaitingLayer = true;
    int maxNameAttempts = 3;
    int nameBatchSize = 20;
    std::uintptr_t launchContext = 1;
    QString modulePath; // empty: beside the console
    QString storePath;  // empty: the user's data folder (the protection's, or the demo's)
    int pageSize = 25;
    int latencyMs = -1;     // -1: none for the protection, 150 ms for the demo
    QString fault;          // "", refuse, silent, error:<code>, no-names
    int quitAfterMs = -1;   // quit on its own after this long (tests, demos)
    QString screenshotPath; // take a picture of the window just before quitting
    bool reseed = false;    // start again from the sample quarantine
    int historyItems = 0;   // generated history entries a new or reseeded store gets besides
    int watchMs = 500;      // how often the service looks for changes by other consoles (0: never)

    bool demo = false; // the sample quarantine, records without files, in a store of its own
    QString systemDatabases = QStringLiteral("/var/lib/clamav"); // the system's ClamAV databases

    // Commands that need no display: one at most.
    enum class Command { None, Scan, List, Restore, Delete };
    Command command = Command::None;
    QStringList scanPaths;       // --scan
    bool deleteDetected = false; // --scan deletes what it finds instead of quarantining it
    QString itemId;              // --restore, --delete: 32 hex digits
};

struct ServiceSettings;
// What the embedded service is told.
ServiceSettings ServiceSettingsFor(const ConsoleOptions& options);

// Parses a command line (the program first); exits with --help, --version or on an error.
// Needs no application object, and leaves out the options Qt's application object takes.
ConsoleOptions ParseConsoleOptions(const QStringList& arguments);
