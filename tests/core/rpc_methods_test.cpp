/*
 * Drives RpcMethods with request bodies as a client would send them, and checks both the answers
 * and what they leave behind in the list, the database rows, the scripted run and the
 * notifications. The fixture builds one RpcMethods over a fresh list, run and database; call wraps
 * a method into a body, send hands it over and keeps the raw answer, and result and error unpack
 * it. Items are named three ways: by position from 1 in the list, by gid towards the client, by
 * key towards the run and the rows. A test that edits the setup builds RpcMethods anew over the
 * same list, run and database.
 */
#include "QtPrint.h"
#include "ScriptedRun.h"
#include "StoreFiles.h"
#include "TestHome.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/remote/RpcMethods.h"
#include "core/store/Database.h"
#include "core/store/ItemHeaders.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cerrno>

using namespace quorvex;
using namespace quorvex::remote;

namespace {
// The raw JSON bodies in the envelope test spell this value out, so a change here has to be made
// there too.
const QString secret = QStringLiteral("s3cret-of-the-test");

// The list, run and database are declared before methods, so they are destroyed after the object
// that was built on them.
class RpcMethodsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opened before RpcMethods is built on it. The same helper opens a second Database or the
        // same stored rows in a later test.
        test::openDatabase(db);
        setup.secret = secret;
        // The slash at the end belongs to the setting: the dir in answers and rows is expected to
        // end in one as well.
        setup.dir = test::downloadDir() + QLatin1Char('/');
        // The one folder outside the save folder that an absolute dir may name. The dir cases and
        // the global dir option both lean on it.
        setup.folders = {test::homeDir() + QStringLiteral("/其他/")};
        setup.itemsAtOnce = 3;
        methods = std::make_unique<RpcMethods>(list, run, db, setup);
        // Set on this instance alone: a test that replaces methods gets an object without a
        // notifier, and told stays as it was.
        methods->setNotifier([this](const QByteArray& n) {
            const QJsonObject o = QJsonDocument::fromJson(n).object();
            // Drops the six characters of "aria2." and adds the gid of the first param, so a
            // notification reads "onDownloadStart <gid>" and a whole sequence can be compared as
            // one list.
            told << o.value("method").toString().mid(6) + QLatin1Char(' ') +
                        o.value("params")[0].toObject().value("gid").toString();
        });
    }

    // A call as aria2.js sends it: "json-rpc", the token first.
    QJsonObject call(const QString& method, QJsonArray params = {}, bool withToken = true)
    {
        // Without it a test can send no token or a wrong one of its own. params is a copy, so the
        // caller's array stays as it was.
        if (withToken)
            params.prepend(QStringLiteral("token:") + secret);
        // The id is a number on purpose of no weight here; what comes back for it is checked in
        // the envelope test.
        const QJsonObject request{{"json-rpc", "2.0"}, {"id", 7}, {"method", method}, {"params", params}};
        return send(QJsonDocument(request).toJson());
    }
    // Keeps the whole answer in last, so that a test can look at the HTTP status or print the body
    // after the call. An answer that is an array comes out as an empty object here, which is why
    // the batch test calls answer itself.
    QJsonObject send(const QByteArray& body)
    {
        last = methods->answer(body);
        return QJsonDocument::fromJson(last.body).object();
    }
    // For calls that must succeed. A missing result fails the test with the raw body but does not
    // end it; the caller then gets an undefined value, which turns into empty text or an empty
    // array.
    QJsonValue result(const QString& method, QJsonArray params = {})
    {
        const QJsonObject answer = call(method, params);
        EXPECT_TRUE(answer.contains("result")) << method.toStdString() << ": " << last.body.toStdString();
        return answer.value("result");
    }
    // For calls that must be refused: returns the message alone, empty if there was no error.
    // Tests mostly look for a part of it with contains, so the wording around that part may
    // change.
    QString error(const QString& method, QJsonArray params = {}, bool withToken = true)
    {
        const QJsonObject answer = call(method, params, withToken);
        EXPECT_TRUE(answer.contains("error")) << method.toStdString() << ": " << last.body.toStdString();
        return answer.value("error").toObject().value("message").toString();
    }
    // Adds one link, which has to be accepted, and returns its gid. The link goes in an array, as
    // addUri refuses a bare string.
    QString add(const QString& url, const QJsonObject& options = {})
    {
        return result("aria2.addUri", {QJsonArray{url}, options}).toString();
    }
    QString statusOfGid(const QString& gid)
    {
        return result("aria2.tellStatus", {gid}).toObject().value("status").toString();
    }
    // Keeps the order of the answer, so comparing the lists checks the order of the items too. An
    // answer that is no array gives an empty list.
    QStringList gidsOf(const QJsonValue& tell)
    {
        QStringList gids;
        for (const QJsonValue& v : tell.toArray())
            gids << v.toObject().value("gid").toString();
        return gids;
    }

    DownloadList list;
    // Stands in for the real run: tests move items through steps with enter and read back what was
    // asked of it in restarted, stopped, itemsAtOnce, speedLimit and folder.
    test::ScriptedRun run;
    store::Database db;
    // Handed over when RpcMethods is built; the tests that change it afterwards build a new one.
    RemoteSetup setup;
    // A pointer, so that a test can replace it with one of another setup, or drop it as the end of
    // a program would.
    std::unique_ptr<RpcMethods> methods;
    // The answer to the latest call made through send, and so through call, result, error and add;
    // answers fetched from methods directly do not land here.
    RpcMethods::Answer last;
    // Notifications in the order they came.
    QStringList told;
};
}  // namespace

