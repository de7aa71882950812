/*
 * Runs one scan at a time and shows its progress. The two buttons ask m_chooser for paths, and
 * ScanPaths starts a ScanTask on the service along with a timer that polls its progress. The
 * scan's callbacks run on other threads and only queue ItemCaught and Finished onto this object.
 * Finished stops the timer and shows the outcome. StopScan cancels a running scan and waits for it
 * before the service changes or the panel goes away. A scan counts as running only while the task
 * is held and the timer is active.
 */
#include "scanpanel.h"

#include "service/protectionservice.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// Progress is read every 100 ms, ten times a second.
constexpr int kProgressIntervalMs = 100;

// Selectors match the object names given below, such as pnlScan and lblScanCurrent.
const char* const kPanelStyle =
    "#pnlScan { background-color: #3a3a3b; border: 1px solid #5e5d5d; border-radius: 6px; }"
    "QLabel { color: #ffffff; font-family: Verdana, 'DejaVu Sans'; font-size: 11px; }"
    "QLabel#lblScanCurrent { color: #b9b9ba; }"
    "QPushButton { color: #ffffff; background-color: #5a5a5b; border: 1px solid #6e6e6f; border-radius: 4px;"
    " padding: 4px 12px; font-family: Verdana, 'DejaVu Sans'; font-size: 11px; }"
    "QPushButton:hover { background-color: #6a6a6b; }"
    "QPushButton:pressed { background-color: #4a4a4b; }"
    "QPushButton:focus { border: 1px solid #3bc5ff; }"
    "QPushButton:disabled { color: #8a8a8a; background-color: #464647; border-color: #555556; }"
    "QProgressBar { background-color: #2d2d2e; border: none; border-radius: 3px; }"
    "QProgressBar::chunk { background-color: #3bc5ff; border-radius: 3px; }";

// A label that keeps its height whether it shows a text or none, so the window never moves.
QLabel* FixedLine(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    // Fixed at one line of the font plus 4 pixels, so an empty text keeps the same height.
    label->setFixedHeight(label->fontMetrics().height() + 4);
    // The Ignored horizontal policy keeps a long text, such as a deep file path, from widening the
    // panel.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

} // namespace

TScanPanel::TScanPanel(ConsoleTranslator& translator, QWidget* parent)
    : QFrame(parent), m_translator(translator) {
    setObjectName(QStringLiteral("pnlScan"));
    setStyleSheet(QString::fromLatin1(kPanelStyle));
    // The default chooser opens a dialog at the home folder; a cancelled dialog gives an empty
    // list, which Choose treats as nothing to scan.
    m_chooser = [this](bool folder) {
        if (folder) {
            const QString chosen = QFileDialog::getExistingDirectory(
                this, Tr(QStringLiteral("Elige la carpeta que quieres analizar")), QDir::homePath());
            return chosen.isEmpty() ? QStringList() : QStringList{chosen};
        }
        const QString chosen = QFileDialog::getOpenFileName(
            this, Tr(QStringLiteral("Elige el archivo que quieres analizar")), QDir::homePath());
        return chosen.isEmpty() ? QStringList() : QStringList{chosen};
    };
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &TScanPanel::ShowProgress);
    BuildLayout();
    // Must follow BuildLayout, since it sets the widgets built there.
    ShowIdle();
}

TScanPanel::~TScanPanel() {
    // The translator may be gone with the window that owns it: nothing is shown any more.
    StopScan();
}

// Wait blocks until the cancelled task ends; with the task dropped and the timer stopped, a
// Finished call still queued afterwards finds no scan and does nothing.
void TScanPanel::StopScan() {
    if (!m_scan)
        return;
    m_scan->Cancel();
    m_scan->Wait();
    m_scan.reset();
    m_progressTimer.stop();
}

