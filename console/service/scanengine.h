#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

struct cl_engine;

// The scanning engine: libclamav, loaded and compiled once and shared by every scanning thread
// (a compiled engine is read only). Its databases: the system's ClamAV folder where it holds
// any, and the product's own signature file, which detects the standard test file and the
// product's test samples, so that a machine that never downloaded a database detects something.
class ScanEngine final {
public:
    struct Settings {
        QString systemDatabases;   // the folder freshclam keeps; empty or missing: none
        QString productSignatures; // the product's signature file
        QString temporaryFolder;   // where the engine unpacks archives; empty: the system's
    };

    explicit ScanEngine(Settings settings);
    ~ScanEngine();
    Q_DISABLE_COPY_MOVE(ScanEngine)

    // Loads and compiles the databases (seconds with the official ones). False when no signature
    // could be loaded, with the reason in Error().
    bool Load();
    bool IsLoaded() const { return m_engine != nullptr; }
    unsigned Signatures() const { return m_signatures; }
    // Where the signatures came from, and what could not be loaded (the engine still works).
    const QStringList& Sources() const { return m_sources; }
    const QStringList& Warnings() const { return m_warnings; }
    const QString& Error() const { return m_error; }

    enum class Verdict { Clean, Detected, Error };
    struct Result {
        Verdict verdict = Verdict::Clean;
        QString detection; // without the suffix of unofficial signatures
        QString error;
    };
    // Scans an open file. Thread-safe once loaded.
    Result Scan(int fd, const QString& path) const;

    // The libclamav version, for people.
    static QString Version();

private:
    bool LoadInto(cl_engine* engine, const QString& path, QString* error);

    Settings m_settings;
    cl_engine* m_engine = nullptr;
    unsigned m_signatures = 0;
    QStringList m_sources;
    QStringList m_warnings;
    QString m_error;
};
