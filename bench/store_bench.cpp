// Saving the list to the download library and opening it back, at the size of a large list.
#include "core/list/DownloadList.h"
#include "core/store/Database.h"
#include "core/store/DownloadLibrary.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quorvex;

namespace {
// Measures both directions between a list and its database. BM_SaveLibrary writes one list
// repeatedly into the same open database; BM_OpenLibrary writes once, then reads into a new list
// in each pass. Each has its own LibraryFile, and a failed set-up aborts the program.
constexpr int itemCount = 100000;
const QString password = QStringLiteral("4BlueCat4");

DownloadList makeList()
{
    DownloadList list;
    std::vector<NewItem> items;
    items.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i) {
        // A hundred pages share a folder: i = 12345 gives articles/123/page_12345.htm.
        const QString url = QStringLiteral("http://www.example.com/articles/%1/page_%2.htm").arg(i / 100).arg(i);
        const QString name = QStringLiteral("第%1篇 文章的链接名称").arg(i);
        items.push_back({url + name, name, url, QStringLiteral("htm")});
    }
    list.addMany(items);
    return list;
}

struct LibraryFile {
    // Declared before db, so db is destroyed first and the folder is deleted after it.
    QTemporaryDir folder;
    store::Database db;
    LibraryFile()
    {
        if (!store::createDatabase(folder.filePath(store::databaseFileName), password) ||
            !db.open(folder.path(), password))
            std::abort();
    }
};

void BM_SaveLibrary(benchmark::State& state)
{
    LibraryFile file;
    const DownloadList list = makeList();
    for (auto _ : state) {
        if (!store::写入Vantro网页下载数据库(file.db, list, true))
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_SaveLibrary)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_OpenLibrary(benchmark::State& state)
{
    LibraryFile file;
    if (!store::写入Vantro网页下载数据库(file.db, makeList(), true))
        std::abort();
    int moves = 0;
    for (auto _ : state) {
        DownloadList list;
        store::openDownloadLibrary(file.db, list, [&](int, int) { ++moves; });
        if (list.count() != itemCount)
            state.SkipWithError("open lost items");
        state.PauseTiming();
        // Emptied off the clock, because the list's destructor runs at the end of the pass with
        // timing on again.
        list.clear();  // not part of the open
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
    // moves adds up over all passes; kAvgIterations divides it, so 300 moves in 3 passes show as
    // 100.
    state.counters["bar_moves"] = benchmark::Counter(moves, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond)->MinTime(3);
}  // namespace

BENCHMARK_MAIN();
