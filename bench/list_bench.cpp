// The download list as the window shows it, at 10,000 and 100,000 items: adding, checking,
// counting and sorting, each with the model and the list view attached and the view shown.
#include "core/base/Wait.h"
#include "gui/app/DownLoadWebFiles.h"
#include "gui/app/WindowState.h"
#include "gui/list/DownloadListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quorvex;

namespace {
std::vector<NewItem> makeItems(int n)
{
    std::vector<NewItem> items;
    items.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Names in a scrambled order, so sorting has work to do.
        const QString name = QStringLiteral("link %1").arg((i * 7919) % n, 6, 10, QLatin1Char('0'));
        const QString url = QStringLiteral("http://example.com/files/%1.zip").arg(i);
        items.push_back({url + name, name, url, QStringLiteral("zip")});
    }
    return items;
}

// One window for every benchmark; each run starts from an empty list.
DownLoadWebFiles& window()
{
    static DownLoadWebFiles* w = [] {
        auto* made = new DownLoadWebFiles(*new WindowState);
        made->show();
        return made;
    }();
    return *w;
}

// Lets the view do what it postponed (its layout), as the event loop would after the change.
void settle()
{
    letPendingEventsRun();
}

void fill(int n)
{
    DownLoadWebFiles& w = window();
    w.state().list.clear();
    w.state().list.addMany(makeItems(n));
    settle();
}

void clearUntimed(benchmark::State& state, DownloadList& list)
{
    state.PauseTiming();
    list.clear();
    settle();
    state.ResumeTiming();
}

void BM_AddOneByOne(benchmark::State& state)
{
    const std::vector<NewItem> items = makeItems(int(state.range(0)));
    DownloadList& list = window().state().list;
    for (auto _ : state) {
        clearUntimed(state, list);
        for (const NewItem& item : items)
            list.add(item.key, item.linkName, item.url, item.fileType);
        settle();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AddMany(benchmark::State& state)
{
    const std::vector<NewItem> items = makeItems(int(state.range(0)));
    DownloadList& list = window().state().list;
    for (auto _ : state) {
        clearUntimed(state, list);
        list.addMany(items);
        settle();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CheckAll(benchmark::State& state)
{
    fill(int(state.range(0)));
    DownLoadWebFiles& w = window();
    bool on = true;
    for (auto _ : state) {
        w.state().list.setAllChecks(on);
        w.数据显示();
        settle();
        on = !on;
    }
}

void BM_DataDisplay(benchmark::State& state)
{
    fill(int(state.range(0)));
    DownLoadWebFiles& w = window();
    w.state().list.setAllChecks(true);
    w.state().list.setSelectedRange(1, w.state().list.count() / 2, true);
    for (auto _ : state)
        w.数据显示();
}

void BM_SelectAll(benchmark::State& state)
{
    fill(int(state.range(0)));
    DownloadListView* view = window().controls().ListView1;
    for (auto _ : state) {
        view->selectAll();  // Ctrl+A
        view->clearSelection();
        settle();
    }
}

void BM_ShiftClickRange(benchmark::State& state)
{
    fill(int(state.range(0)));
    DownLoadWebFiles& w = window();
    DownloadListView* view = w.controls().ListView1;
    QAbstractItemModel* model = view->model();
    const QModelIndex first = model->index(0, 1);
    const QModelIndex last = model->index(model->rowCount() - 1, 1);
    for (auto _ : state) {
        // Click the first row, scroll to the end and shift-click the last row.
        view->scrollTo(first);
        settle();
        QRect r = view->visualRect(first);
        QMouseEvent press(QEvent::MouseButtonPress, r.center(), view->viewport()->mapToGlobal(r.center()),
                          Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, r.center(), view->viewport()->mapToGlobal(r.center()),
                            Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(view->viewport(), &release);
        view->scrollTo(last);
        settle();
        r = view->visualRect(last);
        QMouseEvent shiftPress(QEvent::MouseButtonPress, r.center(), view->viewport()->mapToGlobal(r.center()),
                               Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(view->viewport(), &shiftPress);
        QMouseEvent shiftRelease(QEvent::MouseButtonRelease, r.center(), view->viewport()->mapToGlobal(r.center()),
                                 Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
        QApplication::sendEvent(view->viewport(), &shiftRelease);
        settle();
        if (w.state().list.counts().selected != w.state().list.count())
            state.SkipWithError("the range was not selected");
    }
}

void BM_SortByColumn(benchmark::State& state)
{
    fill(int(state.range(0)));
    DownLoadWebFiles& w = window();
    // A selection travels with its items through the sort.
    w.state().list.setSelectedRange(1, 100, true);
    QHeaderView* header = w.controls().ListView1->header();
    for (auto _ : state) {
        emit header->sectionClicked(0);  // each click flips the direction: a real re-order every time
        settle();
    }
}
}  // namespace

BENCHMARK(BM_AddOneByOne)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddMany)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataDisplay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftClickRange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByColumn)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // A home of its own: the window's start-up writes its default skin there.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOWNLOAD_DIR"})
        qputenv(name, home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
