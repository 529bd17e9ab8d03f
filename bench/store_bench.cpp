// Saving the list to the download library and opening it back, at the size of a large list; the
// headers of a page's links from the browser kept for their items.
#include "core/desktop/HandedLinks.h"
#include "core/list/DownloadList.h"
#include "core/store/Database.h"
#include "core/store/DownloadLibrary.h"
#include "core/store/ItemHeaders.h"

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
        list.clear();  // not part of the open
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
    state.counters["bar_moves"] = benchmark::Counter(moves, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond)->MinTime(3);

// 10,000 links of one page, each with the browser's user agent, as the window takes them; kept again
// over the rows of the last time, as the same page handed over twice is.
void BM_KeepHandedHeaders(benchmark::State& state)
{
    LibraryFile file;
    std::vector<desktop::HandedLink> links;
    for (int i = 0; i < 10000; ++i)
        links.push_back(
            {QStringLiteral("http://www.example.com/files/%1/file_%2.zip").arg(i / 100).arg(i),
             QStringLiteral("第%1个文件").arg(i),
             QStringLiteral("http://www.example.com/list.htm"),
             {{QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) Chrome/156.0")}}});
    QStringList keys;
    for (const store::ItemExtras& row : desktop::extrasFor(links))
        keys.append(row.key);
    // 0: a page handed for the first time; 1: the same page handed again, its rows kept already.
    const bool again = state.range(0) == 1;
    if (again && !desktop::keepHandedHeaders(file.db, links))
        std::abort();
    for (auto _ : state) {
        if (!again) {
            state.PauseTiming();
            if (!store::removeItemExtras(file.db, keys))
                std::abort();
            state.ResumeTiming();
        }
        if (!desktop::keepHandedHeaders(file.db, links))
            state.SkipWithError("keep failed");
    }
    state.SetItemsProcessed(state.iterations() * qint64(links.size()));
}
BENCHMARK(BM_KeepHandedHeaders)->ArgName("again")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
}  // namespace

BENCHMARK_MAIN();