void TScanPanel::BuildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_scanFolder = new QPushButton(Tr(QStringLiteral("Analizar una carpeta...")), this);
    m_scanFolder->setObjectName(QStringLiteral("btnScanFolder"));
    m_scanFile = new QPushButton(Tr(QStringLiteral("Analizar un archivo...")), this);
    m_scanFile->setObjectName(QStringLiteral("btnScanFile"));
    m_cancel = new QPushButton(Tr(QStringLiteral("Cancelar")), this);
    m_cancel->setObjectName(QStringLiteral("btnScanCancel"));
    // The hidden Cancel button keeps its room, so the other buttons do not move when it appears or
    // disappears.
    QSizePolicy keep = m_cancel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_cancel->setSizePolicy(keep);
    for (QPushButton* b : {m_scanFolder, m_scanFile, m_cancel})
        b->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(m_scanFolder);
    buttons->addWidget(m_scanFile);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    auto* counts = new QHBoxLayout;
    counts->setSpacing(14);
    m_state = FixedLine("lblScanState", this);
    m_files = FixedLine("lblScanFiles", this);
    m_detections = FixedLine("lblScanDetections", this);
    m_state->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // Room for the longest counts, so that a growing number never cuts its words.
    m_files->setMinimumWidth(
        m_files->fontMetrics().horizontalAdvance(Tr(QStringLiteral("%1 archivos analizados")).arg(9999999)));
    m_detections->setMinimumWidth(m_detections->fontMetrics().horizontalAdvance(
        Tr(QStringLiteral("%1 amenazas detectadas")).arg(99999)));
    m_files->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_detections->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_files->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_detections->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counts->addWidget(m_state, 1);
    counts->addWidget(m_files);
    counts->addWidget(m_detections);
    layout->addLayout(counts);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("barScanProgress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    // The bar likewise keeps its room while hidden, so the lines below it never jump.
    QSizePolicy bar = m_bar->sizePolicy();
    bar.setRetainSizeWhenHidden(true);
    m_bar->setSizePolicy(bar);
    layout->addWidget(m_bar);
    m_current = FixedLine("lblScanCurrent", this);
    layout->addWidget(m_current);

    connect(m_scanFolder, &QPushButton::clicked, this, [this] { Choose(true); });
    connect(m_scanFile, &QPushButton::clicked, this, [this] { Choose(false); });
    connect(m_cancel, &QPushButton::clicked, this, &TScanPanel::Cancel);
}

void TScanPanel::SetService(ProtectionService* service) {
    // Any scan on the old service is stopped first; ShowIdle then enables the buttons only if the
    // new service is not null.
    StopScan();
    m_service = service;
    ShowIdle();
}

void TScanPanel::Choose(bool folder) {
    if (IsScanning() || !m_service)
        return;
    // No chooser, or an empty answer, starts nothing.
    const QStringList paths = m_chooser ? m_chooser(folder) : QStringList();
    if (!paths.isEmpty())
        ScanPaths(paths);
}

bool TScanPanel::IsScanning() const {
    // After Finished the task is still held, and CurrentScan still returns it, but the stopped
    // timer lets a new scan start.
    return m_scan && m_progressTimer.isActive();
}

bool TScanPanel::ScanPaths(const QStringList& paths) {
    // Also refuses an empty path list; a null task from the service is refused as well, leaving
    // the panel unchanged.
    if (!m_service || IsScanning() || paths.isEmpty())
        return false;
    // Called on the scan's threads: only posted on, never touched there.
    auto found = [this](const ScanFinding& finding) {
        // Only quarantined or deleted findings emit ItemCaught, queued so that the signal is
        // emitted on this object's thread.
        if (finding.outcome == Quarantine::Catch::Outcome::Quarantined ||
            finding.outcome == Quarantine::Catch::Outcome::Deleted)
            QMetaObject::invokeMethod(this, &TScanPanel::ItemCaught, Qt::QueuedConnection);
    };
    auto ended = [this] { QMetaObject::invokeMethod(this, &TScanPanel::Finished, Qt::QueuedConnection); };
    std::shared_ptr<ScanTask> scan = m_service->StartScan(paths, false, found, ended);
    if (!scan)
        return false;
    m_scan = std::move(scan);
    m_scanFolder->setEnabled(false);
    m_scanFile->setEnabled(false);
    m_cancel->setEnabled(true);
    m_cancel->show();
    m_cancel->setFocus();
    // A range of 0 to 0 shows a busy bar until the number of files is known.
    m_bar->setRange(0, 0);
    m_bar->show();
    m_state->setText(Tr(QStringLiteral("Analizando...")));
    m_files->clear();
    m_detections->clear();
    m_current->clear();
    m_progressTimer.start();
    // The first reading is shown at once instead of waiting for the first tick.
    ShowProgress();
    return true;
}

