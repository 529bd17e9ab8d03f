#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

class QProcess;

namespace quorvex::test {

// Helpers for the servers the fixtures start on 127.0.0.1.

// A TCP port on 127.0.0.1 that nothing listened on a moment ago (also good for "connection refused").
quint16 freeLocalPort();
// Waits in an event loop until 127.0.0.1:port accepts a connection; false when the process ends or
// the limit passes first.
bool waitUntilListening(quint16 port, QProcess& process, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Starts the server program and waits until it listens on port; ends it when it does not.
bool startServing(QProcess& process, const QString& program, const QStringList& arguments, quint16 port);
// Ends a server process: politely first, then by force.
void stopProcess(QProcess& process);
// Writes bytes to path, creating missing folders on the way.
bool writeFile(const QString& path, const QByteArray& bytes);
// The bytes of the file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// True while some descriptor of this process still points at the file.
bool isOpenHere(const QString& path);
// How many descriptors of this process point at the file.
int descriptorsHere(const QString& path);
// The bytes 0, 1, ... 250, 0, 1, ...: a body in which a lost or repeated part shows.
QByteArray patternBytes(qsizetype size);
// The address with a login written before its host ("user:password@"); by default the one nginx's
// /private/ and the FTP server take, alice's, its password escaped as an address carries it.
QString withLogin(const QString& url, const QString& login = QStringLiteral("alice:p%40ss%20w%C3%B6rd@"));

}  // namespace quorvex::test
