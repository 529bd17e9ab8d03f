// The download list as the window shows it, at 10,000 and 100,000 items: adding, checking,
// counting and sorting, and the list tools, each with the model and the list view attached and the
// view shown.
#include "core/base/Wait.h"
#include "core/list/CheckCondition.h"
#include "core/list/Cleaning.h"
#include "core/list/FindItems.h"
#include "core/list/ItemEdits.h"
#include "core/list/NumberedLinks.h"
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
// Times operations on the one DownloadList that belongs to a shown window, so a measured change
// includes what the view does in answer. makeItems builds the input, fill puts it into the shared
// list, and settle, at the end of nearly all timed passes, charges work the view has queued to the
// pass that caused it. The list keeps its content from one benchmark to the next, so a benchmark
// fills or clears it before its measured work. main prepares the environment first; the window is
// built at the first call of window(), inside a running benchmark.
std::vector<NewItem> makeItems(int n)
{
    std::vector<NewItem> items;
    items.reserve(size_t(n));
    // 7919 is prime and divides neither 10,000 nor 100,000, so i * 7919 % n hits each number below
    // n once: with n = 10,000, i = 0, 1, 2 give 0, 7919, 5838. The product fits an int, reaching
    // about 792 million at n = 100,000.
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
    // Held by a pointer and not deleted, so no window destructor runs at exit, when the
    // QApplication in main is already gone.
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

// Does not stop the clock itself: callers run it ahead of their loop or between PauseTiming and
// ResumeTiming. The settle at the end keeps the layout of the new rows out of the first measured
// pass.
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
    // Must come before ResumeTiming, or the view's answer to the emptied list would count towards
    // the next add.
    settle();
    state.ResumeTiming();
}

void BM_AddOneByOne(benchmark::State& state)
{
    const std::vector<NewItem> items = makeItems(int(state.range(0)));
    DownloadList& list = window().state().list;
    for (auto _ : state) {
        clearUntimed(state, list);
        // One call for each item, where BM_AddMany hands over the same items in a single call;
        // comparing the two shows what adding singly costs. The view settles once, after the last
        // item.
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
        // Without the flip, later passes would set checks that are already set.
        on = !on;
    }
}

