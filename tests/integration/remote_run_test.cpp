/*
 * Drives the remote control's RPC methods in process, without a socket of their own, while the
 * list's run really downloads from a local nginx. SetUp ties one list, one run and one database to
 * an RpcMethods object; each test then adds and steers items through JSON requests and checks the
 * answers, the files, the list and the server's log. Transfers progress only while an event loop
 * turns, so tests wait on a condition between steps. Notifications gather in one string list,
 * whose order shows which item started, paused or ended first.
 */
#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "RunRig.h"
#include "StoreFiles.h"
#include "TestHome.h"
#include "core/list/ItemTexts.h"
#include "core/remote/RpcMethods.h"
#include "core/store/ItemHeaders.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quorvex;
using namespace quorvex::remote;
using namespace quorvex::test;

namespace {
const QString secret = QStringLiteral("remote-run-secret");

// The remote control over a real run of a real list, fetching from a real nginx.
class RemoteRunTest : public ::testing::Test, protected RunRig<> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nginx.isRunning()) << nginx.errorLog().toStdString();
        openDatabase(db);
        RunOptions options;
        options.folder = save;
        options.limits.items = 2;
        run.setOptions(options);
        // The run's item options and RpcMethods share this one database, which is opened above
        // before either is built on it.
        run.setItemOptions(keptItemOptions(db));
        RemoteSetup setup;
        setup.secret = secret;
        setup.dir = save;
        // The same count as the run's own limit above, so both sides begin with two items at once;
        // tests that need another count change it by request.
        setup.itemsAtOnce = 2;
        methods = std::make_unique<RpcMethods>(list, run, db, setup);
        // Each notification is kept as "event gid": mid(6) cuts the leading "aria2.", so
        // "aria2.onDownloadStart" becomes "onDownloadStart", followed by the gid from the first
        // parameter.
        methods->setNotifier([this](const QByteArray& n) {
            const QJsonObject o = QJsonDocument::fromJson(n).object();
            told << o.value("method").toString().mid(6) + QLatin1Char(' ') +
                        o.value("params")[0].toObject().value("gid").toString();
        });
    }
    // Members of this class are destroyed before its base classes, and the notifier writes into
    // told, so the run has to be over before the fixture goes.
    void TearDown() override
    {
        run.stop();
        awaitEnd();
    }

    // The token goes in front of the method's own parameters; params is a copy, so the caller's
    // array stays as it was. An error answer fails the test without ending it and returns an
    // undefined value, which the helpers below turn into an empty string or 0.
    QJsonValue result(const QString& method, QJsonArray params = {})
    {
        params.prepend(QStringLiteral("token:") + secret);
        const QJsonObject request{{"json-rpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}};
        const QByteArray body = methods->answer(QJsonDocument(request).toJson()).body;
        const QJsonObject answer = QJsonDocument::fromJson(body).object();
        EXPECT_TRUE(answer.contains("result")) << method.toStdString() << ": " << body.toStdString();
        return answer.value("result");
    }
    QString add(const QString& url, const QJsonObject& options = {})
    {
        return result("aria2.addUri", {QJsonArray{url}, options}).toString();
    }
    QString statusOf(const QString& gid)
    {
        return result("aria2.tellStatus", {gid, QJsonArray{"status"}}).toObject().value("status").toString();
    }
    qint64 completedOf(const QString& gid)
    {
        // The length travels as a JSON string, so it is read as text first; toLongLong on missing
        // text gives 0.
        return result("aria2.tellStatus", {gid}).toObject().value("completedLength").toString().toLongLong();
    }
    void awaitEnd()
    {
        // Both conditions are needed: a run that is no longer active may still have transfers
        // winding down.
        Wait(nullptr).stopWhen([this] { return !run.status().active && run.status().running == 0; }).exec();
    }
    void awaitStatus(const QString& gid, const QString& status)
    {
        Wait(nullptr).stopWhen([&] { return statusOf(gid) == status; }).exec();
        // Asked once more because the wait may end for another reason. A failure here only leaves
        // this helper; the calling test goes on.
        ASSERT_EQ(statusOf(gid), status);
    }

    NginxServer nginx;
    store::Database db;
    std::unique_ptr<RpcMethods> methods;
    QStringList told;
};
}  // namespace

