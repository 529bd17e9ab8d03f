/*
 * Starts, awaits and stops the server processes of the fixtures, and offers small file and address
 * helpers. A fixture picks a number with freeLocalPort() and passes it to startServing(), which
 * launches the program and has waitUntilListening() knock until a connection is accepted.
 * stopProcess() ends the child, both after a failed start and when a fixture is done.
 */
#include "LocalServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace quorvex::test {

quint16 freeLocalPort()
{
    // The listener closes on return, which frees the port again; another process can take it
    // before the caller's server does.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool waitUntilListening(quint16 port, QProcess& process, std::chrono::milliseconds limit)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The loop's exit code is the result: 1 for an accepted connection, 0 for the time limit or
    // the end of the process.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.exit(0); });
    QObject::connect(&process, &QProcess::finished, &loop, [&] { loop.exit(0); });
    deadline.start(limit);

    QTcpSocket probe;
    QTimer retry;
    retry.setSingleShot(true);
    QObject::connect(&probe, &QTcpSocket::connected, &loop, [&] { loop.exit(1); });
    // Refused: nothing listens yet; knock again shortly.
    QObject::connect(&probe, &QTcpSocket::errorOccurred, &loop, [&] { retry.start(std::chrono::milliseconds(20)); });
    QObject::connect(&retry, &QTimer::timeout, &loop, [&] {
        probe.abort();
        probe.connectToHost(QHostAddress::LocalHost, port);
    });
    // A process that ended before the connections above were made sends no finished signal any
    // more, and the loop would run to its limit.
    if (process.state() == QProcess::NotRunning)
        return false;
    probe.connectToHost(QHostAddress::LocalHost, port);
    // The state is checked again because a stranger on the same port could have accepted the
    // probe.
    return loop.exec() == 1 && process.state() == QProcess::Running;
}

bool startServing(QProcess& process, const QString& program, const QStringList& arguments, quint16 port)
{
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return false;
    if (!waitUntilListening(port, process)) {
        stopProcess(process);
        return false;
    }
    return true;
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isOpenHere(const QString& path)
{
    return descriptorsHere(path) > 0;
}

int descriptorsHere(const QString& path)
{
    // The links in /proc/self/fd hold resolved paths, so the path is resolved too before
    // comparing.
    const QString file = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == file)
            ++count;
    }
    return count;
}

QByteArray patternBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // 251 is prime, so blocks of the usual sizes do not line up with the pattern: losing 65536
    // bytes shifts it by 25.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

QString withLogin(const QString& url, const QString& login)
{
    return QString(url).insert(url.indexOf(QLatin1String("://")) + 3, login);
}

}  // namespace quorvex::test
