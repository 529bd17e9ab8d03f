// The pieces of a night's run at the size of a large list: the report of 100,000 items written at
// the run's end (goal: within 1 s) and read back, a checksum file of 100,000 names, new addresses
// for 100,000 items, and the digest a file sink feeds as it writes.
#include "core/checksum/ChecksumFile.h"
#include "core/checksum/Digest.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/list/NewAddresses.h"
#include "core/store/Database.h"
#include "core/store/RunReports.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace quorvex;

namespace {
// Both the size of the data built here and the count the checks and rates use, so a change moves
// the work and the reported items per second together.
constexpr int itemCount = 100000;
const QString password = QStringLiteral("4BlueCat4");

// The folder changes after 1,000 files: item 12345 gets night/12/file_12345.zip. Being fixed by i,
// the address can be built a second time and compared with the first.
QString address(int i)
{
    return QStringLiteral("https://bucket.oss-cn-hangzhou.aliyuncs.com/night/%1/file_%2.zip"
                          "?OSSAccessKeyId=LTAI5tExampleKey&Expires=1714600800&Signature=abcdefghijklmnop%2Bqrst%3D")
        .arg(i / 1000)
        .arg(i);
}

// Items whose i divides by 10 are failed and the rest downloaded, so a report holds 10,000
// failures among 100,000 rows.
std::vector<store::ReportItem> runItems()
{
    std::vector<store::ReportItem> items;
    items.reserve(itemCount);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < itemCount; ++i) {
        store::ReportItem item;
        item.linkName = QStringLiteral("第%1个文件").arg(i);
        item.url = address(i);
        // The key is the address followed by the name, as in the items the address benchmark puts
        // into its list.
        item.key = item.url + item.linkName;
        const bool failed = i % 10 == 0;
        item.state = failed ? itemtexts::stateFailed : itemtexts::stateDownloaded;
        item.cause = failed ? Cause::Expired : Cause::None;
        item.causeText = failed ? QStringLiteral("链接已过期：403 Forbidden") : QString();
        item.httpStatus = failed ? 403 : 200;
        item.bytes = 1048576 + i;
        item.length = item.bytes;
        // Runs from 1200 to 6199 and then starts over.
        item.milliseconds = 1200 + i % 5000;
        item.attempts = 1;
        item.ended = now;
        item.target = QStringLiteral("/home/user/下载/night/%1.zip").arg(item.linkName);
        // Failed items carry no digest. For the others i % 6 picks a letter from a to f, which
        // keeps the 64 characters valid hex of SHA-256 length: item 8 gets 64 times c.
        if (!failed)
            item.digest = QStringLiteral("sha-256=") + QString(64, QChar(u'a' + i % 6));
        items.push_back(std::move(item));
    }
    return items;
}

// A new database in a temporary folder for one call of a benchmark. The folder is declared before
// the database, so the database is destroyed first and its file is still there at that moment.
struct ReportFile {
    QTemporaryDir folder;
    store::Database db;
    ReportFile()
    {
        // Creating and opening must use the same password. Without an open database there is
        // nothing to measure, so a failure ends the whole program.
        if (!store::createDatabase(folder.filePath(store::databaseFileName), password) ||
            !db.open(folder.path(), password))
            std::abort();
    }
};