TEST_F(RpcMethodsTest, EveryCallButTheListsNeedsTheSecret)
{
    // The three refusals cover no token at all, a wrong one, and the right one with a character
    // added, which a comparison by prefix would let through.
    EXPECT_EQ(error("aria2.getVersion", {}, false), "Unauthorized");
    EXPECT_EQ(last.status, 400);
    EXPECT_EQ(error("aria2.getVersion", {"token:wrong"}, false), "Unauthorized");
    EXPECT_EQ(error("aria2.getVersion", {"token:" + secret + "x"}, false), "Unauthorized");
    EXPECT_EQ(error("aria2.addUri", {QJsonArray{"http://a.example/f.zip"}}, false), "Unauthorized");
    // The refused addUri above was well formed apart from its token, so the empty list shows that
    // the token is checked before anything is added.
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(call("aria2.getVersion").contains("result"));
    EXPECT_EQ(last.status, 200);
    // aria2.js sends the token to these too; they answer with or without it.
    EXPECT_TRUE(call("system.listMethods", {}, false).contains("result"));
    // Here the token is sent along, while listMethods above goes without: both ways have to work.
    EXPECT_TRUE(call("system.listNotifications").contains("result"));

    // No secret set: nothing matches, not even an empty token.
    methods->setSecret(QString());
    // "token:" carries an empty secret, which would equal the empty setting if the two were simply
    // compared.
    EXPECT_EQ(error("aria2.getVersion", {"token:"}, false), "Unauthorized");

    EXPECT_TRUE(sameSecret("abc", "abc"));
    // A differing last character, a prefix, a longer text that starts the same, and nothing at
    // all.
    for (const char* other : {"abd", "ab", "abcd", ""})
        EXPECT_FALSE(sameSecret(QString::fromLatin1(other), "abc")) << other;
    // Equal texts, yet no match: this is the rule that keeps an unset secret from being matched by
    // an empty token.
    EXPECT_FALSE(sameSecret("", ""));
}

TEST_F(RpcMethodsTest, TheEnvelopeIsReadAsAria2ReadsIt)
{
    // Each row is one raw body, so members can be missing or of the wrong type, which call could
    // not produce. A body that is no JSON gives status 500, the other refusals 400. Codes below
    // zero are for a broken envelope; a fault found by the method lookup or the method itself
    // gives 1.
    const struct {
        const char* body;
        int status;
        int code;  // 0: a result
        // Compared as a beginning only, so the real message may go on after it. Not looked at
        // where a result is expected.
        const char* message;
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"aria2.getVersion","params":["token:s3cret-of-the-test"]})", 200, 0, ""},
        {R"({"json-rpc":"2.0","id":"x","method":"aria2.getVersion","params":["token:s3cret-of-the-test"]})", 200, 0,
         ""},
        {R"({"id":1,"method":"aria2.getVersion","params":["token:s3cret-of-the-test"]})", 200, 0, ""},
        {"garbage", 500, -32700, "Parse error."},
        {R"({"jsonrpc":"2.0","id":1,"params":[]})", 400, -32600, "Invalid Request."},
        {R"({"jsonrpc":"2.0","method":"aria2.getVersion","params":[]})", 400, -32600, "Invalid Request."},
        {R"({"jsonrpc":"2.0","id":1,"method":"aria2.getVersion","params":"token:x"})", 400, -32602, "Invalid params."},
        {R"({"jsonrpc":"2.0","id":1,"method":"aria2.nothing","params":[]})", 400, 1, "No such method: aria2.nothing"},
        {R"({"jsonrpc":"2.0","id":1,"method":"aria2.addTorrent","params":["token:s3cret-of-the-test","aGk="]})", 400, 1,
         "本程序不提供这个方法"},
        {R"({"jsonrpc":"2.0","id":1,"method":"aria2.tellStatus","params":["token:s3cret-of-the-test","zz"]})", 400, 1,
         "Invalid GID zz"},
        {R"({"jsonrpc":"2.0","id":1,"method":"aria2.tellStatus","params":["token:s3cret-of-the-test"]})", 400, 1,
         "The parameter at 0 is required but missing."},
        {R"({"jsonrpc":"2.0","id":1,"method":"aria2.addUri","params":["token:s3cret-of-the-test","http://a/"]})", 400,
         1, "The parameter at 0 has wrong type."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const QJsonObject answer = send(c.body);
        EXPECT_EQ(last.status, c.status);
        EXPECT_EQ(answer.value("jsonrpc").toString(), "2.0");
        // A result has to bring back the id with its type: the number 1 stays a number and "x"
        // stays text.
        if (c.code == 0) {
            EXPECT_TRUE(answer.value("result").isObject());
            EXPECT_EQ(answer.value("id"), QJsonDocument::fromJson(c.body).object().value("id"));
        } else {
            EXPECT_EQ(answer.value("error").toObject().value("code").toInt(), c.code);
            EXPECT_TRUE(
                answer.value("error").toObject().value("message").toString().startsWith(QString::fromUtf8(c.message)))
                << answer.value("error").toObject().value("message").toString().toStdString();
        }
    }

    // A batch answers each request in place, a bad one with its error.
    const QJsonArray batch =
        QJsonDocument::fromJson(
            methods
                ->answer(
                    R"([{"jsonrpc":"2.0","id":1,"method":"aria2.getSessionInfo","params":["token:s3cret-of-the-test"]},
                            5, {"jsonrpc":"2.0","id":2,"method":"aria2.getVersion"}])")
                .body)
            .array();
    // Stops the test here if entries are missing, as the lines below index into the array.
    ASSERT_EQ(batch.size(), 3);
    EXPECT_TRUE(batch[0].toObject().value("result").toObject().value("sessionId").toString().size() == 40);
    // The bare 5 is no request object. It still takes its place in the answer, so the third answer
    // stays the third.
    EXPECT_EQ(batch[1].toObject().value("error").toObject().value("code").toInt(), -32600);
    // This entry has no params at all, which counts as no token and not as invalid params.
    EXPECT_EQ(batch[2].toObject().value("error").toObject().value("message").toString(), "Unauthorized");

    // The GET form, with its params in base64 ('+' left raw, as browsers leave it).
    const QByteArray params = QByteArray(R"(["token:s3cret-of-the-test"])").toBase64();
    // The id in a query is plain text and comes back as a string, without quotes around it in the
    // request.
    RpcMethods::Answer got = methods->answerQuery("method=aria2.getVersion&id=foo&params=" + params);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(got.body).object().value("id").toString(), "foo");
    // The same query as above, with a good token, and refused for its callback alone.
    got = methods->answerQuery("method=aria2.getVersion&id=foo&params=" + params + "&jsoncallback=cb");
    EXPECT_EQ(got.status, 400) << "a script tag of any page could read a JSONP answer";
    EXPECT_FALSE(got.body.startsWith("cb("));
    // Without a method the query gives the same code as a JSON body without one.
    got = methods->answerQuery("id=foo");
    EXPECT_EQ(QJsonDocument::fromJson(got.body).object().value("error").toObject().value("code").toInt(), -32600);
}

