/*
 * Checks the path of links handed over by a browser: a length-prefixed JSON frame is cut out of
 * the byte stream, the message in it is read or refused with a reason, and its links join the
 * download list while their headers go to the database. The stages are tested apart, with messages
 * and frames built by hand so that the reader is not checked against its own writer. List and
 * database meet in the item key, address plus name, which both sides have to form alike. Refusal
 * texts are part of what is checked, as is the bound that triggers them.
 */
#include "core/desktop/HandedLinks.h"
#include "core/desktop/NativeMessages.h"
#include "core/list/DownloadList.h"
#include "core/store/Database.h"

#include "StoreFiles.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvex;
using namespace quorvex::desktop;

namespace {
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray addOf(const QJsonArray& links)
{
    return json({{"type", "add"}, {"links", links}});
}

// Four bytes of length in the machine's own byte order, then the message. memcpy writes the bytes
// just as the integer lies in memory.
QByteArray framed(const QByteArray& message)
{
    const quint32 length = quint32(message.size());
    QByteArray out(4, Qt::Uninitialized);
    std::memcpy(out.data(), &length, 4);
    return out + message;
}

// Gives an empty string when the message was accepted, so a bad message that slips through fails
// the search for its reason.
QString refusal(const QByteArray& message)
{
    const auto read = native::readMessage(message);
    return std::holds_alternative<QString>(read) ? std::get<QString>(read) : QString();
}
}  // namespace

TEST(NativeMessagesTest, AnAddCarriesEachLinkWithItsNameReferrerAndHeadersInOrder)
{
    const QByteArray message =
        json({{"type", "add"},
              {"open", true},
              {"future", "left alone"},
              {"links",
               QJsonArray{QJsonObject{{"url", "https://h/a.zip"},
                                      {"name", "说明书 第一册"},
                                      {"referrer", "https://h/page.html"},
                                      {"headers", QJsonObject{{"User-Agent", "Mozilla/5.0"}, {"Cookie", "s=1; t=2"}}}},
                          QJsonObject{{"url", "ftp://h/b.iso"}},
                          QJsonObject{{"url", "thunder://QUFodHRwOi8vaC5leGFtcGxlL2EuemlwIFpa"}}}}});
    const auto read = native::readMessage(message);
    // The reason is fetched only if the assertion fails. On an accepted message std::get<QString>
    // would throw, since the variant then holds a Message.
    ASSERT_TRUE(std::holds_alternative<native::Message>(read)) << std::get<QString>(read).toStdString();
    // Two variants, one in the other: the outer holds a message or a refusal, the inner says which
    // kind of message it is.
    const auto& add = std::get<native::Add>(std::get<native::Message>(read));
    EXPECT_TRUE(add.open);
    ASSERT_EQ(add.links.size(), 3u);
    EXPECT_EQ(add.links[0].url, QStringLiteral("https://h/a.zip"));
    EXPECT_EQ(add.links[0].name, QStringLiteral("说明书 第一册"));
    EXPECT_EQ(add.links[0].referrer, QStringLiteral("https://h/page.html"));
    EXPECT_EQ(add.links[0].headers.size(), 2);
    // Looked up by content and not by position, because QJsonObject sorts its keys and the order
    // written above is lost.
    EXPECT_TRUE(add.links[0].headers.contains(std::pair{QStringLiteral("Cookie"), QStringLiteral("s=1; t=2")}));
    // Members the link does not carry come out empty; they are no reason to refuse it.
    EXPECT_EQ(add.links[1], (HandedLink{QStringLiteral("ftp://h/b.iso"), {}, {}, {}}));
    EXPECT_EQ(add.links[2].url, QStringLiteral("http://h.example/a.zip")) << "the address the wrapper holds";

    const auto version = native::readMessage(R"({"type":"version"})");
    ASSERT_TRUE(std::holds_alternative<native::Message>(version));
    EXPECT_TRUE(std::holds_alternative<native::Version>(std::get<native::Message>(version)));
}