void BM_WriteRunReport(benchmark::State& state)
{
    ReportFile file;
    const std::vector<store::ReportItem> items = runItems();
    store::ReportRun run;
    run.started = QDateTime::currentDateTime();
    for (auto _ : state) {
        run.ended = QDateTime::currentDateTime();
        if (!store::writeRunReport(file.db, run, items))
            state.SkipWithError("write failed");
        // What follows the write, when three runs are kept: the oldest run's 100,000 rows dropped.
        state.PauseTiming();
        // Done with the clock stopped, so that the write is timed alone and earlier iterations do
        // not leave an ever larger database behind.
        if (!store::dropOldReports(file.db, 3))
            state.SkipWithError("drop failed");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_WriteRunReport)->Unit(benchmark::kMillisecond)->MinTime(5);

// The reverse of the write benchmark: the new report is written with the clock stopped, and the
// drop that leaves one report is what gets timed.
void BM_DropOldReport(benchmark::State& state)
{
    ReportFile file;
    const std::vector<store::ReportItem> items = runItems();
    for (auto _ : state) {
        state.PauseTiming();
        if (!store::writeRunReport(file.db, {}, items))
            state.SkipWithError("write failed");
        state.ResumeTiming();
        if (!store::dropOldReports(file.db, 1))
            state.SkipWithError("drop failed");
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_DropOldReport)->Unit(benchmark::kMillisecond)->MinTime(5);

// The report is written once, before the loop, and read again in each iteration. The argument sets
// the first field of the filter, 0 for off and 1 for on.
void BM_ReadRunReport(benchmark::State& state)
{
    ReportFile file;
    const auto number = store::writeRunReport(file.db, {}, runItems());
    for (auto _ : state) {
        const auto items = store::readReportItems(file.db, *number, {state.range(0) != 0, std::nullopt});
        if (!items || items->empty())
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(items);
    }
    // Counts the rows stored, not those returned, so the rates of both arguments refer to the same
    // 100,000.
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_ReadRunReport)->Arg(0)->Arg(1)->ArgName("failed")->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ReadChecksumFile(benchmark::State& state)
{
    QByteArray sums;
    // One line is 64 hex digits, two spaces and a path. Item 12345 has remainder 3, so its line is
    // 64 times d, then night/12/file_12345.zip.
    for (int i = 0; i < itemCount; ++i)
        sums += QByteArray(64, char('a' + i % 6)) + "  night/" + QByteArray::number(i / 1000) + "/file_" +
                QByteArray::number(i) + ".zip\n";
    for (auto _ : state) {
        const auto list = readChecksumFile(sums, DigestKind::Sha256);
        if (!list || list->entries.size() != size_t(itemCount))
            state.SkipWithError("read failed");
        // Asks for the last name in the file, without its folder, so a search from the front would
        // have to pass the other 99,999 entries.
        benchmark::DoNotOptimize(findDigest(*list, {QStringLiteral("file_99999.zip")}));
    }
    state.SetBytesProcessed(state.iterations() * sums.size());
}
BENCHMARK(BM_ReadChecksumFile)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_MatchNewAddresses(benchmark::State& state)
{
    DownloadList list;
    std::vector<NewItem> items;
    QString pasted;
    for (int i = 0; i < itemCount; ++i) {
        const QString url = address(i);
        const QString name = QStringLiteral("第%1个文件").arg(i);
        items.push_back({url + name, name, url, QStringLiteral("zip")});
        // The pasted line is the item's own address with another Expires value, so the two texts
        // are never equal and a match has to come from the rest of the address.
        pasted +=
            QString(address(i)).replace(QStringLiteral("Expires=1714600800"), QStringLiteral("Expires=1714687200")) +
            u'\n';
    }
    list.addMany(items);
    for (auto _ : state) {
        const AddressMatch match = matchNewAddresses(list, pasted);
        if (match.updates.size() != size_t(itemCount))
            state.SkipWithError("not every address matched");
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_MatchNewAddresses)->Unit(benchmark::kMillisecond)->MinTime(3);

// What hashing costs a sink that writes 256 KiB at a time, beside a plain copy of the same bytes.
void BM_StreamDigest(benchmark::State& state)
{
    // 256 MiB in slices of 256 KiB makes 1,024 writes per iteration.
    constexpr qsizetype slice = 256 * 1024;
    constexpr qint64 total = 256LL * 1024 * 1024;
    const QByteArray bytes(slice, 'x');
    QByteArray copy(slice, '\0');
    const int kind = int(state.range(0));
    for (auto _ : state) {
        // A negative kind stands for the plain copy and names no digest, so 0 is passed in its
        // place; that digest is built but never fed.
        StreamDigest digest(DigestKind(kind < 0 ? 0 : kind));
        // Offsets rise by one slice without gaps, and the last write ends exactly at the total
        // that result() is given.
        for (qint64 at = 0; at < total; at += slice) {
            if (kind < 0)
                std::memcpy(copy.data(), bytes.constData(), size_t(slice));
            else
                digest.write(at, bytes);
        }
        benchmark::DoNotOptimize(kind < 0 ? copy.constData() : digest.result(total)->bytes.constData());
    }
    state.SetBytesProcessed(state.iterations() * total);
    state.SetLabel(kind < 0 ? "memcpy" : digestName(DigestKind(kind)).toStdString());
}
// The -1 run gives the memcpy figure to hold the four digests against.
BENCHMARK(BM_StreamDigest)
    ->Arg(-1)
    ->Arg(int(DigestKind::Md5))
    ->Arg(int(DigestKind::Sha1))
    ->Arg(int(DigestKind::Sha256))
    ->Arg(int(DigestKind::Sha512))
    ->ArgName("kind")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
}  // namespace

BENCHMARK_MAIN();
