#pragma once

#include "hostobjects.h"

#include <QFrame>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class ProtectionService;
class QLabel;
class QProgressBar;
class QPushButton;
class ScanTask;

// The console's scan: a folder or a file chosen by the user, scanned on the service's threads
// while this panel shows the files scanned, the file being scanned, the detections and a cancel
// button. It only reads the scan's progress, a few times a second: the user-interface thread
// never waits for the scan.
class TScanPanel final : public QFrame {
    Q_OBJECT

public:
    TScanPanel(ConsoleTranslator& translator, QWidget* parent);
    ~TScanPanel() override;

    // The service to scan with; null when there is none (the scan buttons are then disabled).
    // A scan under way is cancelled and waited for before another service is taken.
    void SetService(ProtectionService* service);
    // What the folder and file dialogs answer; tests give their own answers.
    void SetPathChooser(std::function<QStringList(bool folder)> chooser) { m_chooser = std::move(chooser); }

    // Starts a scan; false when one runs already or there is no service.
    bool ScanPaths(const QStringList& paths);
    void Cancel();
    bool IsScanning() const;
    std::shared_ptr<ScanTask> CurrentScan() const { return m_scan; }
    const QTimer& ProgressTimer() const { return m_progressTimer; }

Q_SIGNALS:
    // Something detected went into the quarantine or was deleted.
    void ItemCaught();
    void ScanEnded();

private:
    void BuildLayout();
    void StopScan();
    void Choose(bool folder);
    void ShowProgress();
    void Finished();
    void ShowIdle();
    QString Tr(const QString& key) { return m_translator.Text(key); }

    ConsoleTranslator& m_translator;
    ProtectionService* m_service = nullptr;
    std::function<QStringList(bool folder)> m_chooser;
    std::shared_ptr<ScanTask> m_scan;
    QTimer m_progressTimer;

    QPushButton* m_scanFolder = nullptr;
    QPushButton* m_scanFile = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_files = nullptr;
    QLabel* m_detections = nullptr;
    QLabel* m_current = nullptr;
    QProgressBar* m_bar = nullptr;
};