TEST_F(RpcMethodsTest, AMulticallAnswersEachEntryInPlaceAndIsBounded)
{
    // The entries carry it themselves, since a multicall's own params hold nothing but the array
    // of entries.
    const QString token = "token:" + secret;
    const QJsonArray entries{
        QJsonObject{{"methodName", "aria2.addUri"},
                    {"params", QJsonArray{token, QJsonArray{"http://a.example/1.zip"}}}},
        QJsonObject{{"methodName", "aria2.getVersion"}, {"params", QJsonArray{"token:wrong"}}},
        QJsonObject{{"methodName", "system.multicall"}, {"params", QJsonArray{QJsonArray{}}}},
        QJsonObject{{"params", QJsonArray{}}},
        5,
        QJsonObject{{"methodName", "aria2.addUri"},
                    {"params",
                     QJsonArray{token, QJsonArray{"http://a.example/2.zip"}, QJsonObject{{"header", "X: a\r\nB: c"}}}}},
        QJsonObject{{"methodName", "aria2.addUri"},
                    {"params", QJsonArray{token, QJsonArray{"http://a.example/3.zip"}}}},
    };
    // aria2.js sends a multicall without a token of its own: each entry brings its own.
    const QJsonArray results = call("system.multicall", {entries}, false).value("result").toArray();
    // One result for each entry, refused ones included; the indexes below rely on it.
    ASSERT_EQ(results.size(), entries.size());
    // A success is wrapped in an array of one, while a refusal is a bare object with code and
    // message. That is how a client tells them apart, and why the gid is read at [0].
    EXPECT_EQ(results[0].toArray()[0].toString().size(), 16);
    const QStringList messages{"Unauthorized", "Recursive system.multicall forbidden.", "Missing methodName.",
                               "system.multicall expected struct."};
    // Entries 1 to 4 are the refused ones in the middle, so entry i belongs to message i - 1.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(results[i].toObject().value("code").toInt(), 1);
        EXPECT_EQ(results[i].toObject().value("message").toString(), messages[i - 1]);
    }
    EXPECT_TRUE(results[5].toObject().value("message").toString().contains("CR")) << "CR LF in a header";
    EXPECT_EQ(results[6].toArray()[0].toString().size(), 16);
    // Seven entries, three of them a good addUri by token: the first and the last add an item, the
    // one with the broken header does not.
    EXPECT_EQ(list.count(), 2) << "the refused entry added nothing";

    QJsonArray tooMany;
    // The <= makes one entry more than maxCalls, the smallest number that has to be refused.
    for (int i = 0; i <= maxCalls; ++i)
        tooMany.append(QJsonObject{{"methodName", "aria2.getVersion"}, {"params", QJsonArray{token}}});
    // The whole call fails with one error that names the limit, unlike a bad entry, which fails
    // alone in its place.
    EXPECT_TRUE(error("system.multicall", {tooMany}, false).contains("10000"));
}

