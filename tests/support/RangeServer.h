#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>

namespace quorvex::test {

// A web server on a free 127.0.0.1 port for one file, byte-exact where nginx cannot be: it answers
// Range and If-Range requests (or ignores them; a range past the end gets 416), can change the file after the first
// answer, can cut one range off halfway, lie about ranges, serve one range slowly, and counts the connections it holds
// open at once. Bodies go out in small parts from the event loop, so several connections are in flight together.
class RangeServer : public QObject {
public:
    struct Options {
        bool ignoresRanges = false;
        // Every answer after the first serves changed, under another ETag (or date).
        QByteArray changed;
        // The first range that does not start at 0 ends after half of its bytes.
        bool dropsOneRange = false;
        // The first answer ends after this many bytes of its body; -1: never.
        qint64 cutsFirstAt = -1;
        // Range requests get the whole file, with the validators all the same.
        bool wholeToRanges = false;
        // A range that does not start at 0 is answered up to the end of the file, and what comes
        // a little after the range asked for is held back for good.
        bool answersPastRange = false;
        // Last-Modified dates instead of ETags.
        bool datesOnly = false;
        // Ranges are served from the file as it is now, whatever If-Range says.
        bool ignoresIfRange = false;
        // Lies: a range answer starts this much after the start asked for; answers after the first
        // name a total this much larger; a request without Range gets this many bytes as a 206 (-1: never).
        qint64 shiftsRanges = 0;
        qint64 laterTotalsOff = 0;
        qint64 partToWhole = -1;
        // Range answers give the total as "*", not known.
        bool unknownTotal = false;
        // A range that does not start at 0 is answered "503 Service Unavailable".
        bool busyParts = false;
        // Every answer comes after an interim "103 Early Hints".
        bool earlyHints = false;
        // The first range that holds this byte comes at about 16 KB a second (-1: none), its first
        // slowBytes (-1: all of it); with rivalsStall, a later range that holds it sends its header
        // and then nothing.
        qint64 slowAt = -1;
        qint64 slowBytes = -1;
        bool rivalsStall = false;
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
    int slowServed_ = 0;  // requests for the slow range so far
};

}  // namespace quorvex::test