TEST(NativeMessagesTest, EachBadMessageIsRefusedWithItsReason)
{
    QJsonArray many;
    // One link above the limit, so the bound itself stays allowed.
    for (int i = 0; i < native::maxLinks + 1; ++i)
        many.append(QJsonObject{{"url", QStringLiteral("http://h/%1").arg(i)}});
    QJsonObject manyHeaders;
    // One header above the limit, with values so short that the bounds on length are not what
    // refuses them.
    for (int i = 0; i < linkBounds::headerCount + 1; ++i)
        manyHeaders.insert(QStringLiteral("X-%1").arg(i), "v");
    // Put in front of a bad link in some cases: the reason then has to name link 2, counted from
    // 1, and one bad link refuses the whole message.
    const QJsonObject good{{"url", "http://h/good"}};
    struct Case {
        const char* what;
        // The sizes are chosen to pass one bound each. 400 characters of three UTF-8 bytes are
        // 1200 bytes, over the 1 KiB for a name, so bytes count and not characters. A 9 KiB cookie
        // is over the limit for one line but under the 24 KiB for all headers; the 25 KiB one
        // breaks both, and the total is what gets reported.
        QByteArray message;
        // A part of the expected text is enough. Reserved header names are matched without regard
        // to case, as range and CONNECTION show, and quoted back as they were written.
        const char* reason;
    } const cases[] = {
        {"broken JSON", R"({"type":"add","links":[)", "不是 JSON 对象"},
        {"an array", "[1,2]", "不是 JSON 对象"},
        {"no type", R"({"links":[]})", "未知的消息类型"},
        {"another type", R"({"type":"run"})", "未知的消息类型"},
        {"links not an array", R"({"type":"add","links":"http://h/a"})", "links 不是数组"},
        {"no links", addOf({}), "没有链接"},
        {"open not a flag", R"({"type":"add","open":"yes","links":[{"url":"http://h/a"}]})", "open 不是 true 或 false"},
        {"too many links", addOf(many), "链接超过 10000 个"},
        {"a link not an object", addOf({good, "http://h/b"}), "第 2 个链接 link 2: 不是 {url"},
        {"a url not text", addOf({QJsonObject{{"url", 3}}}), "不是 {url"},
        {"a javascript: address", addOf({good, QJsonObject{{"url", "javascript:alert(1)"}}}),
         "第 2 个链接 link 2: 不是 http、https 或 ftp 网址"},
        {"a file: address", addOf({QJsonObject{{"url", "file:///etc/passwd"}}}), "不是 http、https 或 ftp 网址"},
        {"a wrapped javascript: address",
         addOf({good, QJsonObject{{"url", "thunder://QUFqYXZhc2NyaXB0OmFsZXJ0KDEpWlo="}}}),
         "第 2 个链接 link 2: 迅雷链接里不是 http、https 或 ftp 网址 the thunder link holds no http"},
        {"a magnet link", addOf({QJsonObject{{"url", "magnet:?xt=urn:btih:abc"}}}), "不支持的链接类型"},
        {"an address without a host", addOf({QJsonObject{{"url", "http:///a"}}}), "不是 http、https 或 ftp 网址"},
        {"an address with a line break", addOf({QJsonObject{{"url", "http://h/a\r\nb"}}}),
         "不是 http、https 或 ftp 网址"},
        {"a long address", addOf({QJsonObject{{"url", "http://h/" + QString(8 * 1024, 'a')}}}), "网址超过 8 KiB"},
        {"a name with CR LF", addOf({QJsonObject{{"url", "http://h/a"}, {"name", "a\r\nb"}}}), "名称含控制字符"},
        {"a name with ESC", addOf({QJsonObject{{"url", "http://h/a"}, {"name", "a\x1b[2Jb"}}}), "名称含控制字符"},
        {"a long name", addOf({QJsonObject{{"url", "http://h/a"}, {"name", QString(400, u'名')}}}), "名称超过 1 KiB"},
        {"a name not text", addOf({QJsonObject{{"url", "http://h/a"}, {"name", 1}}}), "不是 {url"},
        {"an ftp referrer", addOf({QJsonObject{{"url", "http://h/a"}, {"referrer", "ftp://h/"}}}),
         "来源不是 http 或 https 网址"},
        {"headers not an object", addOf({QJsonObject{{"url", "http://h/a"}, {"headers", "Cookie: a"}}}), "不是 {url"},
        {"a header with CR LF",
         addOf({QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"Cookie", "a\r\nHost: x"}}}}}),
         "请求头含控制字符 a header holds a control character: Cookie"},
        {"a header name that is no token",
         addOf({QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"Bad Name", "v"}}}}}), "请求头名称无效"},
        {"a header value not text", addOf({QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"X", 1}}}}}),
         "请求头的值不是文本"},
        {"too many headers", addOf({QJsonObject{{"url", "http://h/a"}, {"headers", manyHeaders}}}), "请求头超过 32 个"},
        {"long headers",
         addOf({QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"Cookie", QString(25 * 1024, 'c')}}}}}),
         "请求头超过 24 KiB"},
        {"a header line over 8 KiB",
         addOf({QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"Cookie", QString(9 * 1024, 'c')}}}}}),
         "请求头太长 a header line is too long"},
        {"a Host header", addOf({QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"Host", "evil"}}}}}),
         "不可自定的请求头： a header the transfer writes itself: Host"},
        {"a Range header", addOf({QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"range", "bytes=0-"}}}}}),
         "不可自定的请求头： a header the transfer writes itself: range"},
        {"a Content-Length header",
         addOf({QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"Content-Length", "5"}}}}}),
         "writes itself: Content-Length"},
        {"a Transfer-Encoding header",
         addOf({QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"Transfer-Encoding", "chunked"}}}}}),
         "writes itself: Transfer-Encoding"},
        {"a Connection header",
         addOf({QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"CONNECTION", "close"}}}}}),
         "writes itself: CONNECTION"},
        {"over 1 MiB", addOf({QJsonObject{{"url", "http://h/a"}, {"name", QString(native::maxMessage, ' ')}}}),
         "消息超过 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString why = refusal(c.message);
        // Looks for a part of the reason, since the full text may also carry the link's number and
        // an English version.
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
    }
}

