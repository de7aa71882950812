// The action history window at 100,000 rows, driven through its own code paths: a query typed
// into its search box one key at a time, a click on a column header (three-key locale-aware
// sort), one fill tick of 40 entries with every row shown and a search applied, and the export
// of every entry to a CSV file. Beside them, the same keystrokes and a one-column sort through
// QSortFilterProxyModel over a QStandardItemModel holding the same display texts, so the figures
// have a peer in the same run. Every measured step includes the repaint it causes: a step over
// 16 ms is a frame the user sees late.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZRUN_BUILD_BENCH=ON
//   ninja -C build-bench bench_history
//   QT_QPA_PLATFORM=offscreen build-bench/bin/bench_history
#include "comm/store/blaitemex.h"
#include "comm/store/detectionnames.h"
#include "controls/advstringgrid.h"
#include "forms/historysuspectsform/historysuspectsform.h"
#include "forms/historysuspectsform/historywording.h"
#include "forms/suspectsform/suspectsform.h"
#include "history/historycore.h"
#include "history/historyexport.h"
#include "module/suspects.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "support/controllerfixture.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
constexpr int kBatch = 40;
const QString kQuery = QStringLiteral("trojan");

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lets the window paint what the step changed.
void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

const char16_t* const kUsers[] = {u"ana", u"jorge", u"marta.lopez", u"Administrador", u"pablo"};
const char16_t* const kFolders[] = {u"Descargas", u"Escritorio", u"Documentos\\Facturas",
                                    u"AppData\\Local\\Temp",
                                    u"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"};
const char16_t* const kFiles[] = {u"setup_premium.exe", u"factura_0423.pdf.exe", u"crack_office2019.exe",
                                  u"update.dll",        u"driver_helper.sys",    u"invoice.scr",
                                  u"keygen.exe",        u"svchost32.exe",        u"instalador_juegos.msi",
                                  u"toolbar.dll"};
const char16_t* const kNames[] = {u"Trojan.Generic.KD.3021",
                                  u"Adware.Agent/Gen",
                                  u"Trj/Downloader.AB",
                                  u"W32/Sality.AA",
                                  u"PUP/Toolbar.Ask",
                                  u"HackTool/NetPass",
                                  u"Trj/GdSda.A",
                                  u"Ransom/WannaCry.B",
                                  u"Spyware/KeyLogger.C",
                                  u"Trojan.Dropper.Agent",
                                  u"Riskware/CoinMiner",
                                  u"Worm/Conficker.B",
                                  u"Trj/CI.A",
                                  u"Adware/OpenCandy",
                                  u"Exploit/CVE-2017-0199",
                                  u"Trojan.Banker.Emotet"};

