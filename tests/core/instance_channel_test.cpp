/*
 * Exercises the local socket through which a second start of the program reaches the window
 * already open. channelName turns a database file into a socket path; the first claim on that path
 * listens, a later one hands its request over, and sendToWindow delivers without claiming.
 * Requests come in while the event loop runs, so the tests wait for them before looking. Other
 * tests plant what can stand in the way: a folder of the wrong kind or owner, a leftover socket
 * file, a peer that breaks the protocol.
 */
#include "TestHome.h"
#include "Within.h"
#include "core/base/Wait.h"
#include "core/desktop/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

using namespace quorvex;
using namespace quorvex::desktop;
using namespace std::chrono_literals;
using test::within;

namespace {
// A window's end of the channel that keeps what it is asked.
struct Window {
    InstanceChannel channel;
    std::vector<WindowRequest> requests;

    // The handler is set after the claim; a request that slips in between is kept by the channel
    // until then. The handler holds this, so a Window must stay where it is once it has claimed.
    InstanceChannel::Claim claim(const QString& name, const WindowRequest& request = {})
    {
        const auto claimed = channel.claim(name, request);
        channel.setHandler([this](const WindowRequest& r) { requests.push_back(r); });
        return claimed;
    }
};

// A gtest ASSERT cannot be used in a function that returns a value, so a failure is recorded here
// with its reason and the caller goes on with an empty name.
QString channelOf(const QString& databaseFile)
{
    QString why;
    const std::optional<QString> name = channelName(databaseFile, &why);
    EXPECT_TRUE(name.has_value()) << why.toStdString();
    return name.value_or(QString());
}

// Asking for the name also makes the channel's folder, with mode 0700, so a call to this changes
// the disk. The name is worked out anew each time and follows the current home and environment.
QString testChannel()
{
    return channelOf(test::dataDir() + QStringLiteral("/Quorvex/Quorvex.mdb"));
}

// Spells out the expected path without touching the disk, so that a test can plant something there
// before channelName looks.
QString channelFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quorvex/channel");
}

// lstat does not follow links, so a link shows up as a link and not as the folder behind it. The
// result holds the type bits too: comparing with S_IFDIR | 0700 checks both that it is a folder
// and that nobody else has any right to it. A missing path gives 0, which no existing file has.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// What a program that is not ours might send; the window must drop it and go on.
struct HostilePeer {
    const char* what;
    QByteArray bytes;
};
}  // namespace

TEST(InstanceChannelTest, NameIsPrivateToTheUserAndTheDatabaseFile)
{
    const QString name = testChannel();
    // Only the start of the name is fixed here, with the effective user id in it. What follows is
    // checked by comparison: equal for one database file, different for another.
    EXPECT_TRUE(name.startsWith(channelFolder() + QStringLiteral("/quorvex-") + QString::number(geteuid()) + '-'))
        << qPrintable(name);
    EXPECT_EQ(modeOf(channelFolder()), S_IFDIR | 0700) << "a folder of the user's alone";
    EXPECT_EQ(name, channelOf(test::dataDir() + QStringLiteral("/Quorvex/../Quorvex/Quorvex.mdb")))
        << "the same file by another path";
    EXPECT_NE(name, channelOf(test::homeDir() + QStringLiteral("/other/Quorvex.mdb")));

    // A first start names the file before it is made; the links to the folder name it as it will be.
    ASSERT_TRUE(QFile::link(test::dataDir(), test::homeDir() + QStringLiteral("/linked")));
    EXPECT_EQ(name, channelOf(test::homeDir() + QStringLiteral("/linked/Quorvex/Quorvex.mdb")));
    // From here on the folder and then the file exist. The name must not change at that moment, or
    // a second start would look for the window under a name the first did not claim.
    ASSERT_TRUE(QDir().mkpath(test::dataDir() + QStringLiteral("/Quorvex")));
    QFile made(test::dataDir() + QStringLiteral("/Quorvex/Quorvex.mdb"));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    EXPECT_EQ(name, channelOf(test::homeDir() + QStringLiteral("/linked/Quorvex/Quorvex.mdb")));
    EXPECT_EQ(name, testChannel());
}

