/*
 * Runs a Python FTP server as a child process for tests and gives out its address. The constructor
 * starts it over a temporary folder and blocks in an event loop until the child prints its port,
 * which becomes port_; addresses are then built from that number. If no port arrives, port_ stays
 * 0 and isRunning() is false.
 */
#include "FtpServer.h"

#include "LocalServer.h"

#include <QEventLoop>
#include <QTimer>

namespace quorvex::test {

namespace {
// Binds port 0 and prints the port it got once it listens: no race for a free port.
const char* const serverScript = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[1])
authorizer.add_user("alice", "p@ss w\u00f6rd", sys.argv[1])
FTPHandler.authorizer = authorizer
if int(sys.argv[2]) > 0:
    ThrottledDTPHandler.write_limit = int(sys.argv[2])
    FTPHandler.dtp_handler = ThrottledDTPHandler
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
)";
}  // namespace

FtpServer::FtpServer(int bytesPerSecond)
{
    if (!root_.isValid())
        return;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(serverScript),
                                                        root_.path(), QString::number(bytesPerSecond)});

    // The wait ends on a full line from the child, on its exit, on a process error or after ten
    // seconds. The loop does not say which, so the check after it looks for the line itself.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process_, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &loop, [&] {
        if (process_.canReadLine())
            loop.quit();
    });
    deadline.start(std::chrono::seconds(10));
    loop.exec();
    if (process_.canReadLine())
        port_ = process_.readLine().trimmed().toUShort();
}

FtpServer::~FtpServer()
{
    stopProcess(process_);
}

QString FtpServer::url(const QString& path) const
{
    // The path goes in last, since a later arg() would take an escape in it, such as %20, for a
    // place marker.
    return QStringLiteral("ftp://127.0.0.1:%1%2").arg(port_).arg(path);
}

bool FtpServer::addFile(const QString& name, const QByteArray& bytes) const
{
    return writeFile(root() + QLatin1Char('/') + name, bytes);
}

}  // namespace quorvex::test