// A history of two years: mostly neutralised and deleted files of many users, some undone.
std::vector<ST_BLELEMENT> History(int count, std::uint32_t firstId = 0) {
    std::mt19937 random(20261210u + firstId);
    const std::uint64_t now = 134'100'000'000'000'000ULL; // late 2025, as a file time
    const std::uint64_t twoYears = 2ULL * 365 * 24 * 3600 * 10'000'000ULL;
    std::vector<ST_BLELEMENT> elements(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ST_BLELEMENT& e = elements[static_cast<std::size_t>(i)];
        const std::uint32_t n = firstId + static_cast<std::uint32_t>(i);
        for (int b = 0; b < 4; ++b)
            e.identifier[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(n >> (8 * b));
        e.identifier[15] = 0xA5;
        const std::u16string user = kUsers[random() % std::size(kUsers)];
        e.location = u"C:\\Users\\" + user + u"\\" + kFolders[random() % std::size(kFolders)] + u"\\" +
                     kFiles[random() % std::size(kFiles)];
        e.actionTime = now - (random() % (twoYears / 10'000'000ULL)) * 10'000'000ULL;
        e.category = random() % 10 == 0 ? 20 : 100;
        e.itemType = 201 + random() % 6;
        e.detectionId = 9000 + random() % std::size(kNames);
        e.informationId = 70000 + e.detectionId;
        const unsigned kind = random() % 10;
        e.flags = kind < 5 ? blflags::kDeleted : (kind < 8 ? blflags::kUndone : 0);
    }
    return elements;
}

// The history window over the controller, its store holding these entries, every name known.
THistorySuspectsForm* OpenHistory(ControllerFixture& f, const std::vector<ST_BLELEMENT>& entries) {
    f.parent.show();
    f.Pump();
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        f.controller().DetectionNames()[9000 + static_cast<std::uint32_t>(i)].name = kNames[i];
    CBlaItemEx* store = f.controller().ItemStore();
    store->SetResetPending(true);
    store->AppendPage(entries);
    store->SetResetPending(false);
    auto* history = new THistorySuspectsForm(f.window(), &f.controller());
    f.controller().SetHistoryWindow(history);
    history->resize(900, 700);
    history->show();
    return history;
}

// A controller with a history window showing kRows rows, every name known.
class HistoryScene {
public:
    HistoryScene() {
        history = OpenHistory(f, History(kRows));
        const stMessageNumbers& m = f.controller().Messages();
        platform::PostMessage(platform::HandleOf(history), m.WM_RESETVIEWS, 0, 0);
        platform::PostMessage(platform::HandleOf(history), m.WM_FILLDATA, 0, kRows);
        Settle();
    }

    // Runs the fill tick by tick, as the timer would, and keeps the longest tick.
    void FillAll() {
        // The suspects window's own fetch is never answered here: the history's fill is what counts.
        while (history->Core().FillPending()) {
            const auto start = Clock::now();
            history->TimerFillDataTimer();
            Settle();
            const double ms = MsSince(start);
            if (ms > 10 && qEnvironmentVariableIsSet("ZRUN_BENCH_VERBOSE"))
                std::fprintf(stderr, "  fill tick %d: %.2f ms\n", ticks, ms);
            longestTickMs = std::max(longestTickMs, ms);
            totalFillMs += ms;
            ++ticks;
        }
    }

    QLineEdit* search() const { return history->findChild<QLineEdit*>(QStringLiteral("EditSearch")); }
    TAdvStringGrid* grid() const {
        return history->findChild<TAdvStringGrid*>(QStringLiteral("AdvStringGridSuspects"));
    }

    // The display texts of the first three columns, for the peer.
    std::unique_ptr<QStandardItemModel> DisplayTexts() const {
        QAbstractItemModel* model = grid()->model();
        auto copy = std::make_unique<QStandardItemModel>(model->rowCount(), 3);
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < 3; ++c)
                copy->setItem(r, c, new QStandardItem(model->index(r, c).data(Qt::DisplayRole).toString()));
        return copy;
    }

    ControllerFixture f;
    THistorySuspectsForm* history = nullptr;
    double longestTickMs = 0;
    double totalFillMs = 0;
    int ticks = 0;
};

// Made on first use, and gone before the application: its controller's worker is joined then.
std::unique_ptr<HistoryScene>& HistorySceneHolder() {
    static std::unique_ptr<HistoryScene> scene;
    return scene;
}

HistoryScene& Scene() {
    std::unique_ptr<HistoryScene>& scene = HistorySceneHolder();
    if (!scene) {
        scene = std::make_unique<HistoryScene>();
        scene->FillAll();
    }
    return *scene;
}

// The peer: the same texts in a QStandardItemModel behind a QSortFilterProxyModel in a view.
struct ProxyScene {
    ProxyScene() : source(Scene().DisplayTexts()) {
        proxy.setSourceModel(source.get());
        proxy.setFilterKeyColumn(-1);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setSortLocaleAware(true);
        proxy.setSortCaseSensitivity(Qt::CaseSensitive);
        view.setModel(&proxy);
        view.resize(900, 700);
        view.show();
        Settle();
    }
    std::unique_ptr<QStandardItemModel> source;
    QSortFilterProxyModel proxy;
    QTableView view;
};

std::unique_ptr<ProxyScene>& ProxySceneHolder() {
    static std::unique_ptr<ProxyScene> scene;
    return scene;
}