TEST(InstanceChannelTest, ChannelHoldsWithoutARuntimeFolder)
{
    // Without XDG_RUNTIME_DIR Qt's runtime folder is <temp>/runtime-<user>, which another local user
    // may make first: Qt then gives none, and the channel was named at "/".
    const QString temp = test::homeDir() + QStringLiteral("/tmp");
    const QString taken = temp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(::getpwuid(geteuid())->pw_name);
    ASSERT_TRUE(QDir().mkpath(taken));
    // Only root can give a folder away, so the chown has to succeed exactly when the test runs as
    // root: true == true for root, false == false for others. For an ordinary user the folder
    // stays their own and the rest of the test still runs.
    ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534) == 0, geteuid() == 0);
    qunsetenv("XDG_RUNTIME_DIR");
    // Puts Qt's temporary folder inside the test home, so that the folder planted above is the one
    // Qt would come upon.
    qputenv("TMPDIR", temp.toUtf8());

    const QString name = testChannel();
    EXPECT_TRUE(name.startsWith(channelFolder() + QLatin1Char('/'))) << qPrintable(name);
    Window first;
    ASSERT_EQ(first.claim(name), InstanceChannel::Claim::Listening);
    InstanceChannel second;
    WindowRequest request;
    request.addresses = {QStringLiteral("http://h/a.zip")};
    EXPECT_EQ(second.claim(name, request), InstanceChannel::Claim::HandedOver) << "the second start finds the first";
    ASSERT_TRUE(within(5s, [&] { return !first.requests.empty(); }));
    EXPECT_EQ(first.requests[0].addresses, request.addresses);
    qunsetenv("TMPDIR");
}

TEST(InstanceChannelTest, ChannelFolderIsTheUsersOwnOrNone)
{
    const QString elsewhere = test::homeDir() + QStringLiteral("/elsewhere");
    struct Case {
        const char* what;
        // Sets up what stands at the folder's path before channelName is asked; it runs in a fresh
        // home.
        std::function<void()> plant;
        const char* refusal;  // nullptr: the folder is taken, made private
    } const cases[] = {
        {"missing", [] {}, nullptr},
        {"open to others", [] { QDir().mkpath(channelFolder()), ::chmod(QFile::encodeName(channelFolder()), 0777); },
         nullptr},
        {"a link to a folder",
         [&] {
             QDir().mkpath(elsewhere);
             // Only the parent is made: the link has to take the folder's own place, which must
             // still be free.
             QDir().mkpath(QFileInfo(channelFolder()).path());
             QFile::link(elsewhere, channelFolder());
         },
         "是一个链接"},
        {"a file",
         [] {
             QDir().mkpath(QFileInfo(channelFolder()).path());
             QFile file(channelFolder());
             file.open(QIODevice::WriteOnly);
         },
         "Not a directory"},
        {"another user's",
         [] {
             // The mode is made right first, so that the owner is the one thing left to refuse.
             // The result of chown is dropped because this row is skipped unless root runs it.
             QDir().mkpath(channelFolder());
             ::chmod(QFile::encodeName(channelFolder()), 0700);
             static_cast<void>(::chown(QFile::encodeName(channelFolder()), 65534, 65534));
         },
         "不属于当前用户"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (QString::fromLatin1(c.what) == QLatin1String("another user's") && geteuid() != 0)
            continue;  // only root can give a folder away
        // The rows before leave a channel folder behind, and "missing" or a planted link needs the
        // place empty.
        test::freshHome();
        c.plant();
        QString why;
        const std::optional<QString> name = channelName(test::dataDir() + QStringLiteral("/Quorvex/Quorvex.mdb"), &why);
        // Here the folder must have been put right and not merely accepted: the row planted with
        // 0777 has to end at 0700. The claim then shows that a socket can be made in it.
        if (!c.refusal) {
            ASSERT_TRUE(name.has_value()) << why.toStdString();
            EXPECT_EQ(modeOf(channelFolder()), S_IFDIR | 0700);
            InstanceChannel window;
            EXPECT_EQ(window.claim(*name, {}), InstanceChannel::Claim::Listening);
            continue;
        }
        EXPECT_FALSE(name.has_value());
        // The message must open with the path, so that the user learns which folder to look at,
        // and then give the reason.
        EXPECT_TRUE(why.startsWith(channelFolder())) << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.refusal))) << why.toStdString();
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing is made where a link leads";
    }
}

