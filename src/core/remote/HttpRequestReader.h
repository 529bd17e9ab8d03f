#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace quorvex::remote {

// The bounds of what a client of the remote control may send.
namespace limits {
inline constexpr qsizetype head = 16 * 1024;  // request line and header lines
inline constexpr int headerLines = 100;
inline constexpr qsizetype message = 2 * 1024 * 1024;  // a body, a WebSocket message
}  // namespace limits

struct HttpRequest {
    QByteArray method;  // as sent: "POST", "GET", "OPTIONS"...
    QByteArray path;    // the target before any '?'
    QByteArray query;   // after the '?', without it
    int minorVersion = 1;
    QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case, values trimmed
    QByteArray body;

    // The value of the first header of the name (lower case), null when there is none.
    QByteArray header(QByteArrayView name) const;
    bool keepAlive() const;
    // A GET that asks to become a WebSocket.
    bool isWebSocketUpgrade() const;
};

// Reads one HTTP/1.x request off a connection's bytes as they arrive: the head at most 16 KiB in at
// most 100 lines, a body only by Content-Length and at most 2 MiB. Anything else is refused with the
// status to answer; what follows a request stays for the next one.
class HttpRequestReader {
public:
    enum class State { More, Done, Refused };
    State take(QByteArrayView bytes);
    State state() const { return state_; }
    // The head has come whole: the request's line and headers can be read, its body may still come.
    bool headComplete() const { return headRead_; }
    const HttpRequest& request() const { return request_; }
    // Once Refused: 400, 405, 411, 413, 431, 501 or 505.
    int refusalStatus() const { return refusalStatus_; }
    // Starts on the next request of the connection with the bytes that came after this one.
    State next();

private:
    State refuse(int status);
    State readHead();

    State state_ = State::More;
    QByteArray pending_;
    HttpRequest request_;
    qsizetype bodyLength_ = 0;
    bool headRead_ = false;
    int refusalStatus_ = 0;
};

// The reason phrase of the status codes this server answers with.
QByteArray reasonPhrase(int status);
// A response with Content-Length and Cache-Control: no-cache; extra header lines end with CR LF.
QByteArray httpResponse(int status, QByteArrayView contentType, QByteArrayView body, QByteArrayView extraHeaders = {},
                        bool keepAlive = true);

}  // namespace quorvex::remote
