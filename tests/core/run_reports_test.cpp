/*
 * Checks how the reports of download runs are stored and handed out, against a real test database.
 * A run and its items are written in one call, which gives back the run's number; that number is
 * then the key for reading its items and counting their causes. Further tests cover dropping old
 * runs, filtering, a database that has no report tables yet and a write that fails half way. The
 * last test turns a stored run into JSON and into the file a command is given.
 */
#include "QtPrint.h"
#include "ReportRows.h"
#include "StoreFiles.h"
#include "TestHome.h"
#include "core/list/ItemTexts.h"
#include "core/report/ReportJson.h"
#include "core/store/Database.h"
#include "core/store/RunReports.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorvex;
using store::ReportItem;
using store::ReportRun;

namespace {
// A fixed moment in UTC, so that no expected value depends on the clock or the time zone of the
// machine.
const QDateTime evening = QDateTime::fromString(QStringLiteral("2024-05-01T22:00:00Z"), Qt::ISODate);

// Items made here end at 22:01:00 UTC whatever run they are put in; a test that needs other fields
// sets them afterwards.
ReportItem item(const QString& name, const QString& state, Cause cause)
{
    return test::reportItem(name, state, cause, evening.addSecs(60));
}

// Starts the given minutes after the fixed evening and lasts an hour: run(1) goes from 22:01 to
// 23:01. The number and the item counts are left unset, since the store works them out.
ReportRun run(int minutes = 0)
{
    ReportRun r;
    r.started = evening.addSecs(60 * minutes);
    r.ended = r.started.addSecs(3600);
    return r;
}

std::vector<QString> names(const std::vector<ReportItem>& items)
{
    std::vector<QString> out;
    for (const ReportItem& i : items)
        out.push_back(i.linkName);
    return out;
}
}  // namespace