ProxyScene& Proxy() {
    std::unique_ptr<ProxyScene>& scene = ProxySceneHolder();
    if (!scene)
        scene = std::make_unique<ProxyScene>();
    return *scene;
}

// Types the query one key at a time, then deletes it. mean_ms and worst_ms: the keystroke
// itself (the search and the grid's new row count); turn_*: with the repaint it causes, the
// whole turn of the event loop.
template <class Step> void Keystrokes(benchmark::State& state, Step step) {
    double total = 0, worst = 0, turnTotal = 0, turnWorst = 0;
    int strokes = 0;
    auto stroke = [&](const QString& text) {
        const auto start = Clock::now();
        step(text);
        const double ms = MsSince(start);
        Settle();
        const double turn = MsSince(start);
        total += ms;
        worst = std::max(worst, ms);
        turnTotal += turn;
        turnWorst = std::max(turnWorst, turn);
        ++strokes;
        if (qEnvironmentVariableIsSet("ZRUN_BENCH_VERBOSE"))
            std::fprintf(stderr, "  \"%s\": %.2f ms, turn %.2f ms\n", qPrintable(text), ms, turn);
    };
    for (auto _ : state) {
        for (int length = 1; length <= kQuery.size(); ++length)
            stroke(kQuery.left(length));
        for (int length = static_cast<int>(kQuery.size()) - 1; length >= 0; --length)
            stroke(kQuery.left(length));
    }
    state.counters["mean_ms"] = total / std::max(strokes, 1);
    state.counters["worst_ms"] = worst;
    state.counters["turn_mean_ms"] = turnTotal / std::max(strokes, 1);
    state.counters["turn_worst_ms"] = turnWorst;
}

void BM_HistoryFill100k(benchmark::State& state) {
    HistoryScene& scene = Scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.history->FillInProgress());
    state.counters["ticks"] = scene.ticks;
    state.counters["mean_tick_ms"] = scene.totalFillMs / std::max(scene.ticks, 1);
    state.counters["longest_tick_ms"] = scene.longestTickMs;
}
BENCHMARK(BM_HistoryFill100k)->Iterations(1)->Unit(benchmark::kMillisecond);