TEST_F(RpcMethodsTest, AnAddedLinkIsAnItemOfTheListWithItsRowAndItJoinsTheRun)
{
    // Uses most kinds of option at once: some end up in the item, some in its row, and one that is
    // not known must be ignored and not refuse the link.
    const QString gid =
        add("http://pan.example/d/文件.zip?sign=1", {{"out", "报告.pdf"},
                                                     {"header", QJsonArray{"Cookie: sid=42", "X-Extra: 1"}},
                                                     {"referer", "http://pan.example/share"},
                                                     {"user-agent", "Helper/1.0"},
                                                     {"split", "4"},
                                                     {"max-download-limit", "500K"},
                                                     {"dir", "子文件夹"},
                                                     {"unknown-to-us", "passed over"}});
    ASSERT_EQ(gid.size(), 16);
    ASSERT_EQ(list.count(), 1);
    const DownloadItem& item = list.item(1);
    EXPECT_EQ(item.linkName, "报告") << "named after out, without the extension the run adds";
    EXPECT_EQ(item.fileType(), "pdf");
    EXPECT_TRUE(item.checked);
    // Asked for by the item's key, not by its gid.
    EXPECT_EQ(run.restarted, QStringList{item.key}) << "no run was going: one is started for it";

    // The row is in the database before the answer.
    store::Database other;
    // Read through a Database of its own, so the row has to be stored already and not merely be
    // known to the one the methods use.
    test::openDatabase(other);
    const auto row = store::readItemExtras(other, item.key);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->gid, gid);
    EXPECT_EQ(row->headers, (QStringList{"Cookie: sid=42", "X-Extra: 1"}));
    EXPECT_EQ(row->referrer, "http://pan.example/share");
    EXPECT_EQ(row->userAgent, "Helper/1.0");
    EXPECT_EQ(row->out, "报告.pdf");
    // The relative dir is stored resolved against the save folder, with the slash at the end.
    EXPECT_EQ(row->dir, test::downloadDir() + "/子文件夹/");

    const QJsonObject status = result("aria2.tellStatus", {gid}).toObject();
    EXPECT_EQ(status.value("status").toString(), "waiting");
    EXPECT_EQ(status.value("dir").toString(), test::downloadDir() + "/子文件夹/");
    EXPECT_EQ(status.value("files")[0].toObject().value("path").toString(), test::downloadDir() + "/子文件夹/报告.pdf");
    const QJsonObject options = result("aria2.getOption", {gid}).toObject();
    // Several headers come back as one text, in the order given, each closed by a line feed.
    EXPECT_EQ(options.value("header").toString(), "Cookie: sid=42\nX-Extra: 1\n");
    EXPECT_EQ(options.value("split").toString(), "4");
    // 500K is counted in units of 1024: 500 * 1024 = 512000 bytes.
    EXPECT_EQ(options.value("max-download-limit").toString(), "512000");
    // Not sent by the client: it follows the split of 4.
    EXPECT_EQ(options.value("max-connection-per-server").toString(), "4");

    // Paused: unchecked, not started; the same link and name again is refused.
    const QString paused = add("http://pan.example/2.zip", {{"pause", "true"}});
    EXPECT_FALSE(list.item(2).checked);
    // Still the one start of the first link; a paused link asks for none.
    EXPECT_EQ(run.restarted.size(), 1);
    EXPECT_EQ(statusOfGid(paused), "paused");
    EXPECT_TRUE(error("aria2.addUri", {QJsonArray{"http://pan.example/2.zip"}}).contains("已有"));

    // With pushed items only listed, a new one waits for the start button while no run goes.
    setup.onlyList = true;
    // The list, run and rows stay, so positions and the count of restarts go on from above.
    methods = std::make_unique<RpcMethods>(list, run, db, setup);
    run.setActive(false);
    add("http://pan.example/3.zip");
    // The link is in the list, but the run was not asked to start: onlyList is set and no run is
    // going.
    EXPECT_EQ(run.restarted.size(), 1);
    run.setActive(true);
    add("http://pan.example/4.zip");
    EXPECT_EQ(run.restarted.size(), 2) << "a run that is going takes it";
}

TEST_F(RpcMethodsTest, WhatAClientMayNotSetIsRefusedAndAddsNothing)
{
    // The folder that the absolute dir case names has to be there; it lies below the one folder
    // chosen in the setup.
    QDir().mkpath(test::homeDir() + "/其他/深");
    // The web addresses differ from row to row, so a link is not refused as one already in the
    // list. The dir cases go by folders and not by text: "/其他2" begins with the chosen "/其他" but
    // is its neighbour, and "a/../../b" goes one level down and two up, so it ends beside the save
    // folder.
    const struct {
        const char* what;
        QJsonArray uris;
        QJsonObject options;
        bool taken;
    } cases[] = {
        {"a relative dir below the save folder", {"http://a/1"}, {{"dir", "a/b"}}, true},
        {"an absolute dir the user chose", {"http://a/2"}, {{"dir", test::homeDir() + "/其他/深"}}, true},
        {"the save folder itself", {"http://a/3"}, {{"dir", test::downloadDir()}}, true},
        {"a dir out of the save folder", {"http://a/4"}, {{"dir", "../.."}}, false},
        {"a dir that climbs out on its way", {"http://a/5"}, {{"dir", "a/../../b"}}, false},
        {"an absolute dir never chosen", {"http://a/6"}, {{"dir", "/etc"}}, false},
        {"an absolute dir climbing out of a chosen one",
         {"http://a/7"},
         {{"dir", test::homeDir() + "/其他/../.."}},
         false},
        {"a chosen folder's neighbour by prefix", {"http://a/8"}, {{"dir", test::homeDir() + "/其他2"}}, false},
        {"a hidden folder below", {"http://a/9"}, {{"dir", ".config/autostart"}}, false},
        {"out with a folder", {"http://a/10"}, {{"out", "../x.desktop"}}, false},
        {"out with a slash", {"http://a/11"}, {{"out", "a/b"}}, false},
        {"out of a dot", {"http://a/12"}, {{"out", ".."}}, false},
        {"CR LF in a header", {"http://a/13"}, {{"header", QJsonArray{"Cookie: a\r\nHost: b"}}}, false},
        {"LF in the referer", {"http://a/14"}, {{"referer", "http://r/\nX: 1"}}, false},
        {"CR in the user agent", {"http://a/15"}, {{"user-agent", "UA\rX"}}, false},
        {"a header without a name", {"http://a/16"}, {{"header", ": v"}}, false},
        {"a split past 16", {"http://a/17"}, {{"split", "17"}}, false},
        {"a rate that is no rate", {"http://a/18"}, {{"max-download-limit", "fast"}}, false},
        {"pause that is no flag", {"http://a/19"}, {{"pause", "maybe"}}, false},
        {"a magnet link", {"magnet:?xt=urn:btih:0"}, {}, false},
        {"a file address", {"file:///etc/passwd"}, {}, false},
        {"a javascript address", {"javascript:alert(1)"}, {}, false},
        {"no address", {}, {}, false},
        {"an address that is no text", {5}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = list.count();
        const QJsonObject answer = call("aria2.addUri", {c.uris, c.options});
        EXPECT_EQ(answer.contains("result"), c.taken) << last.body.toStdString();
        // A taken link adds exactly one item, a refused one none: int(true) is 1 and int(false) is
        // 0.
        EXPECT_EQ(list.count(), before + int(c.taken));
        // List and rows have to agree after each case, so a refused link may not leave a row
        // behind either.
        EXPECT_EQ(store::readItemExtras(db)->size(), size_t(list.count()));
    }
}

// A link wrapped by a Chinese download client comes in as the address it wraps, or is refused with why.
TEST_F(RpcMethodsTest, AWrappedLinkIsAddedAsItsAddressOrRefusedWithItsReason)
{
    // The address sits between AA and ZZ before it is put into base64, and both marks have to be
    // gone from the link that is added.
    const QString wrapped = "thunder://" + QByteArray("AAhttp://dl.example/电影.mkvZZ").toBase64();
    add(wrapped);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(1).url(), QStringLiteral("http://dl.example/电影.mkv"));
    // The row keeps the unwrapped address as well, so a restored item does not need to be
    // unwrapped again.
    EXPECT_EQ(store::readItemExtras(db)->at(0).url, list.item(1).url());

    // The wrapped address goes through the same check as a plain one: wrapping does not make a
    // javascript address acceptable. The message names the wrapper the client sent.
    EXPECT_TRUE(error("aria2.addUri", {QJsonArray{QString("qqdl://" + QByteArray("javascript:alert(1)").toBase64())}})
                    .contains("qqdl"))
        << last.body.toStdString();
    EXPECT_TRUE(error("aria2.addUri", {QJsonArray{"ed2k://|file|a.zip|1|0|/"}}).contains("不支持的链接类型"));
    EXPECT_EQ(list.count(), 1);
}

