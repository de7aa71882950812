// The protection's scan beside clamscan, in one run, on the same files and the same databases
// (the product's signature file, and the system's ClamAV folder when it holds any): 1,000 small
// files scanned by the service, whose engine is loaded once, and by clamscan, which loads it for
// each run (files_per_s, clamscan_files_per_s). Then 100 detected files moved into the vault
// (quarantined_per_s), and the console's user-interface thread during a scan that catches
// things while the suspects window follows them: its longest turn between two waits
// (longest_turn_ms, measured by how late a 2 ms timer on that thread fires), which must stay
// within a frame (16 ms).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZRUN_BUILD_BENCH=ON
//   ninja -C build-bench bench_scan
//   QT_QPA_PLATFORM=offscreen build-bench/bin/bench_scan
#include "comm/nano/messages.h"
#include "consoleform.h"
#include "consoleoptions.h"
#include "scanpanel.h"
#include "service/protectionservice.h"
#include "support/testfiles.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
const QString kSystemDatabases = QStringLiteral("/var/lib/clamav");

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool SystemHoldsDatabases() {
    return !QDir(kSystemDatabases)
                .entryList({QStringLiteral("*.cvd"), QStringLiteral("*.cld"), QStringLiteral("*.cud")},
                           QDir::Files)
                .isEmpty();
}

// Small files of text and bytes, 1 to 8 KB, none of them detected.
void WriteSmallFiles(const QString& folder, int count) {
    std::mt19937 random(1234);
    for (int i = 0; i < count; ++i) {
        QByteArray bytes(int(1024 + random() % 7168), '\0');
        for (char& c : bytes)
            c = char(random() % 96 + 32);
        testfiles::Write(QStringLiteral("%1/d%2/file%3.txt").arg(folder).arg(i % 10).arg(i), bytes);
    }
}

ServiceSettings Settings(const QString& store) {
    ServiceSettings s;
    s.kind = ServiceKind::Protection;
    s.storePath = store;
    s.signatureFile = testfiles::SignatureFile();
    s.systemDatabases = SystemHoldsDatabases() ? kSystemDatabases : QString();
    s.watchMs = 0;
    return s;
}