TEST(RunReportsTest, ARunReadsBackAsWrittenItsItemsNumberedInOrder)
{
    store::Database db;
    test::openDatabase(db);
    ReportItem placed = item(QStringLiteral("甲"), itemtexts::stateDownloaded, Cause::None);
    placed.ordinal = 7;  // the store numbers them
    placed.finalUrl = QStringLiteral("https://cdn2.example/甲.zip");
    placed.httpStatus = 200;
    // More than 32 bits can hold, so a narrower column or conversion on the way would show in the
    // comparison.
    placed.bytes = 5'000'000'000;
    placed.length = 5'000'000'000;
    placed.milliseconds = 61'234;
    placed.attempts = 2;
    placed.target = QStringLiteral("/save/甲.zip");
    placed.digest = QStringLiteral("sha-256=") + QString(64, u'a');
    ReportItem expired = item(QStringLiteral("乙"), itemtexts::stateFailed, Cause::Expired);
    expired.httpStatus = 403;
    expired.causeText = QStringLiteral("链接已过期：403 Forbidden");
    // The key no longer matches the item's address, so it has to be stored as it is and can't be
    // rebuilt from address and name when read.
    expired.key = QStringLiteral("https://old.example/乙.zip乙");  // given a new address since it was added

    ReportRun r = run();
    r.stoppedByUser = true;
    const auto number = store::writeRunReport(db, r, {placed, expired});
    ASSERT_TRUE(number) << db.lastError().text().toStdString();
    // The first run in an empty database is number 1, which the reads below rely on.
    EXPECT_EQ(*number, 1);

    const auto runs = store::readReportRuns(db);
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 1u);
    const ReportRun& read = runs->front();
    EXPECT_EQ(read.number, 1);
    EXPECT_EQ(read.started, r.started);
    EXPECT_EQ(read.ended, r.ended);
    EXPECT_TRUE(read.stoppedByUser);
    // The run was written without counts; these come from the states of its two items.
    EXPECT_EQ(read.items, 2);
    EXPECT_EQ(read.downloaded, 1);
    EXPECT_EQ(read.failed, 1);
    EXPECT_EQ(read.notDownloaded, 0);

    const auto items = store::readReportItems(db, 1);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    const ReportItem& first = (*items)[0];
    // The 7 given above was ignored: numbers follow the place in the vector, from 1.
    EXPECT_EQ(first.ordinal, 1);
    for (const auto& [got, want] : std::vector<std::pair<QString, QString>>{{first.key, placed.key},
                                                                            {first.linkName, placed.linkName},
                                                                            {first.url, placed.url},
                                                                            {first.finalUrl, placed.finalUrl},
                                                                            {first.state, placed.state},
                                                                            {first.target, placed.target},
                                                                            {first.digest, placed.digest}})
        EXPECT_EQ(got, want);
    EXPECT_EQ(first.cause, Cause::None);
    EXPECT_EQ(first.httpStatus, 200);
    EXPECT_EQ(first.bytes, 5'000'000'000);
    EXPECT_EQ(first.length, 5'000'000'000);
    EXPECT_EQ(first.milliseconds, 61'234);
    EXPECT_EQ(first.attempts, 2);
    EXPECT_EQ(first.ended, placed.ended);
    EXPECT_EQ((*items)[1].ordinal, 2);
    EXPECT_EQ((*items)[1].cause, Cause::Expired);
    EXPECT_EQ((*items)[1].causeText, expired.causeText);
    EXPECT_EQ((*items)[1].key, expired.key);
    // No length was set for this item, and -1 is how an unknown one reads back, apart from a true
    // length of 0.
    EXPECT_EQ((*items)[1].length, -1);
    // An unknown run reads as an empty list and not as a failure, so a caller can't tell it from a
    // run without items.
    EXPECT_TRUE(store::readReportItems(db, 2)->empty()) << "a run never written";
}

TEST(RunReportsTest, OnlyTheNewestRunsAreKeptAndTheirNumbersKeepRising)
{
    store::Database db;
    test::openDatabase(db);
    EXPECT_TRUE(store::dropOldReports(db, 3)) << "no report yet: nothing to drop";
    // Drops after each write, as a program would that keeps its last three runs. From the fourth
    // write on, one old run goes each time.
    for (int i = 0; i < 5; ++i) {
        const auto number =
            store::writeRunReport(db, run(i),
                                  {item(QStringLiteral("a%1").arg(i), itemtexts::stateDownloaded, Cause::None),
                                   item(QStringLiteral("b%1").arg(i), itemtexts::stateFailed, Cause::TimedOut)});
        ASSERT_TRUE(number);
        EXPECT_EQ(*number, i + 1);
        ASSERT_TRUE(store::dropOldReports(db, 3));
    }
    std::vector<qint64> kept;
    const auto runs = store::readReportRuns(db);
    for (const ReportRun& r : *runs)
        kept.push_back(r.number);
    // Dropping runs 1 and 2 doesn't free their numbers: the kept ones still carry the numbers they
    // were written with.
    EXPECT_EQ(kept, (std::vector<qint64>{5, 4, 3})) << "newest first";
    EXPECT_TRUE(store::readReportItems(db, 2)->empty());
    // Three runs of two items each.
    EXPECT_EQ(db.countRecords(store::tables::reportItems), 6) << "the rows of the dropped runs go with them";
    // Run 4 was written with i = 3, hence the names a3 and b3.
    EXPECT_EQ(names(*store::readReportItems(db, 4)), (std::vector<QString>{"a3", "b3"}));

    // A run without items is still a run: it gets the next number, 6, and no item rows.
    ASSERT_TRUE(store::writeRunReport(db, run(9), {}));
    // Asking to keep none still leaves one, so the report of the run just ended can be read.
    ASSERT_TRUE(store::dropOldReports(db, 0));
    EXPECT_EQ(store::readReportRuns(db)->size(), 1u) << "the newest run is always kept";
    EXPECT_EQ(store::readReportRuns(db)->front().number, 6);
}

TEST(RunReportsTest, FailedItemsAreThoseThatDidNotArriveAndCausesAreCounted)
{
    store::Database db;
    test::openDatabase(db);
    // The state alone doesn't decide what failed: "skipped" and "missing" are both in the state
    // for not downloaded, but just the second counts as failed, because of its cause. The two
    // expired items lie apart, so that a filter has to keep the stored order.
    const std::vector<ReportItem> items{
        item(QStringLiteral("placed"), itemtexts::stateDownloaded, Cause::None),
        item(QStringLiteral("expired"), itemtexts::stateFailed, Cause::Expired),
        item(QStringLiteral("skipped"), itemtexts::stateNotDownloaded, Cause::Skipped),
        item(QStringLiteral("missing"), itemtexts::stateNotDownloaded, Cause::NotFound),
        item(QStringLiteral("wrong"), itemtexts::stateFailed, Cause::Checksum),
        item(QStringLiteral("expired2"), itemtexts::stateFailed, Cause::Expired),
        item(QStringLiteral("stopped"), itemtexts::stateFailed, Cause::Stopped),
        item(QStringLiteral("placed2"), itemtexts::stateDownloaded, Cause::None),
    };
    ASSERT_TRUE(store::writeRunReport(db, run(), items));

    // Both parts of a filter have to hold together: failed items with cause None are none at all,
    // while Skipped is found as long as failedOnly is off. The default filter lets all eight
    // through.
    const struct {
        store::ReportFilter filter;
        std::vector<QString> names;
    } cases[] = {
        {{}, {"placed", "expired", "skipped", "missing", "wrong", "expired2", "stopped", "placed2"}},
        {{true, std::nullopt}, {"expired", "missing", "wrong", "expired2", "stopped"}},
        {{false, Cause::Expired}, {"expired", "expired2"}},
        {{true, Cause::None}, {}},
        {{false, Cause::Skipped}, {"skipped"}},
    };
    for (const auto& c : cases) {
        const auto read = store::readReportItems(db, 1, c.filter);
        ASSERT_TRUE(read);
        // An unset cause is printed as None, in the message alone; the filter itself treats the
        // two differently.
        EXPECT_EQ(names(*read), c.names) << c.filter.failedOnly << " " << int(c.filter.cause.value_or(Cause::None));
    }

    // Downloaded items are counted as well, under None, so the counts add up to the eight items of
    // the run.
    const auto counts = store::readCauseCounts(db, 1);
    ASSERT_TRUE(counts);
    std::vector<std::pair<Cause, int>> got;
    for (const store::CauseCount& c : *counts)
        got.emplace_back(c.cause, c.count);
    // NotFound comes before Expired although an expired item was written first.
    EXPECT_EQ(got, (std::vector<std::pair<Cause, int>>{{Cause::None, 2},
                                                       {Cause::NotFound, 1},
                                                       {Cause::Skipped, 1},
                                                       {Cause::Stopped, 1},
                                                       {Cause::Expired, 2},
                                                       {Cause::Checksum, 1}}))
        << "in the order of the causes";
    const ReportRun r = store::readReportRuns(db)->front();
    // These counts go by state, so "missing" is among the 2 not downloaded and the failed come to
    // 4, while failedOnly above gives 5.
    EXPECT_EQ(std::tuple(r.items, r.downloaded, r.failed, r.notDownloaded), std::tuple(8, 2, 4, 2));
}

// The report tables come with the first write, so the readers have to cope without them. Each
// gives back an empty result and not a failure, which the dereferences here need.
TEST(RunReportsTest, ADatabaseWithoutReportsReadsAsNoneAndIsLeftAsItWas)
{
    store::Database db;
    test::openDatabase(db);
    EXPECT_TRUE(store::readReportRuns(db)->empty());
    EXPECT_TRUE(store::readReportItems(db, 1)->empty());
    EXPECT_TRUE(store::readCauseCounts(db, 1)->empty());
    EXPECT_EQ(db.hasTable(store::tables::reportRuns), false) << "reading makes no table";
    // The database was set up all the same: its other table is there, so the missing one isn't due
    // to an unopened database.
    EXPECT_EQ(db.hasTable(store::tables::transition), true);
}

TEST(RunReportsTest, AWriteThatFailsPartWayLeavesNothingOfTheRun)
{
    store::Database db;
    test::openDatabase(db);
    // This write has to come first: it makes the table the trigger is put on, and leaves a run
    // that must outlast the failure.
    ASSERT_TRUE(
        store::writeRunReport(db, run(), {item(QStringLiteral("old"), itemtexts::stateDownloaded, Cause::None)}));
    // A trigger of another program's refuses the run's third row.
    test::execSql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"Quorvex_下载报告项\" WHEN NEW.\"序号\" = 3 "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    std::vector<ReportItem> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(item(QStringLiteral("n%1").arg(i), itemtexts::stateDownloaded, Cause::None));
    EXPECT_FALSE(store::writeRunReport(db, run(1), items));
    // The trigger's own words have to be readable still after the rollback, or the user would not
    // learn the reason.
    EXPECT_EQ(db.lastError().description, QStringLiteral("refused"));
    const auto runs = store::readReportRuns(db);
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 1u) << "no part of the new run";
    EXPECT_EQ(runs->front().number, 1);
    // One row, the item of the first run: the two that had gone in were taken back.
    EXPECT_EQ(db.countRecords(store::tables::reportItems), 1);
}

TEST(RunReportsTest, TheJsonOfARunAndItsFileForACommand)
{
    store::Database db;
    test::openDatabase(db);
    ReportItem placed = item(QStringLiteral("甲"), itemtexts::stateDownloaded, Cause::None);
    placed.bytes = 3;
    placed.milliseconds = 1500;
    placed.digest = QStringLiteral("md5=") + QString(32, u'0');
    placed.target = QStringLiteral("/save/甲.zip");
    ReportItem expired = item(QStringLiteral("乙"), itemtexts::stateFailed, Cause::Expired);
    expired.httpStatus = 403;
    ASSERT_TRUE(store::writeRunReport(db, run(), {placed, expired}));
    const ReportRun r = store::readReportRuns(db)->front();
    const auto items = store::readReportItems(db, r.number);
    // The items are handed over by pointer because they are optional; further down the same
    // function makes the JSON of a run alone.
    const QJsonObject json = reportJson(r, *store::readCauseCounts(db, r.number), &*items);

    EXPECT_EQ(json[QStringLiteral("run")].toInt(), 1);
    EXPECT_EQ(json[QStringLiteral("total")].toInt(), 2);
    EXPECT_EQ(json[QStringLiteral("failed")].toInt(), 1);
    // Compared as moments, not as text, so the offset may be that of the local time zone.
    EXPECT_EQ(QDateTime::fromString(json[QStringLiteral("started")].toString(), Qt::ISODate), r.started)
        << "with its offset: " << json[QStringLiteral("started")].toString().toStdString();
    const QJsonArray causes = json[QStringLiteral("causes")].toArray();
    ASSERT_EQ(causes.size(), 2);
    // Entry 0 is cause None, for the item that arrived. The cause is a fixed word for programs to
    // compare, the label the text for people.
    EXPECT_EQ(causes[1].toObject()[QStringLiteral("cause")].toString(), QStringLiteral("expired"));
    EXPECT_EQ(causes[1].toObject()[QStringLiteral("label")].toString(), QStringLiteral("链接已过期"));
    const QJsonArray rows = json[QStringLiteral("items")].toArray();
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(first[QStringLiteral("digest")].toString(), placed.digest);
    // Stored as 1500 milliseconds and given out in seconds.
    EXPECT_EQ(first[QStringLiteral("seconds")].toDouble(), 1.5);
    // Values that aren't known become null, so a reader of the JSON doesn't take a 0 or -1 for a
    // real status or length.
    EXPECT_TRUE(first[QStringLiteral("httpStatus")].isNull());
    EXPECT_TRUE(first[QStringLiteral("length")].isNull()) << "unknown";
    const QJsonObject second = rows[1].toObject();
    EXPECT_EQ(second[QStringLiteral("httpStatus")].toInt(), 403);
    EXPECT_TRUE(second[QStringLiteral("digest")].isNull());
    EXPECT_TRUE(second[QStringLiteral("target")].isNull());
    EXPECT_FALSE(reportJson(r).contains(QStringLiteral("items"))) << "a run alone, as a list of runs shows it";

    const ReportFile file = writeReportFile(json);
    ASSERT_FALSE(file.failure) << file.failure->text().toStdString();
    EXPECT_TRUE(file.path.startsWith(test::runtimeDir()));
    QFile written(file.path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Parsed before comparing, so the layout of the file is free to change.
    EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).object(), json);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file.path).constData(), &st), 0);
    // The mask takes off the file type bits and leaves the permissions: read and write for the
    // owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "addresses may carry signatures";

    const ReportFile next = writeReportFile(reportJson(r));
    // The path is the same for each run, so files don't pile up, but a command has to read its
    // file before the next one is written.
    EXPECT_EQ(next.path, file.path) << "the next run's replaces it";
}