// Only asks the task to stop; the panel stays in the scanning state until the ended callback posts
// Finished.
void TScanPanel::Cancel() {
    if (!IsScanning())
        return;
    m_scan->Cancel();
    m_cancel->setEnabled(false);
    m_state->setText(Tr(QStringLiteral("Cancelando...")));
}

void TScanPanel::ShowProgress() {
    if (!m_scan)
        return;
    const ScanProgress p = m_scan->Progress();
    // While nothing has been scanned and the engine is still loading, only the loading message is
    // shown.
    if (p.filesScanned == 0 && m_service && m_service->Engine() == EngineState::Loading) {
        m_files->setText(Tr(QStringLiteral("Cargando las firmas...")));
        return;
    }
    m_files->setText(p.filesScanned == 1 ? Tr(QStringLiteral("1 archivo analizado"))
                                         : Tr(QStringLiteral("%1 archivos analizados")).arg(p.filesScanned));
    m_detections->setText(p.detections == 0 ? Tr(QStringLiteral("Ninguna amenaza"))
                          : p.detections == 1
                              ? Tr(QStringLiteral("1 amenaza detectada"))
                              : Tr(QStringLiteral("%1 amenazas detectadas")).arg(p.detections));
    // The bar becomes determinate only once the walk is over. Its maximum is clamped to int and
    // its value to the files found; with 40 found and 10 scanned, it stands at a quarter.
    if (!p.walking && p.filesFound > 0) {
        m_bar->setRange(0, int(std::min<qint64>(p.filesFound, std::numeric_limits<int>::max())));
        m_bar->setValue(int(std::min(p.filesScanned, p.filesFound)));
    }
    const QString current = QDir::toNativeSeparators(p.currentFile);
    m_current->setToolTip(current);
    // The path is shortened in the middle to the label's current width, and the full path stays in
    // the tooltip.
    m_current->setText(m_current->fontMetrics().elidedText(current, Qt::ElideMiddle, m_current->width()));
}

void TScanPanel::Finished() {
    // Ignores a second call, or a late one after StopScan, because the timer is no longer active.
    if (!m_scan || !m_progressTimer.isActive())
        return;
    // A last reading so that the final counts show before polling stops.
    ShowProgress();
    m_progressTimer.stop();
    const ScanProgress p = m_scan->Progress();
    m_scanFolder->setEnabled(m_service != nullptr);
    m_scanFile->setEnabled(m_service != nullptr);
    m_cancel->hide();
    m_bar->hide();
    m_current->setToolTip(QString());
    // An engine error replaces the counts with its message. Otherwise problems take precedence
    // over handled items: with 2 problems and 5 handled, only the problems line shows.
    if (!p.engineError.isEmpty()) {
        m_state->setText(Tr(QStringLiteral("No se ha podido analizar")));
        m_files->clear();
        m_detections->clear();
        m_current->setText(
            Tr(QStringLiteral("El motor de análisis no se ha cargado: %1")).arg(p.engineError));
    } else {
        m_state->setText(p.cancelled ? Tr(QStringLiteral("Análisis cancelado"))
                                     : Tr(QStringLiteral("Análisis terminado")));
        if (p.problems > 0)
            m_current->setText(
                p.problems == 1
                    ? Tr(QStringLiteral("1 archivo no se ha podido analizar o mover."))
                    : Tr(QStringLiteral("%1 archivos no se han podido analizar o mover.")).arg(p.problems));
        else if (p.handled > 0)
            m_current->setText(
                p.handled == 1
                    ? Tr(QStringLiteral("1 elemento está ahora en la cuarentena."))
                    : Tr(QStringLiteral("%1 elementos están ahora en la cuarentena.")).arg(p.handled));
        else
            m_current->setText(Tr(QStringLiteral("No se ha encontrado nada.")));
    }
    // Focus moves to the folder button because the focused Cancel button has just been hidden.
    m_scanFolder->setFocus();
    Q_EMIT ScanEnded();
}

void TScanPanel::ShowIdle() {
    // Without a service the scan buttons stay disabled.
    const bool usable = m_service != nullptr;
    m_scanFolder->setEnabled(usable);
    m_scanFile->setEnabled(usable);
    m_cancel->hide();
    m_bar->hide();
    m_state->setText(Tr(QStringLiteral("Análisis")));
    m_files->clear();
    m_detections->clear();
    m_current->setText(
        Tr(QStringLiteral("Lo que se detecte pasa a la cuarentena, de donde se puede restaurar.")));
}
