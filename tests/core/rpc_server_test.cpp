/*
 * Runs the RPC server on a loopback port and talks to it as real programs do: raw HTTP through
 * QTcpSocket, WebSocket through QWebSocket. The fixture puts RpcMethods over a download list, a
 * scripted run and a database, and RpcServer over RpcMethods, so a call sent by a test passes
 * through that whole chain and its effect can be read back. The sockets move on Qt events, so a
 * test writes first and then waits with waitFor. The last test leaves the server out and feeds
 * bytes straight to HttpRequestReader.
 */
#include "QtPrint.h"
#include "ScriptedRun.h"
#include "StoreFiles.h"
#include "TestHome.h"
#include "core/base/Wait.h"
#include "core/list/DownloadList.h"
#include "core/remote/HttpRequestReader.h"
#include "core/remote/RpcMethods.h"
#include "core/remote/RpcServer.h"
#include "core/store/Database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace quorvex;
using namespace quorvex::remote;
using namespace std::chrono_literals;

namespace {
// The fixture's setup and rpcBody share this value, but the first test spells it out twice more,
// in the GET parameters and where it swaps in a wrong token. Change them together.
const QString secret = QStringLiteral("the-secret");

bool waitFor(const std::function<bool()>& holds, std::chrono::milliseconds limit = 10s)
{
    bool held = false;
    // Once the condition has held it is not asked again. Client::next depends on that: its
    // condition takes a response out of the buffer, so a second call after success would look for
    // the next response and overwrite the one just read.
    Wait(nullptr).stopWhen([&] { return held = held || holds(); }).timeout(limit).exec();
    return held;
}

QByteArray rpcBody(const QString& method, QJsonArray params = {})
{
    // The token goes in front of the method's own parameters: {0, 10} is sent as the token string,
    // 0, 10. The array is taken by value, so the caller's copy stays as it was.
    params.prepend(QStringLiteral("token:") + secret);
    return QJsonDocument(QJsonObject{{"json-rpc", "2.0"}, {"id", "t"}, {"method", method}, {"params", params}})
        .toJson(QJsonDocument::Compact);
}

// Extra must consist of whole header lines, each with its own CRLF, because the blank line that
// ends the head follows it directly.
QByteArray post(const QByteArray& body, const QByteArray& extra = {})
{
    return "POST /jsonrpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

struct Response {
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool closed = false;
    // Finds the first header of that name, whatever its letter case. A missing header and one
    // without a value both come back empty, so callers can't tell them apart.
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n')) {
            // The colon is part of the match, so that a name which merely begins another header's
            // name doesn't find it. Splitting at the line feed leaves a carriage return at the
            // end, which trimmed() takes off.
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        }
        return {};
    }
};

// A response read off the socket as it comes: whole once its Content-Length is in, or at the close.
class Client {
public:
    // Doesn't wait for the connection: QTcpSocket queues what is written while it is still
    // connecting. The close handler is set before connecting, so an early close is noticed too.
    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    Response exchange(const QByteArray& bytes)
    {
        socket.write(bytes);
        return next();
    }
    // Takes one response from the front of the buffer and leaves the bytes behind it for the next
    // call, which is how two answers arriving together are read one by one.
    Response next()
    {
        Response r;
        const auto whole = [&] {
            buffer += socket.readAll();
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            // Without a whole head the wait goes on, unless the connection has closed and no more
            // can come. The response then keeps its status of 0, which matches no expected status.
            if (end < 0)
                return closed;
            r.head = buffer.left(end);
            // In "HTTP/1.1 200 OK" the version and the space take nine characters, so the three
            // digits start at index 9.
            r.status = r.head.mid(9, 3).toInt();
            // A response without Content-Length gives 0 here and is whole with its head, as the
            // 204 to a preflight must be.
            const qsizetype length = r.header("Content-Length").toLongLong();
            // The 4 is the blank line's CRLF pair: with the head ending at 100 and a length of 20,
            // 124 bytes have to be in.
            if (buffer.size() < end + 4 + length)
                return closed;
            r.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            return true;
        };
        EXPECT_TRUE(waitFor(whole)) << "no whole response: " << buffer.toStdString();
        // Looks first without waiting, and gives the close its full time only if the server
        // announced it with Connection: close. Waiting for a close on a kept connection would cost
        // the whole limit at each response.
        r.closed = waitFor([&] { return closed; }, 0ms) ||
                   (r.header("Connection") == "close" && waitFor([&] { return closed; }));
        return r;
    }
    QTcpSocket socket;
    QByteArray buffer;
    bool closed = false;
};

class RpcServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::openDatabase(db);
        RemoteSetup setup;
        setup.secret = secret;
        setup.dir = test::downloadDir() + QLatin1Char('/');
        methods = std::make_unique<RpcMethods>(list, run, db, setup);
        server = std::make_unique<RpcServer>(*methods);
        RpcServer::Listening listening;
        // Port 0 lets the system pick a free port, which is read back once the server listens, so
        // runs side by side don't collide.
        listening.port = 0;
        listening.allowedOrigins = {QStringLiteral("https://ariang.example")};
        ASSERT_TRUE(server->listen(listening)) << server->errorString().toStdString();
        port = server->port();
    }

    // The order matters at the end of a test: members are destroyed from the last to the first, so
    // the server goes before the methods it was given, and those before the list, run and database
    // they were built on.
    DownloadList list;
    test::ScriptedRun run;
    store::Database db;
    std::unique_ptr<RpcMethods> methods;
    std::unique_ptr<RpcServer> server;
    quint16 port = 0;
};
}  // namespace

// One client is used to the end, so each later answer also shows that the connection outlived the
// earlier requests, whether POST, GET or two at once.
TEST_F(RpcServerTest, AnswersPostAndGetOnOneKeptConnection)
{
    Client client(port);
    Response r = client.exchange(post(rpcBody("aria2.getVersion")));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "application/json-rpc");
    EXPECT_TRUE(QJsonDocument::fromJson(r.body).object().value("result").isObject()) << r.body.toStdString();
    EXPECT_FALSE(r.closed);

    // Two requests in one write are answered in turn.
    client.socket.write(post(rpcBody("aria2.addUri", {QJsonArray{"http://a.example/1.zip"}})) +
                        post(rpcBody("aria2.tellWaiting", {0, 10})));
    r = client.next();
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("result").toString().size(), 16);
    // The second request sees the item added by the first, so the two were carried out in the
    // order they were written.
    r = client.next();
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("result").toArray().size(), 1);

    // A GET carries its parameters as Base64 of the JSON array. These 20 bytes encode with one '='
    // of padding, which goes into the query unescaped and has to survive its parsing.
    const QByteArray params = QByteArray(R"(["token:the-secret"])").toBase64();
    r = client.exchange("GET /jsonrpc?method=aria2.getGlobalStat&id=g&params=" + params +
                        " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("result").toObject().value("numWaiting").toString(), "1");

    // The token is swapped before post() measures the body, so Content-Length fits the shorter
    // text and the refusal is about the token alone.
    r = client.exchange(post(rpcBody("aria2.getVersion").replace("the-secret", "wrong")));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("error").toObject().value("message").toString(),
              "Unauthorized");
}