TEST(NativeMessagesTest, FramesAreReadHoweverTheBytesArrive)
{
    const QByteArray first = R"({"type":"version"})";
    const QByteArray second = addOf({QJsonObject{{"url", "http://h/a"}}});
    // The third frame has length 0; it still has to come out as a message, an empty one.
    const QByteArray input = framed(first) + framed(second) + framed({});
    // Steps of 1 and 3 split the four length bytes, 5 takes in a length with the first byte of its
    // message, and the last delivers all three frames in one go.
    for (const qsizetype part : {qsizetype(1), qsizetype(3), qsizetype(5), input.size()}) {
        SCOPED_TRACE(part);
        native::FrameReader reader;
        QList<QByteArray> messages;
        for (qsizetype at = 0; at < input.size(); at += part) {
            // The last piece is cut to what is left, since sliced() must not reach past the end.
            reader.take(QByteArrayView(input).sliced(at, std::min(part, input.size() - at)));
            // A loop and not a single test: one piece may complete several messages, and the next
            // one is ready as soon as the last was taken.
            while (reader.state() == native::FrameReader::State::Message)
                messages << reader.takeMessage();
        }
        EXPECT_EQ(messages, (QList<QByteArray>{first, second, {}}));
        EXPECT_FALSE(reader.problem().has_value()) << "nothing is left over";
    }
}

