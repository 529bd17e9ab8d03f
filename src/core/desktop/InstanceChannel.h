#pragma once

#include "core/desktop/HandedLinks.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QLocalServer;

namespace quorvex::desktop {

// What another start of the program, or quorvexctl, asks of the window open on the same database.
struct WindowRequest {
    QStringList addresses;          // added as the command line adds them
    std::vector<HandedLink> links;  // added checked, with their names (addHandedLinks)
    bool raise = false;             // bring the window to the front
    bool takeHandover = false;      // take the links newly handed over through the transition table
};

// The channel of the window open on this database file for this user: a socket named after the user
// and a hash of the machine's name and the file's path, in a folder of the user's own below the cache
// folder, made 0700 and checked (the user's, private, not a link). nullopt, with the reason, when no
// such folder can be had.
std::optional<QString> channelName(const QString& databaseFile, QString* error = nullptr);

// The request as the channel carries it: a greeting line, a line per address (base64 of its UTF-8),
// per link (its fields in base64, apart) and per flag, and "end".
QByteArray encodeRequest(const WindowRequest& request);

// Reads one request off the channel's bytes as they arrive. Anything but a request, a link that
// linkProblem refuses, a line longer than 64 KiB, more than 10,000 addresses and links, more than 16
// other lines or more than 4 MiB refuses it; what follows its end is not read.
class RequestReader {
public:
    enum class State { More, Done, Refused };
    State take(QByteArrayView bytes);
    State state() const { return state_; }
    // Complete once the state is Done.
    const WindowRequest& request() const { return request_; }

private:
    bool takeLine(QByteArrayView line);
    bool takeLink(QByteArrayView fields);

    State state_ = State::More;
    QByteArray pending_;  // the start of a line
    qint64 bytes_ = 0;
    int entries_ = 0;  // addresses and links
    int otherLines_ = 0;
    bool greeted_ = false;
    WindowRequest request_;
};

enum class Delivery {
    Delivered,  // the window has the request
    NoWindow,   // no window listens on the channel
    Refused,    // something listens but did not take the request
};

// Hands the request to the window listening on the channel; waits a few seconds at most.
Delivery sendToWindow(const QString& channel, const WindowRequest& request);

// The window's end of the channel. A peer of another user, one that sends anything but a request,
// a line longer than 64 KiB, too many lines, or takes too long, is dropped and nothing it sent is used.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    enum class Claim {
        Listening,   // this process is the channel's window now
        HandedOver,  // a window took the request: this process has nothing more to do
        Refused,     // a window is there but did not take the request
        Failed,      // no channel could be made (errorString)
    };
    // Makes this process the one window of the channel: hands the request to a window that answers,
    // or else listens, replacing the socket a crashed window left behind.
    Claim claim(const QString& channel, const WindowRequest& request);
    QString errorString() const { return error_; }

    // Called for each request once its peer has been answered, from the event loop. Requests that
    // came before the handler was set are handed to it now, in order.
    void setHandler(std::function<void(const WindowRequest&)> handler);

private:
    void accept();
    void deliver(WindowRequest request);

    QLocalServer* server_;
    QString error_;
    std::function<void(const WindowRequest&)> handler_;
    std::vector<WindowRequest> waiting_;
};

}  // namespace quorvex::desktop