TEST_F(RpcMethodsTest, StatusFollowsTheRunAndTheList)
{
    // Each row sets the item's own state and, if it has a step, the run's. The step decides first:
    // a transferring item is Active though unchecked. The check mark settles it where the item is
    // stopped, or is in no run and has no state text.
    const struct {
        const char* what;
        std::optional<Step> step;
        Reason reason;
        bool checked;
        const char* state;
        DownloadStatus status;
    } cases[] = {
        {"checked, not in a run", std::nullopt, Reason::None, true, "", DownloadStatus::Waiting},
        {"unchecked, not in a run", std::nullopt, Reason::None, false, "", DownloadStatus::Paused},
        {"downloaded before", std::nullopt, Reason::None, false, "已经下载", DownloadStatus::Complete},
        {"failed before", std::nullopt, Reason::None, false, "无法下载", DownloadStatus::Error},
        {"found missing before", std::nullopt, Reason::None, false, "没有下载", DownloadStatus::Error},
        {"waiting in the run", Step::Waiting, Reason::None, true, "", DownloadStatus::Waiting},
        {"probing", Step::Probing, Reason::None, true, "", DownloadStatus::Active},
        {"transferring, unchecked meanwhile", Step::Transferring, Reason::None, false, "", DownloadStatus::Active},
        {"waiting to retry", Step::WaitingToRetry, Reason::None, true, "", DownloadStatus::Active},
        {"placing", Step::Placing, Reason::None, true, "", DownloadStatus::Active},
        {"done", Step::Done, Reason::None, false, "已经下载", DownloadStatus::Complete},
        {"failed", Step::Failed, Reason::NotFound, false, "无法下载", DownloadStatus::Error},
        {"stopped and unchecked", Step::Stopped, Reason::Stopped, false, "", DownloadStatus::Paused},
        {"stopped, still checked", Step::Stopped, Reason::Stopped, true, "", DownloadStatus::Waiting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadItem item;
        item.key = "k";
        item.checked = c.checked;
        // subItems begins at the second column, so a column's text is found at its number less
        // one.
        item.subItems[StateColumn - 1] = QString::fromUtf8(c.state);
        ItemStatus inRun;
        inRun.key = "k";
        if (c.step) {
            inRun.step = *c.step;
            // Only these three steps end an item, so only they get a result; the rest leave it
            // empty, as for an item still under way.
            if (*c.step == Step::Done || *c.step == Step::Failed || *c.step == Step::Stopped)
            {
                inRun.result = ItemResult{};
                inRun.result->reason = c.reason;
            }
        }
        // A null pointer stands for an item the run does not know.
        EXPECT_EQ(statusOf(item, c.step ? &inRun : nullptr), c.status);
    }

    // Reason::Disk gives two codes, told apart by the system's error number: 9 for a full disk
    // (ENOSPC), and the general 1 for EACCES.
    const struct {
        Reason reason;
        int code;
        int errorNumber;
    } codes[] = {
        {Reason::NotFound, 3, 0},  {Reason::TimedOut, 2, 0}, {Reason::Skipped, 13, 0},    {Reason::Disk, 9, ENOSPC},
        {Reason::Disk, 1, EACCES}, {Reason::Refused, 1, 0},  {Reason::ServerError, 1, 0}, {Reason::None, 0, 0},
    };
    for (const auto& c : codes) {
        ItemResult result;
        result.reason = c.reason;
        result.code = c.errorNumber;
        EXPECT_EQ(errorCodeOf(result), c.code) << int(c.reason);
    }
}

TEST_F(RpcMethodsTest, TellStatusSendsEveryNumberAsDecimalText)
{
    const QString gid = add("http://a.example/big.iso");
    const QString key = list.item(1).key;
    // 3 * 1048576 + 5 = 3145733 bytes of 10485760, so the length checks would notice any rounding
    // to whole pieces.
    run.enter(key, Step::Transferring, Reason::None, 3 * 1024 * 1024 + 5, 10 * 1024 * 1024);
    QJsonObject status = result("aria2.tellStatus", {gid}).toObject();
    EXPECT_EQ(status.value("status").toString(), "active");
    EXPECT_EQ(status.value("completedLength").toString(), "3145733");
    EXPECT_EQ(status.value("totalLength").toString(), "10485760");
    EXPECT_EQ(status.value("downloadSpeed").toString(), "1000");
    EXPECT_EQ(status.value("connections").toString(), "1");
    EXPECT_EQ(status.value("numPieces").toString(), "10");
    // One bit for each piece, the highest first: 1110 0000 00, filled up with zeros to two bytes,
    // is e000. The 5 bytes past the third piece do not set a fourth bit.
    EXPECT_EQ(status.value("bitfield").toString(), "e000") << "three whole pieces of ten";
    for (auto it = status.begin(); it != status.end(); ++it) {
        // files is an array of objects, so it is the one member passed over here.
        if (it.key() != "files") {
            EXPECT_TRUE(it.value().isString()) << it.key().toStdString();
        }
    }
    // Asking for chosen keys gives those alone, and one that does not exist is left out without an
    // error. keys() is sorted, so the order says nothing about the answer's.
    EXPECT_EQ(QStringList(result("aria2.tellStatus", {gid, QJsonArray{"gid", "status", "nothing"}}).toObject().keys()),
              (QStringList{"gid", "status"}));

    run.enter(key, Step::Failed, Reason::NotFound);
    status = result("aria2.tellStatus", {gid}).toObject();
    EXPECT_EQ(status.value("status").toString(), "error");
    // The code for Reason::NotFound in the table of the test before.
    EXPECT_EQ(status.value("errorCode").toString(), "3");
    EXPECT_EQ(status.value("errorMessage").toString(), "服务器上没有这个文件");

    // A gid may be shortened where it names one item alone.
    EXPECT_EQ(result("aria2.tellStatus", {gid.left(6)}).toObject().value("gid").toString(), gid);
    // A gid of full length that names no item gives another error than one that is malformed, such
    // as "zz" in the envelope test.
    EXPECT_TRUE(error("aria2.tellStatus", {"0123456789abcdef"}).contains("is not found"));
}

TEST_F(RpcMethodsTest, PauseUnpauseRemoveAndNotificationsInOrder)
{
    run.setActive(true);
    const QString a = add("http://a.example/a.zip");
    const QString b = add("http://a.example/b.zip");
    // Taken now, as removing an item later shifts the positions but not the keys.
    const QString keyA = list.item(1).key, keyB = list.item(2).key;
    run.enter(keyA, Step::Transferring, Reason::None, 10, 100);
    run.enter(keyA, Step::Transferring, Reason::None, 20, 100);  // progress tells nothing new

    EXPECT_EQ(result("aria2.pause", {a}).toString(), a);
    EXPECT_EQ(run.stopped, QStringList{keyA}) << "its bytes are kept as a stopped item's";
    EXPECT_FALSE(list.item(1).checked);
    EXPECT_EQ(statusOfGid(a), "paused");
    // The pause is written to the row too, so that it holds at the next start.
    EXPECT_TRUE(store::readItemExtras(db, keyA)->paused);
    // Already paused: a second pause is an error and not a silent success.
    EXPECT_TRUE(error("aria2.pause", {a}).contains("cannot be paused now"));

    EXPECT_EQ(result("aria2.unpause", {a}).toString(), a);
    EXPECT_TRUE(list.item(1).checked);
    EXPECT_EQ(run.restarted.back(), keyA);
    EXPECT_FALSE(store::readItemExtras(db, keyA)->paused);

    // The unpause only asked for the restart. It is this step that tells the second
    // onDownloadStart.
    run.enter(keyA, Step::Transferring, Reason::None, 30, 100);
    run.enter(keyA, Step::Done);
    run.enter(keyB, Step::Transferring);
    EXPECT_EQ(result("aria2.remove", {b}).toString(), b);
    EXPECT_TRUE(run.stopped.contains(keyB));
    EXPECT_EQ(list.count(), 1);
    EXPECT_FALSE(store::readItemExtras(db, keyB)) << "a removed item leaves no row";
    EXPECT_EQ(statusOfGid(b), "removed") << "kept for tellStopped, as aria2 keeps it";
    // The item is done, so there is no download left to remove; removeDownloadResult and
    // purgeDownloadResult are the calls for ended ones.
    EXPECT_TRUE(error("aria2.remove", {a}).contains("Active Download not found"));

    // One line for each change of state: the repeated Transferring at the start adds none, and
    // neither does the unpause itself or a refused call.
    EXPECT_EQ(told, (QStringList{"onDownloadStart " + a, "onDownloadPause " + a, "onDownloadStart " + a,
                                 "onDownloadComplete " + a, "onDownloadStart " + b, "onDownloadStop " + b}));

    const QJsonArray stopped = result("aria2.tellStopped", {0, 10}).toArray();
    // Two sources in one answer: a is finished and still in the list, b is out of the list and
    // only remembered.
    EXPECT_EQ(gidsOf(stopped), (QStringList{a, b}));
    EXPECT_EQ(result("aria2.removeDownloadResult", {b}).toString(), "OK");
    EXPECT_EQ(result("aria2.purgeDownloadResult").toString(), "OK");
    // The purge takes the finished item out of the list as well, and with it its row.
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(result("aria2.tellStopped", {0, 10}).toArray().isEmpty());
    EXPECT_TRUE(store::readItemExtras(db)->empty());
}

TEST_F(RpcMethodsTest, TheWaitingQueuePagesAndMovesAsAria2s)
{
    QStringList gids;
    // The third link is paused, to show that a paused item keeps its place in the queue.
    for (int i = 0; i < 5; ++i)
        gids << add(QStringLiteral("http://a.example/%1.zip").arg(i), {{"pause", i == 2 ? "true" : "false"}});
    const QString active = add("http://a.example/active.zip");
    run.enter(list.item(6).key, Step::Transferring);

    EXPECT_EQ(gidsOf(result("aria2.tellWaiting", {0, 100})), gids) << "waiting and paused, the active one not";
    EXPECT_EQ(gidsOf(result("aria2.tellWaiting", {1, 2})), (QStringList{gids[1], gids[2]}));
    // -1 is the last of the queue and the page runs towards the front: from index 4 to index 3.
    EXPECT_EQ(gidsOf(result("aria2.tellWaiting", {-1, 2})), (QStringList{gids[4], gids[3]}))
        << "from the end, backwards";
    EXPECT_TRUE(result("aria2.tellWaiting", {9, 2}).toArray().isEmpty());
    EXPECT_EQ(gidsOf(result("aria2.tellActive")), QStringList{active});

    // Positions count from 0 in the queue. From 0 1 2 3 4 the four moves give 4 0 1 2 3, then 4 1
    // 0 2 3, then 4 0 2 1 3. The last one asks for place 104 and is held to 4, where the item
    // already is.
    EXPECT_EQ(result("aria2.changePosition", {gids[4], 0, "POS_SET"}).toInt(), 0);
    EXPECT_EQ(result("aria2.changePosition", {gids[0], 1, "POS_CUR"}).toInt(), 2);
    // POS_END counts from the last place: 4 - 1 = 3.
    EXPECT_EQ(result("aria2.changePosition", {gids[1], -1, "POS_END"}).toInt(), 3);
    EXPECT_EQ(result("aria2.changePosition", {gids[3], 100, "POS_CUR"}).toInt(), 4) << "held to the queue";
    EXPECT_EQ(gidsOf(result("aria2.tellWaiting", {0, 100})),
              (QStringList{gids[4], gids[0], gids[2], gids[1], gids[3]}));
    // Moving in the queue moves the item in the list itself, whose positions count from 1: queue
    // place 4 is item 5.
    EXPECT_TRUE(list.item(5).key.contains("3.zip")) << "the list holds the run's order";
    // An active item has no place in the waiting queue, so it cannot be moved.
    EXPECT_TRUE(error("aria2.changePosition", {active, 0, "POS_SET"}).contains("waiting queue"));
    EXPECT_TRUE(error("aria2.changePosition", {gids[0], 0, "POS_NOWHERE"}).contains("Illegal"));

    // A new link put in front of the queue.
    const QString first =
        result("aria2.addUri", {QJsonArray{"http://a.example/first.zip"}, QJsonObject{}, 0}).toString();
    // The third parameter of addUri is the place in the queue; 0 puts the link before those
    // already waiting.
    EXPECT_EQ(gidsOf(result("aria2.tellWaiting", {0, 1})), QStringList{first});

    EXPECT_EQ(result("aria2.pauseAll").toString(), "OK");
    EXPECT_EQ(list.counts().checked, 0);
    // pauseAll takes in the active item, not just the waiting ones.
    EXPECT_EQ(statusOfGid(active), "paused");
    EXPECT_EQ(result("aria2.unpauseAll").toString(), "OK");
    EXPECT_EQ(list.counts().checked, list.count());

    const QJsonObject stat = result("aria2.getGlobalStat").toObject();
    // With everything unpaused and nothing ended, each item is either waiting or active, so the
    // two counts add up to the list. Both are sent as text.
    EXPECT_EQ(stat.value("numWaiting").toString().toInt() + stat.value("numActive").toString().toInt(), list.count());
}

// An item the user took out of the list leaves its row once asked, so that the next start does not
// bring it back; the others keep theirs.
TEST_F(RpcMethodsTest, ItemsTakenOutOfTheListLeaveTheirRows)
{
    const QString kept = add("http://a.example/kept.zip");
    const QString gone = add("http://a.example/gone.zip");
    // Goes past RpcMethods, so the row is still there until forgetGoneItems compares the rows with
    // the list.
    list.remove(2);  // as the window's 清除 does
    EXPECT_TRUE(methods->forgetGoneItems());
    const auto rows = store::readItemExtras(db);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().gid, kept);
    // Not kept for tellStopped, unlike an item removed through aria2.remove.
    EXPECT_TRUE(error("aria2.tellStatus", {gone}).contains("is not found"));

    RpcMethods again(list, run, db, setup);
    // Emptied without forgetGoneItems, so the rows stay and restore has to rebuild the list from
    // them, as at a new start.
    list.clear();
    ASSERT_TRUE(again.restore());
    EXPECT_EQ(list.count(), 1) << "only the item still in the list comes back";
}

