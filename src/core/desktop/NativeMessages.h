#pragma once

#include "core/desktop/HandedLinks.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

// The messages a browser extension sends its native host: JSON, each behind its length in four bytes
// of the machine's own order, as browsers frame them on the host's standard input and output.
namespace quorvex::desktop::native {

constexpr qint64 maxMessage = 1024 * 1024;
constexpr int maxLinks = 10000;

// What the extension asks.
struct Add {
    std::vector<HandedLink> links;  // at least one, each checked by linkProblem
    bool open = false;              // start the window when none is open
};
struct Version {};
using Message = std::variant<Add, Version>;

// Reads one message: {"type":"add","links":[{"url","name","referrer","headers":{…}}…],"open":bool}
// or {"type":"version"}. Unknown fields are left alone; a link's address is unwrapped as
// unwrapAddress does. A field of the wrong kind, more than maxLinks links, or one link whose wrapper
// is refused or that linkProblem refuses refuses the whole message. The refusal is a reason in
// Chinese and English.
std::variant<Message, QString> readMessage(QByteArrayView json);

// Splits the bytes of standard input into messages, however they arrive.
class FrameReader {
public:
    enum class State { More, Message, Refused };
    // Takes bytes as they come: Message once one is whole, Refused for a length over maxMessage.
    State take(QByteArrayView bytes);
    State state() const { return state_; }
    // The message that is whole; the state then tells whether the next one is whole too.
    QByteArray takeMessage();
    // Why the input fails: a length over maxMessage, or, once the input has ended, a message cut short.
    std::optional<QString> problem() const;

private:
    QByteArray pending_;
    State state_ = State::More;
};

// The answer in its frame.
QByteArray frame(const QJsonObject& answer);
QJsonObject taken(int count);
QJsonObject refused(const QString& why);

}  // namespace quorvex::desktop::native
