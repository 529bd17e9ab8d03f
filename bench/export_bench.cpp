// Export of 100,000 checked items, as the format dialog's save does it: the items taken from the
// list, the text built, and the file written, as a text list and as a web page.
#include "core/base/TextFile.h"
#include "core/export/ListExport.h"
#include "core/list/DownloadList.h"

#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quorvex;

namespace {
void BM_ExportToFile(benchmark::State& state)
{
    const auto format = state.range(0) == 0 ? listexport::Format::Text : listexport::Format::Web;
    DownloadList list;
    std::vector<NewItem> items;
    for (int i = 0; i < 100000; ++i) {
        const QString name = QStringLiteral("链接 %1 <b>&").arg(i);
        const QString url = QStringLiteral("http://example.com/files/%1.zip?a=1&b=2").arg(i);
        items.push_back({url + name, name, url, QStringLiteral("zip")});
    }
    list.addMany(items);
    list.setAllChecks(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.out"));
    for (auto _ : state) {
        const QString text = listexport::fileText(format, listexport::Options{}, listexport::checkedItems(list),
                                                  listexport::shortDate(QDate::currentDate()));
        if (writeTextFile(path, text))
            return state.SkipWithError("cannot write the file");
    }
}
}  // namespace

BENCHMARK(BM_ExportToFile)->ArgName("web")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