void BM_Scan1000SmallFiles(benchmark::State& state) {
    QTemporaryDir dir;
    const QString files = dir.filePath(QStringLiteral("files"));
    WriteSmallFiles(files, kFiles);
    ProtectionService service(Settings(dir.filePath(QStringLiteral("store/quarantine.sqlite"))));
    if (!service.Open(nullptr) || !service.WaitForEngine(std::chrono::minutes(5))) {
        state.SkipWithError("the service or its engine did not start");
        return;
    }
    double ours = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::shared_ptr<ScanTask> scan = service.StartScan({files});
        scan->Wait();
        ours += SecondsSince(start);
        if (scan->Progress().filesScanned != kFiles)
            state.SkipWithError("not every file was scanned");
    }

    // clamscan, the same files and the same databases, as many runs.
    QStringList arguments{QStringLiteral("--no-summary"), QStringLiteral("--infected"), QStringLiteral("-r"),
                          QStringLiteral("-d"), testfiles::SignatureFile()};
    if (SystemHoldsDatabases())
        arguments << QStringLiteral("-d") << kSystemDatabases;
    arguments << files;
    const QString clamscan = QStandardPaths::findExecutable(QStringLiteral("clamscan"));
    double theirs = 0;
    const auto runs = state.iterations();
    for (benchmark::IterationCount i = 0; i < runs && !clamscan.isEmpty(); ++i) {
        QProcess process;
        const Clock::time_point start = Clock::now();
        process.start(clamscan, arguments);
        process.waitForFinished(-1);
        theirs += SecondsSince(start);
        if (process.exitCode() != 0)
            state.SkipWithError("clamscan did not finish cleanly");
    }
    state.counters["files_per_s"] = double(kFiles) * double(runs) / ours;
    state.counters["clamscan_files_per_s"] =
        clamscan.isEmpty() ? 0.0 : double(kFiles) * double(runs) / theirs;
    state.counters["signatures"] = double(service.Signatures());
    state.counters["scan_threads"] = double(std::clamp(int(std::thread::hardware_concurrency()), 1, 4));
}
BENCHMARK(BM_Scan1000SmallFiles)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Quarantine100DetectedFiles(benchmark::State& state) {
    QTemporaryDir dir;
    const QString files = dir.filePath(QStringLiteral("files"));
    ProtectionService service(Settings(dir.filePath(QStringLiteral("store/quarantine.sqlite"))));
    if (!service.Open(nullptr) || !service.WaitForEngine(std::chrono::minutes(5))) {
        state.SkipWithError("the service or its engine did not start");
        return;
    }
    double moving = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 100; ++i)
            testfiles::Write(QStringLiteral("%1/caught%2.exe").arg(files).arg(i),
                             testfiles::SampleOf(testfiles::Sample::Malware, QByteArray::number(round) + '-' +
                                                                                 QByteArray::number(i) +
                                                                                 QByteArray(2048, 'x')));
        ++round;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        std::shared_ptr<ScanTask> scan = service.StartScan({files});
        scan->Wait();
        moving += SecondsSince(start);
        state.PauseTiming();
        if (scan->Progress().handled != 100)
            state.SkipWithError("not every detected file was quarantined");
        service.Act(kActionRemoveAll, {});
        state.ResumeTiming();
    }
    state.counters["quarantined_per_s"] = 100.0 * double(state.iterations()) / moving;
}
BENCHMARK(BM_Quarantine100DetectedFiles)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console's own thread while a scan runs: how long it goes without coming back to wait.
void BM_UserInterfaceDuringAScan(benchmark::State& state) {
    QTemporaryDir dir;
    const QString files = dir.filePath(QStringLiteral("files"));
    WriteSmallFiles(files, kFiles);
    for (int i = 0; i < 40; ++i)
        testfiles::Write(QStringLiteral("%1/caught/sample%2.exe").arg(files).arg(i),
                         testfiles::SampleOf(i % 2 ? testfiles::Sample::Adware : testfiles::Sample::Toolbar,
                                             QByteArray::number(i)));
    ConsoleOptions options;
    options.storePath = dir.filePath(QStringLiteral("store/quarantine.sqlite"));
    options.systemDatabases = SystemHoldsDatabases() ? kSystemDatabases : QString();
    TConsoleForm console(options);
    console.show();
    if (!console.StartModule() || !console.Service()->WaitForEngine(std::chrono::minutes(5))) {
        state.SkipWithError("the console did not start");
        return;
    }
    // A turn of the loop is measured by what it delays: a timer due every 2 ms on the same thread
    // fires late by as long as the turn that held it up.
    constexpr int kBeatMs = 2;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(kBeatMs);
    bool measuring = false;
    double longest = 0;
    int late = 0; // beats more than a frame late
    Clock::time_point lastBeat = Clock::now();
    QObject::connect(&heartbeat, &QTimer::timeout, &console, [&] {
        const double delay = SecondsSince(lastBeat) * 1000.0 - kBeatMs;
        lastBeat = Clock::now();
        if (!measuring)
            return;
        longest = std::max(longest, delay);
        late += delay > 16.0 ? 1 : 0;
    });
    heartbeat.start();
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(console.ScanPanel(), &TScanPanel::ScanEnded, &loop, [&loop] {
            // The last refresh of the suspects window, then its fill.
            QTimer::singleShot(1500, &loop, &QEventLoop::quit);
        });
        measuring = true;
        lastBeat = Clock::now();
        console.ScanPanel()->ScanPaths({files});
        loop.exec();
        measuring = false;
        state.PauseTiming();
        console.Service()->Act(kActionRemoveAll, {});
        for (int i = 0; i < 40; ++i)
            testfiles::Write(QStringLiteral("%1/caught/sample%2.exe").arg(files).arg(i),
                             testfiles::SampleOf(testfiles::Sample::Adware, "again" + QByteArray::number(i)));
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = longest;
    state.counters["turns_over_16ms"] = late;
}
BENCHMARK(BM_UserInterfaceDuringAScan)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The console's settings go to a folder of the run's own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