TEST(NativeMessagesTest, ALengthThatLiesOrIsTooLongFailsTheInput)
{
    native::FrameReader cut;
    // Ten bytes are the four of the length and six of the 18 it promises.
    cut.take(framed("{\"type\":\"version\"}").left(10));
    // Running short is no error while more may come; problem() is what tells, at the end of the
    // input, that a message was cut.
    EXPECT_EQ(cut.state(), native::FrameReader::State::More);
    EXPECT_EQ(cut.problem().value_or(QString()), QStringLiteral("消息不完整 message cut short"));

    native::FrameReader half;
    // The size is given because the second byte is zero, and a plain literal would end there.
    half.take(QByteArray("\x10\x00", 2));
    EXPECT_TRUE(half.problem().has_value()) << "a length cut short too";

    native::FrameReader huge;
    // One byte over the limit. With just these four bytes taken the reader must already refuse,
    // without waiting for or storing the rest.
    const quint32 length = quint32(native::maxMessage) + 1;
    QByteArray prefix(4, Qt::Uninitialized);
    std::memcpy(prefix.data(), &length, 4);
    EXPECT_EQ(huge.take(prefix), native::FrameReader::State::Refused) << "refused before its bytes come";
    // A refusal is final: later bytes do not bring the reader back.
    EXPECT_EQ(huge.take("more"), native::FrameReader::State::Refused);
    EXPECT_EQ(huge.problem().value_or(QString()), QStringLiteral("消息超过 1 MiB message over 1 MiB"));
}

TEST(NativeMessagesTest, AnswersAreFramedJson)
{
    const QByteArray answer = native::frame(native::taken(3));
    native::FrameReader reader;
    ASSERT_EQ(reader.take(answer), native::FrameReader::State::Message);
    EXPECT_EQ(reader.takeMessage(), QByteArray(R"({"ok":true,"taken":3})"));
    // mid(4) skips the length in front of the JSON.
    EXPECT_EQ(QJsonDocument::fromJson(native::frame(native::refused(QStringLiteral("没有链接 no links"))).mid(4))
                  .object()
                  .value("error")
                  .toString(),
              QStringLiteral("没有链接 no links"));
}

TEST(HandedLinksTest, LinksJoinTheListCheckedWithTheirNamesEachOnce)
{
    DownloadList list;
    // An item the user already has, unchecked. It must come out unchanged.
    list.add(QStringLiteral("http://h/old.zip粘贴网址"), QStringLiteral("粘贴网址"),
             QStringLiteral("http://h/old.zip"));
    // The third link repeats the first in address and name and is dropped, so three of the four
    // are added. The last address contains U+202E, an invisible character that reverses the
    // direction of text.
    const std::vector<HandedLink> links{
        {QStringLiteral("http://h/a.zip"), QStringLiteral("第一个"), {}, {}},
        {QStringLiteral("http://h/dir/b.tar.gz"), {}, {}, {}},
        {QStringLiteral("http://h/a.zip"), QStringLiteral("第一个"), {}, {}},
        {QStringLiteral("http://h/\u202ec.exe"), QStringLiteral("c"), {}, {}},
    };
    EXPECT_EQ(addHandedLinks(list, links), 3);
    ASSERT_EQ(list.count(), 4);
    EXPECT_FALSE(list.item(1).checked) << "the user's items keep their marks";
    EXPECT_EQ(list.item(2).linkName, QStringLiteral("第一个"));
    // The key has the same form as for other items, so a link handed over twice is recognised as a
    // duplicate.
    EXPECT_EQ(list.item(2).key, QStringLiteral("http://h/a.zip第一个"));
    EXPECT_EQ(list.item(2).fileType(), QStringLiteral("zip"));
    // Just the last suffix is taken off: b.tar.gz gives b.tar.
    EXPECT_EQ(list.item(3).linkName, QStringLiteral("b.tar")) << "without a name, the address's file title";
    EXPECT_EQ(list.item(4).url(), QStringLiteral("http://h/%E2%80%AEc.exe")) << "no invisible character in an address";
    for (int i = 2; i <= 4; ++i)
        EXPECT_TRUE(list.item(i).checked) << i;
    EXPECT_EQ(list.counts().checked, 3);
}

