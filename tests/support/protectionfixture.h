/*
 * Runs a ProtectionService over its own temporary store and files folders, so tests can submit raw
 * request bytes and read the replies. The constructor points settings at the store and the test
 * signature file, Start builds and opens the service from them, and Call, Act, List and Find each
 * submit through a fresh recording handler. Scan and ScanFiles start a scan task and copy its
 * progress, findings and problems once it ends; settings must be changed before Start.
 */
#pragma once

// The console's protection service over a store and a vault of its own, with a folder of files
// to scan, all in temporary folders; requests written and replies read by hand.
#include "service/protectionservice.h"
#include "support/recordinghandler.h"
#include "support/servicewire.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace protection {

using Id = std::array<std::uint8_t, 16>;

// status is what Submit returned; replies, bytes and the parsed reply come from the call's
// recording handler.
struct Answer {
    std::uint32_t status = 0;
    int replies = 0;
    wire::Bytes bytes;
    wire::Reply reply;
};

class Fixture {
public:
    // The store (and its vault) under storeRoot when given, else beside the files.
    explicit Fixture(const QString& storeRoot = QString())
        : m_storeDir(storeRoot.isEmpty()
                         ? std::make_unique<QTemporaryDir>()
                         : std::make_unique<QTemporaryDir>(storeRoot + QStringLiteral("/zrun-XXXXXX"))) {
        settings.kind = ServiceKind::Protection;
        settings.storePath = m_storeDir->filePath(QStringLiteral("store/quarantine.sqlite"));
        settings.signatureFile = testfiles::SignatureFile();
        // With no system databases, the test signature file is the only signature source set here.
        settings.systemDatabases.clear();
        settings.watchMs = 0;
        settings.scanThreads = 2;
    }

    ServiceSettings settings;

    bool Valid() const { return m_storeDir->isValid() && m_files.isValid(); }
    bool Start() {
        m_service = std::make_unique<ProtectionService>(settings);
        QString error;
        // On failure the error is logged and the service dropped, so service() must not be used
        // after a false return.
        if (!m_service->Open(&error)) {
            qWarning("open: %s", qPrintable(error));
            m_service.reset();
            return false;
        }
        return true;
    }
    void Stop() { m_service.reset(); }
    ProtectionService& service() { return *m_service; }

    QString FilesFolder() const { return m_files.path(); }
    QString File(const QString& relative) const { return m_files.filePath(relative); }
    QString StorePath() const { return settings.storePath; }
    // The vault sits beside the store file, named from its complete base name:
    // store/quarantine.sqlite gives store/quarantine.vault.
    QString VaultFolder() const {
        const QFileInfo store(settings.storePath);
        return store.absolutePath() + QLatin1Char('/') + store.completeBaseName() + QStringLiteral(".vault");
    }
    // The files the vault holds, by their generated names.
    QStringList VaultFiles() const {
        QStringList names;
        const QStringList entries = QDir(VaultFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        // Only names of exactly 32 characters with no dot count; VaultEntries lists every file.
        for (const QString& name : entries)
            if (name.size() == 32 && !name.contains(QLatin1Char('.')))
                names << name;
        return names;
    }
    QStringList VaultEntries() const {
        return QDir(VaultFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    bool Put(const QString& relative, const QByteArray& bytes) {
        return testfiles::Write(File(relative), bytes);
    }

    struct ScanRun {
        ScanProgress progress;
        std::vector<ScanFinding> findings;
        std::vector<ScanProblem> problems;
    };
    ScanRun Scan(const QStringList& paths, bool deleteDetected = false) {
        ScanRun run;
        std::shared_ptr<ScanTask> task = m_service->StartScan(paths, deleteDetected);
        // A task that fails to start or does not end within 60 seconds gives an empty run.
        if (!task || !task->Wait(60000))
            return run;
        run.progress = task->Progress();
        run.findings = task->Findings();
        run.problems = task->Problems();
        return run;
    }
    ScanRun ScanFiles(bool deleteDetected = false) { return Scan({FilesFolder()}, deleteDetected); }

    // Sends the bytes and waits for the answer.
    Answer Call(const wire::Bytes& request) {
        // Each call gets its own handler, kept until the fixture is destroyed, so the service can
        // still reach it after the wait ends.
        m_handlers.push_back(std::make_unique<RecordingHandler>());
        RecordingHandler* handler = m_handlers.back().get();
        Answer a;
        a.status = m_service->Submit(request.data(), std::uint32_t(request.size()), handler);
        // Waits only when Submit accepted the request; a refused request is read at once.
        if (a.status == 0)
            handler->WaitForCall(std::chrono::seconds(60));
        a.replies = handler->Replies();
        a.bytes = handler->Bytes();
        a.reply = wire::ParseReply(a.bytes);
        return a;
    }
    // The result of an item action sent as the module sends it.
    std::int32_t Act(std::uint32_t code, const Id& id) {
        const Answer a = Call(wire::ActionRequest(code, id));
        // Only a parsed reply with no payload counts; anything else returns 0x7fffffff.
        return a.reply.ok && a.reply.payloadLength == 0 ? a.reply.result : 0x7fffffff;
    }

    // Every element of a kind, through the list pages.
    std::vector<wire::Element> List(std::uint32_t kind) {
        std::vector<wire::Element> elements;
        std::uint32_t handle = 0;
        std::int32_t position = 0;
        // Pages follow each reply's handle and next position, from handle 0 and position 0, until
        // next position is -1; a failed page discards everything, and the guard stops after 1000
        // pages.
        for (int guard = 0; guard < 1000; ++guard) {
            const wire::ListPage page =
                wire::ParseListPage(Call(wire::ListRequest(kind, handle, position)).reply);
            if (!page.ok)
                return {};
            elements.insert(elements.end(), page.elements.begin(), page.elements.end());
            if (page.nextPosition == -1)
                break;
            handle = page.listHandle;
            position = page.nextPosition;
        }
        return elements;
    }
    std::optional<wire::Element> Find(std::uint32_t kind, const Id& id) {
        for (const wire::Element& e : List(kind))
            if (e.id == id)
                return e;
        return std::nullopt;
    }

private:
    std::unique_ptr<QTemporaryDir> m_storeDir;
    QTemporaryDir m_files;
    std::deque<std::unique_ptr<RecordingHandler>> m_handlers;
    // Declared last, so it is destroyed first, while the handlers and folders it uses still exist.
    std::unique_ptr<ProtectionService> m_service;
};

inline mode_t ModeOf(const QString& path) {
    struct stat st {};
    // lstat reports a symbolic link itself, not its target; a path that cannot be read gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

inline qint64 MtimeNsOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Nanoseconds since the epoch from the modification time; -1 when the path cannot be read.
    return qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

} // namespace protection