// A daemon ends at aria2.shutdown once its answer is out; a window is closed by its user only, and
// says so rather than answer as if it ended.
TEST_F(RpcMethodsTest, ShutdownEndsADaemonButNotAWindow)
{
    for (const char* method : {"aria2.shutdown", "aria2.forceShutdown"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(result(method).toString(), "OK");
        // The value says which call it was: true for forceShutdown, false for the plain one.
        // Taking it also clears it, as the next line checks.
        EXPECT_EQ(methods->takeShutdown(), std::string_view(method) == "aria2.forceShutdown");
        EXPECT_FALSE(methods->takeShutdown()) << "asked once";
    }
    setup.mayShutdown = false;
    methods = std::make_unique<RpcMethods>(list, run, db, setup);
    EXPECT_TRUE(error("aria2.shutdown").contains("the window is closed by its user only"));
    EXPECT_TRUE(error("aria2.forceShutdown").contains("the window is closed by its user only"));
    // A refused call may not leave a request behind that would still close the window.
    EXPECT_FALSE(methods->takeShutdown());
}

TEST_F(RpcMethodsTest, GlobalOptionsReachTheRunAndABadOneChangesNothing)
{
    // The limit's hours are the user's: a client sets its rate alone.
    setup.limitHours.scheduled = true;
    // From 22:00 to 6:00, across midnight. These values only have to come through the change of
    // rate below untouched.
    setup.limitHours.from = QTime(22, 0);
    setup.limitHours.to = QTime(6, 0);
    methods = std::make_unique<RpcMethods>(list, run, db, setup);
    EXPECT_EQ(result("aria2.changeGlobalOption",
                     {QJsonObject{{"max-concurrent-downloads", "8"}, {"max-overall-download-limit", "1M"}}})
                  .toString(),
              "OK");
    EXPECT_EQ(run.itemsAtOnce, 8);
    ASSERT_TRUE(run.speedLimit);
    // 1M is 1024 * 1024 bytes, and getGlobalOption gives it back as that number, not as the text
    // sent.
    EXPECT_EQ(run.speedLimit->bytesPerSecond, 1024 * 1024);
    EXPECT_TRUE(run.speedLimit->scheduled);
    EXPECT_EQ(run.speedLimit->from, QTime(22, 0));
    EXPECT_EQ(run.speedLimit->to, QTime(6, 0));
    QJsonObject global = result("aria2.getGlobalOption").toObject();
    EXPECT_EQ(global.value("max-concurrent-downloads").toString(), "8");
    EXPECT_EQ(global.value("max-overall-download-limit").toString(), "1048576");

    // The first option is good and the second is not. The error has to come before either is used,
    // or the run would be left at 2.
    EXPECT_TRUE(error("aria2.changeGlobalOption", {QJsonObject{{"max-concurrent-downloads", "2"}, {"dir", "/etc"}}})
                    .contains("--dir"));
    EXPECT_TRUE(error("aria2.changeGlobalOption", {QJsonObject{{"max-concurrent-downloads", "33"}}})
                    .contains("max-concurrent-downloads"));
    EXPECT_EQ(run.itemsAtOnce, 8) << "nothing of a refused change is used";
    EXPECT_EQ(result("aria2.changeGlobalOption", {QJsonObject{{"max-overall-download-limit", "0"}}}).toString(), "OK");
    // 0 is a valid rate here and reaches the run as it is.
    EXPECT_EQ(run.speedLimit->bytesPerSecond, 0);

    // The folder allowed in the setup, so the same option that was refused for "/etc" is taken.
    const QString chosen = test::homeDir() + "/其他/";
    EXPECT_EQ(result("aria2.changeGlobalOption", {QJsonObject{{"dir", chosen}}}).toString(), "OK");
    EXPECT_EQ(run.folder, chosen) << "the items without a dir of their own go there";
    const QString gid = add("http://a.example/x.zip");
    EXPECT_EQ(result("aria2.tellStatus", {gid}).toObject().value("dir").toString(), chosen);

    // header may be a single text as well as an array; it becomes a list of one in the row.
    EXPECT_EQ(
        result("aria2.changeOption", {gid, QJsonObject{{"out", "新名字.zip"}, {"header", "Cookie: c=1"}}}).toString(),
        "OK");
    EXPECT_EQ(store::readItemExtras(db, list.item(1).key)->headers, QStringList{"Cookie: c=1"});
    run.enter(list.item(1).key, Step::Transferring);
    // The name is fixed once the item is transferring, though it could be changed while waiting.
    EXPECT_TRUE(error("aria2.changeOption", {gid, QJsonObject{{"out", "别的.zip"}}}).contains("out"));
    // Later changes go through the same header check as addUri, so a line break cannot come in
    // this way.
    EXPECT_TRUE(error("aria2.changeOption", {gid, QJsonObject{{"header", "Bad\r\nHeader: 1"}}}).contains("CR"));
}

TEST_F(RpcMethodsTest, PushedItemsComeBackAtTheNextStartWithTheirGids)
{
    const QString kept = add("http://a.example/kept.zip", {{"header", "Cookie: a=1"}});
    // A JSON true here, where other tests send the text "true"; both have to pause.
    const QString paused = add("http://a.example/paused.zip", {{"pause", true}});
    // Ends the first instance before the second is made, as between two starts of the program.
    // Only the database is carried over.
    methods.reset();

    DownloadList next;
    test::ScriptedRun nextRun;
    RpcMethods again(next, nextRun, db, setup);
    ASSERT_TRUE(again.restore());
    ASSERT_EQ(next.count(), 2);
    EXPECT_TRUE(next.item(1).checked);
    EXPECT_FALSE(next.item(2).checked);
    // The fixture's helpers send to methods, which is empty by now, so this asks the new instance.
    // It is asked by the old gids, which therefore have to come from the rows.
    const auto status = [&](const QString& gid) {
        const QByteArray request =
            QJsonDocument(
                QJsonObject{{"id", 1}, {"method", "aria2.tellStatus"}, {"params", QJsonArray{"token:" + secret, gid}}})
                .toJson();
        return QJsonDocument::fromJson(again.answer(request).body).object().value("result").toObject().value("status");
    };
    EXPECT_EQ(status(kept).toString(), "waiting");
    EXPECT_EQ(status(paused).toString(), "paused");
}

TEST_F(RpcMethodsTest, AnItemThatCannotBeKeptIsNotTaken)
{
    // Makes storing the row fail while the link itself is fine.
    db.close();
    EXPECT_TRUE(error("aria2.addUri", {QJsonArray{"http://a.example/x.zip"}}).contains("数据库"));
    // The client was told of an error, so the link may be neither in the list nor handed to the
    // run: it would be gone at the next start.
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(run.restarted.isEmpty());
}