TEST(InstanceChannelTest, SecondStartHandsItsRequestToTheFirst)
{
    Window first;
    ASSERT_EQ(first.claim(testChannel()), InstanceChannel::Claim::Listening);
    EXPECT_EQ(QFile::permissions(testChannel()) &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions())
        << "only the user may connect";

    WindowRequest request;
    // Text that a protocol of lines and spaces could break: a space, a line feed with a second
    // address after it, a tab, non-ASCII characters and an empty address. All three must arrive as
    // separate entries.
    request.addresses = {QStringLiteral("http://h/a b.zip"), QStringLiteral("http://h/两行\nftp://h/x\tend"),
                         QString()};
    request.raise = true;
    InstanceChannel second;
    EXPECT_EQ(second.claim(testChannel(), request), InstanceChannel::Claim::HandedOver);
    ASSERT_TRUE(within(5s, [&] { return !first.requests.empty(); }));
    // The wait ends at the first request; this makes sure that the handover came as one request
    // and not as one per address.
    ASSERT_EQ(first.requests.size(), 1u);
    EXPECT_EQ(first.requests[0].addresses, request.addresses) << "every address exactly as given";
    EXPECT_TRUE(first.requests[0].raise);
    EXPECT_FALSE(first.requests[0].takeHandover);

    WindowRequest handover;
    handover.takeHandover = true;
    // The same window takes a further request without a new claim. The count of 2 includes the
    // request above, and the flag must arrive alone, with no addresses left over from before.
    EXPECT_EQ(sendToWindow(testChannel(), handover), Delivery::Delivered);
    ASSERT_TRUE(within(5s, [&] { return first.requests.size() == 2; }));
    EXPECT_TRUE(first.requests[1].takeHandover);
    EXPECT_TRUE(first.requests[1].addresses.isEmpty());
}