TEST_F(RpcServerTest, RefusesWhatItMustNotRead)
{
    const QByteArray good = rpcBody("aria2.getVersion");
    // Just one byte past the limit, and used for its size alone: the request below announces the
    // body without sending it, so the 413 has to come from the head.
    const QByteArray big(limits::message + 1, ' ');
    const struct {
        const char* what;
        QByteArray bytes;
        int status;
    } cases[] = {
        {"a body past 2 MiB, refused before it comes",
         "POST /jsonrpc HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n", 413},
        {"a head past 16 KiB", "POST /jsonrpc HTTP/1.1\r\nHost: x\r\nX-Pad: " + QByteArray(20000, 'a') + "\r\n\r\n",
         431},
        {"a body without a length", "POST /jsonrpc HTTP/1.1\r\nHost: x\r\n\r\n" + good, 411},
        {"a chunked body", "POST /jsonrpc HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
        {"two lengths that differ",
         "POST /jsonrpc HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
        {"a broken request line", "POST  /jsonrpc HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"a header line folded", "GET /jsonrpc HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", 400},
        {"no Host in HTTP/1.1", "GET /jsonrpc HTTP/1.1\r\n\r\n", 400},
        {"HTTP/2 in plain text", "GET /jsonrpc HTTP/2.0\r\nHost: x\r\n\r\n", 505},
        {"another path", "GET /other HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"another method", "PUT /jsonrpc HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
        {"a web page's origin", post(good, "Origin: http://evil.example\r\n"), 403},
        {"a sandboxed page's origin", post(good, "Origin: null\r\n"), 403},
        {"a web page's preflight",
         "OPTIONS /jsonrpc HTTP/1.1\r\nHost: x\r\nOrigin: http://evil.example\r\nAccess-Control-Request-Method: "
         "POST\r\n\r\n",
         403},
        {"a WebSocket from a web page",
         "GET /jsonrpc HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
         "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: https://evil.example\r\n\r\n",
         403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection for each case, since a refusal may end the one it came on and bytes
        // left over from a broken request must not reach the next case.
        Client client(port);
        const Response r = client.exchange(c.bytes);
        EXPECT_EQ(r.status, c.status) << r.head.toStdString();
        // Without this header a browser keeps the answer from the page that asked, so no refusal
        // may carry it.
        EXPECT_TRUE(r.header("Access-Control-Allow-Origin").isEmpty());
        if (c.status == 403 && !r.body.isEmpty()) {
            EXPECT_TRUE(
                QJsonDocument::fromJson(r.body).object().value("error").toObject().value("message").toString().contains(
                    "origin"));
        }
    }
    EXPECT_TRUE(list.count() == 0);
}

TEST_F(RpcServerTest, LetsInPagesTheUserListedAndExtensionsButNeverWithAStar)
{
    // A null origin stands for a request without an Origin header, as programs other than browsers
    // send it, and is let in; an empty one is a header without a value and is refused. The longer
    // host that begins with the listed one shows that a matching beginning isn't enough.
    const struct {
        const char* origin;
        bool allowed;
    } origins[] = {
        {nullptr, true},
        {"https://ariang.example", true},
        {"HTTPS://ARIANG.EXAMPLE", true},
        {"chrome-extension://abcdefghijklmnop", true},
        {"moz-extension://0f1e2d3c-aaaa-bbbb-cccc-001122334455", true},
        {"https://ariang.example.evil.example", false},
        {"http://ariang.example", false},
        {"http://localhost:8080", false},
        {"null", false},
        {"file://", false},
        {"", false},
    };
    for (const auto& o : origins) {
        SCOPED_TRACE(o.origin ? o.origin : "(none)");
        // The listed address ends in a slash, which an Origin header never has, so the comparison
        // has to overlook it as well as letter case.
        EXPECT_EQ(originAllowed(o.origin ? QByteArray(o.origin) : QByteArray(), {"https://ariang.example/"}),
                  o.allowed);
    }

    Client client(port);
    Response r = client.exchange(
        "OPTIONS /jsonrpc HTTP/1.1\r\nHost: x\r\nOrigin: https://ariang.example\r\nAccess-Control-Request-Method: "
        "POST\r\nAccess-Control-Request-Headers: content-type\r\n\r\n");
    EXPECT_EQ(r.status, 204);
    // The answer names the asking origin instead of a star, and the preflight gets back the header
    // names it asked for.
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "https://ariang.example");
    EXPECT_EQ(r.header("Access-Control-Allow-Headers"), "content-type");
    r = client.exchange(post(rpcBody("aria2.getVersion"), "Origin: https://ariang.example\r\n"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "https://ariang.example");
}

TEST_F(RpcServerTest, WebSocketCallsAndNotificationsInOrder)
{
    QWebSocket socket;
    QStringList messages;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& m) { messages << m; });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/jsonrpc").arg(port)));
    ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));

    socket.sendTextMessage(QString::fromUtf8(rpcBody("aria2.addUri", {QJsonArray{"http://a.example/1.zip"}})));
    // The reply has to be in before the run moves, so that messages[0] is the reply and what
    // follows are notifications.
    ASSERT_TRUE(waitFor([&] { return messages.size() == 1; }));
    const QString gid = QJsonDocument::fromJson(messages[0].toUtf8()).object().value("result").toString();
    ASSERT_EQ(gid.size(), 16);

    const QString key = list.item(1).key;
    // Three steps give two notifications: probing is not told to clients, so with the reply the
    // count comes to 3.
    run.enter(key, Step::Probing);
    run.enter(key, Step::Transferring, Reason::None, 10, 100);
    run.enter(key, Step::Done);
    ASSERT_TRUE(waitFor([&] { return messages.size() == 3; }));
    QStringList told;
    for (const QString& m : messages.mid(1)) {
        const QJsonObject n = QJsonDocument::fromJson(m.toUtf8()).object();
        // In JSON-RPC a notification is known by its missing id; with one, a client would take it
        // for the answer to a call.
        EXPECT_FALSE(n.contains("id"));
        EXPECT_EQ(n.value("params")[0].toObject().value("gid").toString(), gid);
        told << n.value("method").toString();
    }
    EXPECT_EQ(told, (QStringList{"aria2.onDownloadStart", "aria2.onDownloadComplete"}));

    // A message past 2 MiB ends the connection; nothing of it is read.
    bool closed = false;
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { closed = true; });
    socket.sendTextMessage(QString(limits::message + 16, QLatin1Char(' ')));
    EXPECT_TRUE(waitFor([&] { return closed; })) << messages.size() << " " << messages.last().left(200).toStdString();
    EXPECT_TRUE(waitFor([&] { return server->connectionCount() == 0; }));
}

TEST_F(RpcServerTest, AWebSocketFromAListedPageIsTaken)
{
    QWebSocket socket(QStringLiteral("https://ariang.example"));
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/jsonrpc").arg(port)));
    ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    QWebSocket stranger(QStringLiteral("https://evil.example"));
    // A refused handshake never reaches ConnectedState, so the test waits for the disconnect
    // instead.
    bool refused = false;
    QObject::connect(&stranger, &QWebSocket::disconnected, [&] { refused = true; });
    stranger.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/jsonrpc").arg(port)));
    EXPECT_TRUE(waitFor([&] { return refused; }));
    EXPECT_NE(stranger.state(), QAbstractSocket::ConnectedState);
}