// The headers, folder and name a client gives an item go with it into its transfer: the guarded
// locations answer only with them, and the file lands where and as it was told.
TEST_F(RemoteRunTest, AnItemIsFetchedWithTheHeadersFolderAndNameItWasGiven)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("f.bin"), "guarded bytes"));
    // The path is joined without a separator, so save must already end in one.
    QDir().mkpath(save + QStringLiteral("sub"));
    const struct {
        const char* path;
        QJsonObject options;
        const char* status;
        QString file;  // where it is to land, below the save folder; empty: nowhere
    } cases[] = {
        {"/needs-cookie/f.bin",
         {{"header", QJsonArray{"Cookie: login=yes"}}, {"out", "饼干.bin"}},
         "complete",
         QStringLiteral("饼干.bin")},
        {"/needs-cookie/f.bin", {{"out", "no-cookie.bin"}}, "error", {}},
        {"/needs-referrer/f.bin",
         {{"referer", "http://pages.example/list.htm"}, {"out", "r.bin"}, {"dir", "sub"}},
         "complete",
         QStringLiteral("sub/r.bin")},
        {"/needs-agent/f.bin", {{"user-agent", "QuorvexTest/1.0"}, {"out", "a.bin"}}, "complete", QStringLiteral("a.bin")},
        {"/needs-agent/f.bin", {{"out", "no-agent.bin"}}, "error", {}},
    };
    // Gids are kept in the order of the cases, so one index finds both below.
    QStringList gids;
    for (const auto& c : cases)
        gids << add(nginx.url(QString::fromLatin1(c.path)), c.options);
    awaitEnd();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(statusOf(gids[i]), QString::fromLatin1(cases[i].status));
        // The refused items have no file to read; the folder listing at the end shows that neither
        // of their names appeared.
        if (!cases[i].file.isEmpty()) {
            EXPECT_EQ(readFile(save + cases[i].file), "guarded bytes");
        }
    }
    // The run's temporary file aside.
    EXPECT_EQ(filesIn(save).filter(QRegularExpression("^(?!Down_)")), (QStringList{QStringLiteral("a.bin"), QStringLiteral("sub"), QStringLiteral("饼干.bin")}));
}

