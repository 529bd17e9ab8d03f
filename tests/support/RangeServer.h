#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>

namespace quorvex::test {

// A web server on a free 127.0.0.1 port for one file, byte-exact where nginx cannot be: it answers
// Range and If-Range requests (or ignores them; a range past the end gets 416), can change the file after the first
// answer, can cut one range off halfway, and counts the connections it holds open at once. Bodies go out in small parts
// from the event loop, so several connections are in flight together.
class RangeServer : public QObject {
public:
    struct Options {
        bool ignoresRanges = false;
        // Every answer after the first serves changed, under another ETag.
        QByteArray changed;
        // The first range that does not start at 0 ends after half of its bytes.
        bool dropsOneRange = false;
        // The first answer ends after this many bytes of its body; -1: never.
        qint64 cutsFirstAt = -1;
        // Range requests get the whole file, with the validators all the same.
        bool wholeToRanges = false;
        // A whole answer sends this many bytes, then holds the rest back for good; -1: all.
        qint64 holdsWholeAfter = -1;
    };

    RangeServer(QByteArray body, Options options);
    QString url() const;

    int most = 0;             // connections open at once, at most
    int wholeToRanged = 0;    // range requests answered with the whole file
    int partial = 0;          // 206 answers
    QList<QByteArray> heads;  // every request's head, in order

private:
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& head);
    void pump(QTcpSocket* socket);
    int alive() const;

    QList<QTcpSocket*> sockets_;  // before the server, whose sockets tell their end as it goes
    QTcpServer server_;
    QByteArray body_;
    Options options_;
    int requests_ = 0;
    bool dropped_ = false;
};

}  // namespace quorvex::test