TEST(HandedLinksTest, TheirReferrerUserAgentAndCookiesAreKeptForTheirItemsAndTheRestOfARowStays)
{
    store::Database db;
    test::openDatabase(db);
    // A row that is already there for the first link, with a gid and an older cookie. The
    // hand-over has to replace the cookie and leave the gid alone.
    store::ItemExtras remote;
    remote.url = QStringLiteral("http://h/a.zip");
    remote.linkName = QStringLiteral("第一个");
    remote.key = remote.url + remote.linkName;
    remote.gid = QStringLiteral("0123456789abcdef");
    remote.headers = {QStringLiteral("Cookie: old=1")};
    ASSERT_TRUE(store::writeItemExtras(db, {remote}));

    const std::vector<HandedLink> links{
        {QStringLiteral("http://h/a.zip"),
         QStringLiteral("第一个"),
         QStringLiteral("http://h/page.html"),
         {{QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0 Chromium")},
          {QStringLiteral("Cookie"), QStringLiteral("sid=42")}}},
        {QStringLiteral("http://h/bare.zip"), {}, {}, {}},
        {QStringLiteral("http://h/dir/b.tar.gz"),
         {},
         {},
         {{QStringLiteral("referer"), QStringLiteral("http://h/dir/")},
          {QStringLiteral("X-Token"), QStringLiteral("t")}}},
    };
    QString why;
    ASSERT_TRUE(keepHandedHeaders(db, links, &why)) << why.toStdString();
    const auto rows = store::readItemExtras(db);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u) << "a link without a referrer or headers has no row";
    // The row that existed comes first and the new one after it; the checks below rely on that
    // order.
    const store::ItemExtras& a = (*rows)[0];
    EXPECT_EQ(a.key, QStringLiteral("http://h/a.zip第一个"));
    EXPECT_EQ(a.referrer, QStringLiteral("http://h/page.html"));
    EXPECT_EQ(a.userAgent, QStringLiteral("Mozilla/5.0 Chromium"));
    // The User-Agent has gone into its own field, so the header list holds just the cookie, and
    // the old cookie is replaced rather than joined by a second.
    EXPECT_EQ(a.headers, QStringList{QStringLiteral("Cookie: sid=42")}) << "the browser's cookies now";
    EXPECT_EQ(a.gid, remote.gid) << "the remote control's name of the item stays";
    const store::ItemExtras& b = (*rows)[1];
    // The link had no name, so the key uses the file title b.tar, the same name addHandedLinks()
    // gives the item.
    EXPECT_EQ(b.key, QStringLiteral("http://h/dir/b.tar.gzb.tar")) << "keyed as its item is";
    // A referer header, here in small letters, fills the referrer field and does not stay among
    // the headers.
    EXPECT_EQ(b.referrer, QStringLiteral("http://h/dir/"));
    EXPECT_EQ(b.headers, QStringList{QStringLiteral("X-Token: t")});
    EXPECT_TRUE(b.userAgent.isEmpty());

    // The page handed again: what is the same stays as it is; a cookie that changed, even back to an
    // earlier value within the same hand-over, is the last one given.
    std::vector<HandedLink> again = links;
    // The first link comes back with a new cookie. The second occurs three times, with the token
    // t, then t2, then t again.
    again[0].headers[1].second = QStringLiteral("sid=43");
    again.push_back(links[2]);
    again.back().headers[1].second = QStringLiteral("t2");
    again.push_back(links[2]);
    ASSERT_TRUE(keepHandedHeaders(db, again, &why)) << why.toStdString();
    const auto kept = store::readItemExtras(db);
    ASSERT_TRUE(kept);
    // Handing the links over again updates the two rows and adds none.
    ASSERT_EQ(kept->size(), 2u);
    EXPECT_EQ((*kept)[0].headers, QStringList{QStringLiteral("Cookie: sid=43")});
    EXPECT_EQ((*kept)[0].gid, remote.gid);
    EXPECT_EQ((*kept)[0].userAgent, QStringLiteral("Mozilla/5.0 Chromium"));
    EXPECT_EQ((*kept)[1].key, b.key);
    // Comparing the last t with the value stored before the hand-over would find no change and
    // leave t2 in place; it has to be compared with what the same call has just set.
    EXPECT_EQ((*kept)[1].headers, QStringList{QStringLiteral("X-Token: t")});
    EXPECT_EQ((*kept)[1].referrer, QStringLiteral("http://h/dir/"));

    // A database that was not opened: the call has to fail and say why.
    store::Database closed;
    EXPECT_FALSE(keepHandedHeaders(closed, links, &why));
    EXPECT_FALSE(why.isEmpty());
}