TEST_F(RpcServerTest, TenThousandIdleConnectionsHoldNoMoreThanTheBoundAndAreClosed)
{
    server->setIdleTime(1500);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Both ends of a connection live in this process and take a descriptor each, so the soft limit
    // is raised as far as the hard one allows.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // Keeps 300 descriptors back for other uses: a limit of 1024 gives 724 connections. The check
    // against 400 also keeps the unsigned subtraction from wrapping round at small limits.
    const int count = int(std::min<rlim_t>(10000, files.rlim_cur > 400 ? files.rlim_cur - 300 : 100));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // A connection that fails goes straight to ended, so the wait after each batch doesn't hang on
    // it.
    int ended = 0, settled = 0;
    int most = 0;
    // The peak is caught through the signal; a count taken after a batch could miss it.
    QObject::connect(server.get(), &RpcServer::connectionsChanged, [&](int n) { most = std::max(most, n); });
    // A few hundred at a time, so that the system's queue of new connections never overflows.
    for (int first = 0; first < count; first += 100) {
        for (int i = first; i < std::min(count, first + 100); ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QObject::connect(socket.get(), &QTcpSocket::stateChanged, [&](QAbstractSocket::SocketState state) {
                settled += state == QAbstractSocket::ConnectedState;
                ended += state == QAbstractSocket::UnconnectedState;
            });
            socket->connectToHost(QHostAddress::LocalHost, port);
            idle.push_back(std::move(socket));
        }
        ASSERT_TRUE(waitFor([&] { return settled + ended >= std::min(count, first + 100); }))
            << settled << '+' << ended;
    }
    // Every one is closed: those past the bound at once, the others once idle. A connection whose
    // last step of the handshake a loaded system dropped reaches the server only with its first byte.
    if (!waitFor([&] { return ended == count; }, 5s)) {
        for (const auto& socket : idle) {
            // A blank line ahead of a request is skipped by the reader, as the last test shows, so
            // this wakes the connection without starting a request.
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write("\r\n");
        }
    }
    EXPECT_TRUE(waitFor([&] { return ended == count; }, 20s))
        << ended << " of " << count << ", the server holds " << server->connectionCount();
    EXPECT_LE(most, RpcServer::maxConnections);
    EXPECT_EQ(server->connectionCount(), 0);
    // Destroys the sockets while the counters their handlers refer to still exist, and frees their
    // descriptors for the client below.
    idle.clear();

    Client client(port);
    EXPECT_EQ(client.exchange(post(rpcBody("aria2.getVersion"))).status, 200) << "a client gets in again";
}

TEST(HttpRequestReaderTest, ComesToTheSameRequestHoweverTheBytesAreSplit)
{
    // Two requests back to back: a blank line first, a query, a padded header value, and a body
    // that runs straight into the next request line. Only Content-Length tells where "hello" ends.
    const QByteArray bytes =
        "\r\nPOST /jsonrpc?x=1 HTTP/1.0\r\nHost: h\r\nContent-Length: 5\r\nConnection: keep-alive\r\n"
        "X-A:  spaced \r\n\r\nhelloGET /jsonrpc HTTP/1.1\r\nHost: h\r\n\r\n";
    // Single bytes cut at each possible place, sevens cut inside names and line ends, and the last
    // size hands over everything at once.
    for (qsizetype part : {qsizetype(1), qsizetype(7), bytes.size()}) {
        HttpRequestReader reader;
        for (qsizetype at = 0; at < bytes.size(); at += part)
            reader.take(QByteArrayView(bytes).sliced(at, std::min(part, bytes.size() - at)));
        // The reader stays at the first request although the bytes of the second were taken too;
        // they wait inside it until next() is called.
        ASSERT_EQ(reader.state(), HttpRequestReader::State::Done) << part;
        EXPECT_EQ(reader.request().method, "POST");
        EXPECT_EQ(reader.request().path, "/jsonrpc");
        EXPECT_EQ(reader.request().query, "x=1");
        EXPECT_EQ(reader.request().body, "hello");
        EXPECT_EQ(reader.request().header("x-a"), "spaced");
        // HTTP/1.0 closes by default, so this holds because of the Connection header.
        EXPECT_TRUE(reader.request().keepAlive());
        ASSERT_EQ(reader.next(), HttpRequestReader::State::Done);
        EXPECT_EQ(reader.request().method, "GET");
        EXPECT_TRUE(reader.request().body.isEmpty());
        // Both requests are used up, so the reader is back to asking for bytes.
        EXPECT_EQ(reader.next(), HttpRequestReader::State::More);
    }
}