// Times 数据显示 alone; elsewhere it is measured together with the change before it. The checks and
// the selection are set once, ahead of the loop, and there is no settle inside it.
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
        // Gives the next selectAll something to select again. A pass therefore costs one full
        // selection, one full deselection and one settle.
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
    // Taken once, before the loop: the passes scroll and select but add or remove no rows, so both
    // indexes stay valid.
    const QModelIndex first = model->index(0, 1);
    const QModelIndex last = model->index(model->rowCount() - 1, 1);
    for (auto _ : state) {
        // Click the first row, scroll to the end and shift-click the last row.
        view->scrollTo(first);
        settle();
        // visualRect answers in viewport coordinates for the current scroll position, so the
        // scrollTo and settle above must come first.
        QRect r = view->visualRect(first);
        QMouseEvent press(QEvent::MouseButtonPress, r.center(), view->viewport()->mapToGlobal(r.center()),
                          Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, r.center(), view->viewport()->mapToGlobal(r.center()),
                            Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(view->viewport(), &release);
        view->scrollTo(last);
        settle();
        // Measured again, because the rectangle of the first row means nothing after the scroll.
        r = view->visualRect(last);
        // Shift extends the selection from the row of the plain click, so that click has to come
        // first in each pass.
        QMouseEvent shiftPress(QEvent::MouseButtonPress, r.center(), view->viewport()->mapToGlobal(r.center()),
                               Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(view->viewport(), &shiftPress);
        QMouseEvent shiftRelease(QEvent::MouseButtonRelease, r.center(), view->viewport()->mapToGlobal(r.center()),
                                 Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
        QApplication::sendEvent(view->viewport(), &shiftRelease);
        settle();
        // Reads the list's own count, not the view's selection, and so proves that the selection
        // made in the view reached the list.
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
        // Emitting the signal runs the slots connected to it, without the header's own mouse
        // handling.
        emit header->sectionClicked(0);  // each click flips the direction: a real re-order every time
        settle();
    }
}

void BM_CheckByCondition(benchmark::State& state)
{
    fill(int(state.range(0)));
    DownLoadWebFiles& w = window();
    bool on = true;
    for (auto _ : state) {
        // Of the numbers in the names, 3,439 of 10,000 contain a 7 (10,000 less the 9 * 9 * 9 * 9
        // = 6,561 without one), and 40,951 of 100,000.
        checkByCondition(w.state().list, {CheckField::LinkName, QStringLiteral("7")}, on);
        w.数据显示();
        settle();
        on = !on;
    }
}

void BM_GenerateLinks(benchmark::State& state)
{
    DownloadList& list = window().state().list;
    NumberedLinks links;
    links.prefix = QStringLiteral("http://example.com/pages/");
    links.outer = {1, state.range(0), 1, true, 6};
    links.suffix = QStringLiteral(".htm");
    links.fallbackType = QStringLiteral("htm");
    for (auto _ : state) {
        // The same links are generated in each pass, so the list has to be empty again first.
        clearUntimed(state, list);
        addNumberedLinks(list, links);
        window().数据显示();
        settle();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FindAllPartialUrl(benchmark::State& state)
{
    fill(int(state.range(0)));
    DownLoadWebFiles& w = window();
    for (auto _ : state) {
        // The text is in capitals while the URLs have "/files/" in lower case. Case aside, it fits
        // the URLs whose number begins with 1: 1,111 of 10,000.
        findItems(w.state().list, QStringLiteral("/FILES/1"), FindTarget::Url, FindMatch::Partial, FindShow::All);
        w.数据显示();
        settle();
    }
}

void BM_RemoveCheckedHalf(benchmark::State& state)
{
    DownLoadWebFiles& w = window();
    for (auto _ : state) {
        state.PauseTiming();
        // Refilled in each pass, since the removal uses the items up.
        fill(int(state.range(0)));
        int row = 0;
        // Checks rows 0, 2, 4 and so on, 5,000 of 10,000, and returns true for just those. row
        // starts at 0 in each pass.
        w.state().list.editItems(ListObserver::Check, [&row](DownloadItem& item) {
            item.checked = row++ % 2 == 0;
            return item.checked;
        });
        settle();
        state.ResumeTiming();
        removeByProperty(w.state().list, ItemProperty::Checked);
        w.数据显示();
        settle();
    }
}

void BM_RemoveDuplicatesHalfSameName(benchmark::State& state)
{
    // Every item is named as a pasted one; the second half repeats the first with its URL in capitals.
    const int n = int(state.range(0));
    std::vector<NewItem> items;
    items.reserve(size_t(n));
    const QString name = QStringLiteral("粘贴网址");
    for (int i = 0; i < n; ++i) {
        QString url = QStringLiteral("http://example.com/files/%1.zip").arg(i % (n / 2));
        if (i >= n / 2)
            url = url.toUpper();
        items.push_back({url + name, name, url, QStringLiteral("zip")});
    }
    DownLoadWebFiles& w = window();
    for (auto _ : state) {
        state.PauseTiming();
        w.state().list.clear();
        w.state().list.addMany(items);
        settle();
        state.ResumeTiming();
        removeDuplicates(w.state().list);
        w.数据显示();
        settle();
        if (w.state().list.count() != n / 2)
            state.SkipWithError("duplicates left");
    }
}

void BM_TrimCheckedNames(benchmark::State& state)
{
    DownLoadWebFiles& w = window();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh list for each pass: names already trimmed have no space left to trim at.
        fill(int(state.range(0)));
        w.state().list.setAllChecks(true);
        settle();
        state.ResumeTiming();
        trimLinkNames(w.state().list, QStringLiteral(" "), false);  // "link 012345" becomes "012345"
        settle();
    }
}

void BM_ReplaceInCheckedUrls(benchmark::State& state)
{
    fill(int(state.range(0)));
    DownLoadWebFiles& w = window();
    w.state().list.setAllChecks(true);
    QString from = QStringLiteral("EXAMPLE.COM");
    QString to = QStringLiteral("example.org");
    for (auto _ : state) {
        replaceInCheckedUrls(w.state().list, from, to);
        settle();
        // The next pass looks for the text this one wrote, so the list needs no refill. The first
        // pass searches in capitals for a host that makeItems wrote in lower case.
        std::swap(from, to);
    }
}

void BM_SetFileTypes(benchmark::State& state)
{
    fill(int(state.range(0)));
    DownLoadWebFiles& w = window();
    w.state().list.setAllChecks(true);
    // Items start as "zip", so the first pass writes "rar" and each later one changes the type
    // back or forth.
    bool rar = true;
    for (auto _ : state) {
        setCheckedFileTypes(w.state().list, rar ? QStringLiteral("rar") : QStringLiteral("zip"));
        settle();
        rar = !rar;
    }
}
}  // namespace

// Arg arrives as state.range(0). A new size should be even, for BM_RemoveDuplicatesHalfSameName,
// and no multiple of 7919, which would make makeItems repeat names.
BENCHMARK(BM_AddOneByOne)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddMany)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataDisplay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftClickRange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByColumn)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckByCondition)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateLinks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAllPartialUrl)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveCheckedHalf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveDuplicatesHalfSameName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimCheckedNames)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceInCheckedUrls)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFileTypes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // A home of its own: the window's start-up writes its default skin there.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOWNLOAD_DIR"})
        qputenv(name, home.path().toUtf8());
    // Has to be set before the QApplication below, whose constructor picks the platform plugin;
    // with this one no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runs after QApplication has taken its own options out of argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