// A paused item keeps its bytes and shows "已暂停"; continued, it asks for the rest only. The count
// and the limit change during the run, and the notifications come in order.
TEST_F(RemoteRunTest, PauseUnpauseAndTheLimitsDuringARun)
{
    // At 64 KiB a second these 400 KiB take over six seconds, which leaves time to pause the item
    // midway.
    const QByteArray body = patternBytes(400 * 1024);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), body));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("other.bin"), body));
    // Set before anything is added, so that the second item has to wait from the start.
    EXPECT_EQ(result("aria2.changeGlobalOption", {QJsonObject{{"max-overall-download-limit", "64K"},
                                                              {"max-concurrent-downloads", "1"}}}),
              "OK");
    const QString big = add(nginx.url(QStringLiteral("/big.bin")));
    const QString other = add(nginx.url(QStringLiteral("/other.bin")));
    awaitStatus(big, "active");
    // Without some bytes received before the pause, there would be nothing to continue from and no
    // 206 later.
    Wait(nullptr).stopWhen([&] { return completedOf(big) > 0; }).exec();
    EXPECT_EQ(statusOf(other), "waiting") << "one at a time";

    // Pausing gives up the only place, which lets the other item start.
    EXPECT_EQ(result("aria2.pause", {big}), big);
    awaitStatus(other, "active");
    EXPECT_EQ(statusOf(big), "paused");
    // Rows count from 1, so this is the first item added. Its text is waited for apart from the
    // status the RPC reports.
    Wait(nullptr).stopWhen([&] { return list.item(1).state() == itemtexts::statePaused; }).exec();
    EXPECT_EQ(list.item(1).state(), itemtexts::statePaused);
    EXPECT_FALSE(list.item(1).checked);

    // Zero lifts the speed limit. The second place lets the paused item start again beside the
    // other; with one place it would start only after the other's completion, and the order
    // checked below would differ.
    EXPECT_EQ(result("aria2.changeGlobalOption",
                     {QJsonObject{{"max-overall-download-limit", "0"}, {"max-concurrent-downloads", "2"}}}),
              "OK");
    EXPECT_EQ(result("aria2.unpause", {big}), big);
    awaitEnd();
    EXPECT_EQ(statusOf(big), "complete");
    EXPECT_EQ(statusOf(other), "complete");
    EXPECT_EQ(readFile(save + QStringLiteral("big.bin")), body);
    EXPECT_EQ(readFile(save + QStringLiteral("other.bin")), body);
    // The log has a line for each request: one before the pause and one after it.
    const QStringList asked = nginx.accessLog().split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("big.bin"));
    ASSERT_EQ(asked.size(), 2) << nginx.accessLog().toStdString();
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("206 "))) << "the rest only: " << asked[1].toStdString();
    EXPECT_EQ(told, (QStringList{"onDownloadStart " + big, "onDownloadPause " + big, "onDownloadStart " + other,
                                 "onDownloadStart " + big, "onDownloadComplete " + other, "onDownloadComplete " + big}))
        << told.join(", ").toStdString();
}

// An item removed on its way stops, leaves the list and its row; one moved to the front of the
// waiting queue starts next. Downloaded, the items leave their rows too: a next start fetches
// nothing again.
TEST_F(RemoteRunTest, RemoveAndChangePositionDuringARun)
{
    // The slow location sends about 16 KiB a second, so 40000 bytes last some two and a half
    // seconds, long enough to remove the item on its way.
    const QByteArray body = patternBytes(40000);
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        ASSERT_TRUE(nginx.addFile(QString::fromLatin1(name), body));
    EXPECT_EQ(result("aria2.changeGlobalOption", {QJsonObject{{"max-concurrent-downloads", "1"}}}), "OK");
    const QString a = add(nginx.url(QStringLiteral("/slow/a.bin")));
    const QString b = add(nginx.url(QStringLiteral("/b.bin")));
    const QString c = add(nginx.url(QStringLiteral("/c.bin")));
    awaitStatus(a, "active");
    // Position 0 is the front of the waiting items only: c passes b, while a keeps running.
    EXPECT_EQ(result("aria2.changePosition", {c, 0, "POS_SET"}), 0);
    // Read before the removal, after which row 1 belongs to another item.
    const QString keyOfA = list.item(1).key;
    EXPECT_EQ(result("aria2.remove", {a}), a);
    EXPECT_FALSE(store::readItemExtras(db, keyOfA)) << "the removed item's row is gone";
    awaitEnd();
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(statusOf(b), "complete");
    EXPECT_EQ(statusOf(c), "complete");
    // The first entry is c, since it ran before b; the removed a does not come ahead of it.
    // Comparing whole objects also shows that only the two requested keys are returned.
    EXPECT_EQ(result("aria2.tellStopped", {0, 10, QJsonArray{"gid", "status"}}).toArray().first().toObject(),
              (QJsonObject{{"gid", c}, {"status", "complete"}}));
    const auto rows = store::readItemExtras(db);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty()) << "a downloaded item needs its row no more";
    EXPECT_FALSE(QFileInfo::exists(save + QStringLiteral("a.bin")));
    // Only the starts are compared in order; the stop of a is looked for separately, wherever it
    // falls.
    const QStringList order = told.filter("onDownloadStart");
    EXPECT_EQ(order, (QStringList{"onDownloadStart " + a, "onDownloadStart " + c, "onDownloadStart " + b}));
    EXPECT_TRUE(told.contains("onDownloadStop " + a));
}
