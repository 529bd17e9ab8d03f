// The probe's reading of a reply: whatever an HTTP or FTP server sends, in whatever pieces, the
// probe ends when the connection does, and keeps a bounded log.
#include "Fuzz.h"
#include "core/base/Wait.h"
#include "core/probe/Probe.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

using namespace quorvex;
using namespace quorvex::fuzz;
using namespace std::chrono_literals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_probe_reply";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTcpServer server;
    static const bool listening = server.listen(QHostAddress::LocalHost);
    check(listening, "the peer listens");
    if (size < 1)
        return 0;
    // The first byte: the protocol and where the reply is cut into two writes.
    const bool ftp = data[0] & 1;
    const QByteArray reply(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype cut = reply.isEmpty() ? 0 : (data[0] >> 1) % reply.size();

    QObject peer;
    QObject::connect(&server, &QTcpServer::newConnection, &peer, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        socket->setParent(&peer);
        socket->write(reply.left(cut));
        socket->flush();
        socket->write(reply.mid(cut));
        socket->disconnectFromHost();
    });
    QString log;
    Probe probe(log);
    ProbeTarget target;
    target.scheme = ftp ? ProbeTarget::Scheme::Ftp : ProbeTarget::Scheme::Http;
    target.host = QStringLiteral("127.0.0.1");
    target.port = server.serverPort();
    target.path = QStringLiteral("pub/a.zip");
    Wait wait(nullptr);
    wait.until(&probe, &Probe::done).timeout(10s);
    probe.start(target, "guest@");
    check(wait.exec() == WaitEnd::Finished, "the probe ends when the server closes");
    check(probe.probeSize >= 0, "a size is never negative");
    check(log.size() <= reply.size() + 1024, "the log holds at most what came");
    return 0;
}