TEST(InstanceChannelTest, LinksCrossWithTheirNamesReferrersAndHeaders)
{
    Window first;
    ASSERT_EQ(first.claim(testChannel()), InstanceChannel::Claim::Listening);
    WindowRequest request;
    // The first link fills every field, with quotes, a semicolon and non-ASCII text in them. The
    // second has only an address, so its empty fields must still hold their places on the line.
    request.links = {{QStringLiteral("https://h/a%20b.zip"),
                      QStringLiteral("说明 书"),
                      QStringLiteral("https://h/page"),
                      {{QStringLiteral("Cookie"), QStringLiteral("s=1; t=\"2\"")},
                       {QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0 (X11)")}}},
                     {QStringLiteral("ftp://h/b.iso"), {}, {}, {}}};
    // As many as a browser may hand over at once, each with headers as long as they may be.
    // A header line is sent as it stands: at most 8 KiB with its name.
    const QString cookie(8 * 1024 - 8, u'c');
    // With the two links above this makes 10,000. The first 40 carry two headers of full length,
    // each 8 + 8184 = 8192 bytes as a line, which comes to 640 KiB of headers before base64; the
    // others have one short cookie.
    for (int i = 0; i < 9998; ++i) {
        HandedLink link{QStringLiteral("http://h/%1").arg(i), QString::number(i), {}, {}};
        link.headers = {{QStringLiteral("Cookie"), i < 40 ? cookie : QStringLiteral("k=%1").arg(i)}};
        if (i < 40)
            link.headers.append({QStringLiteral("X-Sign"), cookie});
        request.links.push_back(link);
    }
    EXPECT_EQ(sendToWindow(testChannel(), request), Delivery::Delivered);
    ASSERT_TRUE(within(10s, [&] { return !first.requests.empty(); }));
    EXPECT_TRUE(first.requests[0].links == request.links) << "every field exactly as given, in order";
    EXPECT_TRUE(first.requests[0].addresses.isEmpty());

    // A window is listening, so the answer has to be Refused and not NoWindow: the request itself
    // is at fault.
    request.links.push_back({QStringLiteral("http://h/one-too-many"), {}, {}, {}});
    EXPECT_EQ(sendToWindow(testChannel(), request), Delivery::Refused) << "over 10,000 addresses and links";
}

TEST(InstanceChannelTest, RequestsBeforeTheHandlerWaitForIt)
{
    // A bare channel, because Window::claim would set a handler at once.
    InstanceChannel first;
    ASSERT_EQ(first.claim(testChannel(), {}), InstanceChannel::Claim::Listening);
    WindowRequest request;
    request.addresses = {QStringLiteral("http://h/early")};
    EXPECT_EQ(sendToWindow(testChannel(), request), Delivery::Delivered);
    // Lets the channel read the request while it has no handler, so that it really has to keep it.
    letPendingEventsRun();
    QStringList seen;
    // What was kept must be handed on before setHandler returns: the next line checks without
    // waiting.
    first.setHandler([&](const WindowRequest& r) { seen << r.addresses; });
    EXPECT_EQ(seen, QStringList{QStringLiteral("http://h/early")});
}

TEST(InstanceChannelTest, SocketOfACrashedWindowIsReplaced)
{
    // No socket file at all must read the same as the dead one made below: NoWindow in both cases.
    EXPECT_EQ(sendToWindow(testChannel(), {}), Delivery::NoWindow);

    // A crashed window leaves its socket file with nobody listening on it.
    const QByteArray path = QFile::encodeName(testChannel());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that one byte is left for the zero that ends the path; address{} has
    // already put it there.
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    // bind makes the socket file and closing the descriptor does not remove it. As listen was not
    // called, a connection to it is refused, just as after a crash.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(testChannel()));
    EXPECT_EQ(sendToWindow(testChannel(), {}), Delivery::NoWindow);

    Window window;
    // A plain bind fails on a path that exists, so Listening shows that the claim got the leftover
    // file out of its way.
    ASSERT_EQ(window.claim(testChannel()), InstanceChannel::Claim::Listening);
    WindowRequest request;
    request.addresses = {QStringLiteral("http://h/after")};
    EXPECT_EQ(sendToWindow(testChannel(), request), Delivery::Delivered);
    ASSERT_TRUE(within(5s, [&] { return !window.requests.empty(); }));
    EXPECT_EQ(window.requests[0].addresses, request.addresses);
}

TEST(InstanceChannelTest, HostilePeerIsDroppedAndTheWindowGoesOn)
{
    // Commands that are valid by themselves, so that their number is what is wrong: 10,001 of
    // them.
    QByteArray manyLines = "quorvex-window 1\n";
    for (int i = 0; i < 10001; ++i)
        manyLines += "raise\n";
    QByteArray manyAdds = "quorvex-window 1\n";
    for (int i = 0; i < 10001; ++i)
        manyAdds += "add aHR0cDovL2gvYQ==\n";
    QByteArray manyBytes = "quorvex-window 1\n";
    // Each line is 61,445 bytes, shorter than the 70 KiB of the "long line" row, and the loop
    // stops after 69 of them. Their number is thus far from 10,000, and it is the sum, just over 4
    // MiB, that this row is about.
    while (manyBytes.size() <= 4 * 1024 * 1024)
        manyBytes += "add " + QByteArray(60 * 1024, 'A') + "\n";
    // Several rows hold good lines before or around the bad one, so nothing may be used until the
    // whole request has proved sound. "endless line" has no line feed at all: the window must hang
    // up without waiting for one. "binary" needs its length, 17 + 4 = 21 bytes, because of the
    // zero inside.
    const HostilePeer peers[] = {
        {"garbage", "GET / HTTP/1.0\r\n\r\n"},
        {"no greeting", "add aHR0cDovL2gvYQ==\nend\n"},
        {"unknown command", "quorvex-window 1\nrun rm -rf\nend\n"},
        {"bad base64", "quorvex-window 1\nadd ***\nend\n"},
        {"long line", "quorvex-window 1\nadd " + QByteArray(70 * 1024, 'A') + "\nend\n"},
        {"endless line", "quorvex-window 1\nadd " + QByteArray(1024 * 1024, 'A')},
        {"too many lines", manyLines + "end\n"},
        {"binary", QByteArray("quorvex-window 1\n\0\xff\xfe\n", 21)},
        // A link line: address, name, referrer, then header names and values, each in base64.
        {"a javascript: link", "quorvex-window 1\nlink " + QByteArray("javascript:alert(1)").toBase64() + "  \nend\n"},
        {"a link without its referrer", "quorvex-window 1\nlink aHR0cDovL2gvYQ== \nend\n"},
        {"a header without its value", "quorvex-window 1\nlink aHR0cDovL2gvYQ==   Q29va2ll\nend\n"},
        {"a header with CR LF",
         "quorvex-window 1\nlink aHR0cDovL2gvYQ==   Q29va2ll " + QByteArray("a\r\nHost: x").toBase64() + "\nend\n"},
        {"too many addresses", manyAdds + "end\n"},
        {"too many bytes", manyBytes + "end\n"},
    };
    // One window serves all the rows in turn, so a peer that harmed it would show in the rows
    // after as well.
    Window window;
    ASSERT_EQ(window.claim(testChannel()), InstanceChannel::Claim::Listening);
    for (const HostilePeer& peer : peers) {
        SCOPED_TRACE(peer.what);
        QLocalSocket socket;
        socket.connectToServer(testChannel());
        ASSERT_TRUE(within(5s, [&] { return socket.state() == QLocalSocket::ConnectedState; }));
        socket.write(peer.bytes);
        // The test does not close its own end, so the socket can only become unconnected because
        // the window hung up.
        EXPECT_TRUE(within(5s, [&] { return socket.state() == QLocalSocket::UnconnectedState; }))
            << "the window hangs up";
        EXPECT_FALSE(socket.canReadLine()) << "and does not answer";
        // Gives a request wrongly accepted the chance to reach the handler; without this the check
        // below could pass too early.
        letPendingEventsRun();
        EXPECT_TRUE(window.requests.empty()) << "nothing the peer sent is used";
    }
    WindowRequest request;
    request.raise = true;
    EXPECT_EQ(sendToWindow(testChannel(), request), Delivery::Delivered);
    ASSERT_TRUE(within(5s, [&] { return !window.requests.empty(); }));
    EXPECT_TRUE(window.requests[0].raise);
}
