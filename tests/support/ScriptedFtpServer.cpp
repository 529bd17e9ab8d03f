/*
 * Plays an FTP server with one listening socket for commands and one for passive data. Each
 * command line is recorded and gets a fixed reply. A download needs both a RETR and a data
 * connection, so both events call ship(), and the later one sends the body. Closing the data
 * connection then brings the final "226", unless a quirk changes that.
 */
#include "ScriptedFtpServer.h"

namespace quorvex::test {

ScriptedFtpServer::ScriptedFtpServer(QByteArray body, Quirks quirks) : body_(std::move(body)), quirks_(quirks)
{
    // Port 0 lets the system choose a free port, so url() and the EPSV reply must ask the sockets
    // for theirs.
    data_.listen(QHostAddress::LocalHost, 0);
    control_.listen(QHostAddress::LocalHost, 0);
    connect(&control_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* control = control_.nextPendingConnection()) {
            connect(control, &QTcpSocket::readyRead, this, [this, control] { answer(control); });
            connect(control, &QTcpSocket::disconnected, control, &QObject::deleteLater);
            control->write("220 ready\r\n");
        }
    });
    connect(&data_, &QTcpServer::newConnection, this, &ScriptedFtpServer::ship);
}

QString ScriptedFtpServer::url(const QString& path) const
{
    return QStringLiteral("ftp://127.0.0.1:%1%2").arg(control_.serverPort()).arg(path);
}

void ScriptedFtpServer::answer(QTcpSocket* control)
{
    const QByteArray passive = "229 passive (|||" + QByteArray::number(data_.serverPort()) + "|)\r\n";
    // An incomplete line stays in the socket until its rest arrives; several lines in one packet
    // are all answered.
    while (control->canReadLine()) {
        commands_ << control->readLine().trimmed();
        // Only the verb is put in upper case: "retr /a" counts as RETR, but commands_ keeps it as
        // sent.
        const QByteArray command = commands_.last().split(' ').value(0).toUpper();
        if (command == "USER") {
            control->write("331 password\r\n");
        } else if (command == "PASS") {
            control->write("230 logged in\r\n");
        } else if (command == "PWD") {
            control->write("257 \"/\"\r\n");
        } else if (command == "EPSV") {
            // The flag is cleared as it is read, so just one EPSV goes unanswered after an early
            // reply.
            if (!std::exchange(answered_, false))
                control->write(passive);
        } else if (command == "TYPE") {
            control->write("200 binary\r\n");
        } else if (command == "SIZE") {
            control->write("213 " + QByteArray::number(body_.size()) + "\r\n");
        } else if (command == "RETR") {
            control->write("150 sending\r\n");
            if (quirks_.answersEarly) {
                control->write("226 sent\r\n" + passive);
                answered_ = true;
            }
            // Must be set before ship(), which returns at once when no RETR is waiting.
            retrieving_ = control;
            ship();
        } else if (command == "QUIT") {
            if (!quirks_.withholdsQuitAnswer) {
                control->write("221 bye\r\n");
                control->disconnectFromHost();
            }
        } else {
            control->write("502 not here\r\n");
        }
    }
}

void ScriptedFtpServer::ship()
{
    if (!retrieving_ || !data_.hasPendingConnections())
        return;
    QTcpSocket* data = data_.nextPendingConnection();
    const bool endsLater = !quirks_.answersEarly && !quirks_.withholdsTransferEnd;
    // The lambda keeps its own guarded pointer, because retrieving_ is cleared below and the
    // client may drop the control connection first.
    connect(data, &QTcpSocket::disconnected, this, [this, data, control = retrieving_, endsLater] {
        data->deleteLater();
        if (endsLater && control)
            control->write("226 sent\r\n");
        emit bodySent();
    });
    retrieving_ = nullptr;
    data->write(body_);
    // Closes only after the pending bytes are written; the close marks the end of the file for the
    // client.
    data->disconnectFromHost();
}

}  // namespace quorvex::test
