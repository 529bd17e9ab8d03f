#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace quorvex::test {

// A scripted FTP peer on free 127.0.0.1 ports for replies that pyftpdlib does not give. Every
// RETR gets the same body over a passive data connection; the quirks make it hold back the reply
// that ends a download ("226") or the answer to QUIT, or send replies before they are asked for.
// It runs in the test's thread, served by whatever event loop waits there.
class ScriptedFtpServer : public QObject {
    Q_OBJECT
public:
    struct Quirks {
        // Sends "226" and the answer to the next EPSV together with "150": on a reused connection
        // curl then reads that answer in the step in which it sends EPSV.
        bool answersEarly = false;
        bool withholdsTransferEnd = false;  // never sends "226"
        bool withholdsQuitAnswer = false;   // never answers QUIT
    };

    ScriptedFtpServer(QByteArray body, Quirks quirks);

    // "ftp://127.0.0.1:PORT" + path; path starts with "/".
    QString url(const QString& path) const;
    // Every command line received, in order of arrival, without its line end.
    const QList<QByteArray>& commands() const { return commands_; }

signals:
    // The whole body went out and its data connection is closed.
    void bodySent();

private:
    void answer(QTcpSocket* control);
    void ship();

    QByteArray body_;
    Quirks quirks_;
    QTcpServer control_;
    QTcpServer data_;
    QPointer<QTcpSocket> retrieving_;  // the control connection whose RETR waits for its data connection
    bool answered_ = false;            // the next EPSV has its answer
    QList<QByteArray> commands_;
};

}  // namespace quorvex::test