// 100,000 entries in the store, the window open: from the fill's start until every entry is
// shown, through the window's own timers and event loop, painting as it goes.
void BM_HistoryShowAll100k(benchmark::State& state) {
    double total = 0, longest = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ControllerFixture f;
        auto* history = OpenHistory(f, History(kRows));
        Settle();
        state.ResumeTiming();
        double turn = 0;
        const auto start = Clock::now();
        const stMessageNumbers& m = f.controller().Messages();
        platform::PostMessage(platform::HandleOf(history), m.WM_RESETVIEWS, 0, 0);
        platform::PostMessage(platform::HandleOf(history), m.WM_FILLDATA, 0, kRows);
        platform::PostMessage(platform::HandleOf(history), m.WM_ENDFILLDATA, 0, 0);
        // One turn of the event loop per call: the batch its timer runs, and the painting after it.
        QEventLoop loop;
        while (history->Core().FillPending() ||
               history->Core().ShownCount() < static_cast<std::size_t>(kRows)) {
            const auto turnStart = Clock::now();
            const std::size_t before = history->Core().ShownCount();
            loop.processEvents(QEventLoop::AllEvents);
            const double ms = MsSince(turnStart);
            if (ms > 10 && qEnvironmentVariableIsSet("ZRUN_BENCH_VERBOSE"))
                std::fprintf(stderr, "  turn of %.2f ms, %zu to %zu shown\n", ms, before,
                             history->Core().ShownCount());
            turn = std::max(turn, ms);
        }
        total += MsSince(start);
        longest = std::max(longest, turn);
        ++runs;
        state.PauseTiming();
        delete history;
        state.ResumeTiming();
    }
    state.counters["ms"] = total / std::max(runs, 1);
    state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_HistoryShowAll100k)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HistorySearchKeystroke(benchmark::State& state) {
    HistoryScene& scene = Scene();
    QLineEdit* edit = scene.search();
    edit->setFocus();
    Settle();
    edit->clear();
    Settle();
    Keystrokes(state, [&](const QString& text) {
        // A key typed or deleted: the box's text changes by one character.
        if (text.size() > edit->text().size())
            QTest::keyClick(edit, text.back().toLatin1());
        else
            QTest::keyClick(edit, Qt::Key_Backspace);
    });
    state.counters["rows"] = scene.grid()->model()->rowCount();
}
BENCHMARK(BM_HistorySearchKeystroke)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ProxySearchKeystroke(benchmark::State& state) {
    ProxyScene& peer = Proxy();
    Keystrokes(state, [&](const QString& text) {
        peer.proxy.setFilterWildcard(text.isEmpty() ? QString() : QLatin1Char('*') + text + QLatin1Char('*'));
    });
    state.counters["rows"] = peer.source->rowCount();
}
BENCHMARK(BM_ProxySearchKeystroke)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_HistorySort3(benchmark::State& state) {
    HistoryScene& scene = Scene();
    scene.search()->clear();
    Settle();
    QHeaderView* header = scene.grid()->horizontalHeader();
    double total = 0, worst = 0;
    int clicks = 0;
    int column = 0;
    for (auto _ : state) {
        // Each click puts another column first, so every sort runs over all three keys.
        const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
        const auto start = Clock::now();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        Settle();
        const double ms = MsSince(start);
        if (clicks == 0)
            state.counters["first_ms"] = ms;
        total += ms;
        worst = std::max(worst, ms);
        ++clicks;
        column = (column + 1) % 3;
    }
    state.counters["ms"] = total / std::max(clicks, 1);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_HistorySort3)->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_ProxySort1(benchmark::State& state) {
    ProxyScene& peer = Proxy();
    peer.proxy.setFilterWildcard(QString());
    Settle();
    double total = 0;
    int sorts = 0;
    int column = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        peer.proxy.sort(column, sorts % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        Settle();
        total += MsSince(start);
        ++sorts;
        column = (column + 1) % 3;
    }
    state.counters["ms"] = total / std::max(sorts, 1);
}
BENCHMARK(BM_ProxySort1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HistoryFillBatch(benchmark::State& state) {
    HistoryScene& scene = Scene();
    QLineEdit* edit = scene.search();
    edit->setFocus();
    edit->setText(kQuery);
    Settle();
    CBlaItemEx* store = scene.f.controller().ItemStore();
    const stMessageNumbers& m = scene.f.controller().Messages();
    auto* fill = scene.history->findChild<platform::TTimer*>(QStringLiteral("TimerFillData"));
    std::uint32_t next = kRows;
    double total = 0, worst = 0, turnTotal = 0, turnWorst = 0;
    int ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Forty more entries arrive, as a page of the service would bring them.
        store->AppendPage(History(kBatch, next));
        next += kBatch;
        platform::PostMessage(platform::HandleOf(scene.history), m.WM_FILLDATA, 0, 0);
        QCoreApplication::sendPostedEvents();
        // The batch is the one measured below, not one the fill's timer runs by itself meanwhile.
        fill->stop();
        Settle();
        state.ResumeTiming();
        const auto start = Clock::now();
        scene.history->TimerFillDataTimer();
        const double ms = MsSince(start);
        Settle();
        const double turn = MsSince(start);
        total += ms;
        worst = std::max(worst, ms);
        turnTotal += turn;
        turnWorst = std::max(turnWorst, turn);
        ++ticks;
    }
    state.counters["ms"] = total / std::max(ticks, 1);
    state.counters["worst_ms"] = worst;
    state.counters["turn_ms"] = turnTotal / std::max(ticks, 1);
    state.counters["turn_worst_ms"] = turnWorst;
    state.counters["rows"] = static_cast<double>(store->Count());
}
BENCHMARK(BM_HistoryFillBatch)->Iterations(50)->Unit(benchmark::kMillisecond);

// "Exportar..." of every entry to CSV, without its dialog: the rows of a history core holding
// 100,000 entries (its words those of the window), their bytes, and the file written through its
// temporary one and renamed into place.
void BM_HistoryExport100k(benchmark::State& state) {
    CBlaItemEx store;
    store.SetResetPending(true);
    store.AppendPage(History(kRows));
    store.SetResetPending(false);
    TMapDetectionID names;
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        names[9000 + static_cast<std::uint32_t>(i)].name = kNames[i];
    const THistoryWording wording(nullptr);
    THistoryCore core(wording, store, names, [] { return 3; });
    core.Reset();
    core.Fill(1, {});
    const auto nameOf = [&names](std::uint32_t id) { return QString::fromStdU16String(names.NameOf(id, 3)); };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("historial.csv"));
    double total = 0;
    qsizetype bytes = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::vector<THistoryExportRow> rows = HistoryExportRows(core, false, wording, nameOf);
        const QByteArray csv = HistoryExportBytes(THistoryExportFormat::Csv, rows);
        QString error;
        if (!SaveHistoryExport(path, csv, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        total += MsSince(start);
        bytes = csv.size();
        ++runs;
    }
    state.counters["ms"] = total / std::max(runs, 1);
    state.counters["rows"] = static_cast<double>(core.EntryCount());
    state.counters["mb"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_HistoryExport100k)->Iterations(5)->Unit(benchmark::kMillisecond);

// 100,000 entries shown, the first 1,000 selected and undone at once: from the confirmation until
// the last reply is applied, with the replies coming from the sender's threads as the requests go
// out a few at a time. longest_turn_ms: the longest turn of the event loop meanwhile, painting
// included.
void BM_HistoryBulkUndo1000(benchmark::State& state) {
    constexpr int kSelected = 1000;
    double total = 0, longest = 0;
    std::size_t sent = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ControllerFixture f;
        f.sender.delivery = ScriptedSender::Delivery::Thread;
        f.sender.reply = [](const wire::Request& r) -> std::optional<wire::Bytes> {
            if (r.payloadName != u"class CMsgModBlaActions *")
                return std::nullopt; // the fetch after the run stays open: the run is what counts
            return wire::StatusReply(0);
        };
        std::vector<ST_BLELEMENT> entries = History(kRows);
        for (int i = 0; i < kSelected; ++i)
            entries[static_cast<std::size_t>(i)].flags = 0;
        auto* history = OpenHistory(f, entries);
        const stMessageNumbers& m = f.controller().Messages();
        platform::PostMessage(platform::HandleOf(history), m.WM_RESETVIEWS, 0, 0);
        platform::PostMessage(platform::HandleOf(history), m.WM_FILLDATA, 0, kRows);
        platform::PostMessage(platform::HandleOf(history), m.WM_ENDFILLDATA, 0, 0);
        Settle();
        while (history->Core().FillPending()) {
            history->TimerFillDataTimer();
            Settle();
        }
        auto* grid = history->findChild<TAdvStringGrid*>(QStringLiteral("AdvStringGridSuspects"));
        grid->SelectRow(1);
        grid->SelectRange(1, kSelected);
        Settle();
        const std::size_t before = f.sender.Count();
        state.ResumeTiming();
        const auto start = Clock::now();
        history->btnUndoActionClick(); // one question, answered by the fixture's script
        double turn = MsSince(start);
        QEventLoop loop;
        while (f.controller().BulkRunning()) {
            const auto turnStart = Clock::now();
            loop.processEvents(QEventLoop::AllEvents);
            turn = std::max(turn, MsSince(turnStart));
        }
        total += MsSince(start);
        longest = std::max(longest, turn);
        sent = f.sender.Count() - before;
        ++runs;
        state.PauseTiming();
        f.sender.WaitForThreads();
        delete history;
        state.ResumeTiming();
    }
    state.counters["ms"] = total / std::max(runs, 1);
    state.counters["longest_turn_ms"] = longest;
    state.counters["requests"] = static_cast<double>(sent);
}
BENCHMARK(BM_HistoryBulkUndo1000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ProxySceneHolder().reset();
    HistorySceneHolder().reset();
    return 0;
}
