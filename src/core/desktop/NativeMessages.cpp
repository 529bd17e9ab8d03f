/*
 * Turns the byte stream of a browser's native messaging into checked link requests, and answers
 * back into bytes. FrameReader buffers input until a frame is whole, takeMessage gives out its
 * JSON, and readMessage parses that into a Message, with readLink checking the links one by one.
 * Both parsers return either a whole result or a reason as text, so a caller never gets half a
 * message. taken and refused build answers, and frame puts the length before them.
 */
#include "core/desktop/NativeMessages.h"

#include "core/list/WrappedLinks.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

namespace quorvex::desktop::native {

namespace {
const QString tooLong = QStringLiteral("消息超过 1 MiB message over 1 MiB");

// A field that is absent or of the kind asked for.
bool isKind(const QJsonValue& value, QJsonValue::Type kind)
{
    // An explicit JSON null has the type Null, not Undefined, so {"name":null} is refused while a
    // missing name passes.
    return value.isUndefined() || value.type() == kind;
}

std::variant<HandedLink, QString> readLink(const QJsonValue& value)
{
    const QString wrong =
        QStringLiteral("不是 {url, name, referrer, headers} 对象 not a {url, name, referrer, headers} object");
    if (!value.isObject())
        return wrong;
    const QJsonObject object = value.toObject();
    const QJsonValue url = object.value(QLatin1String("url"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue referrer = object.value(QLatin1String("referrer"));
    const QJsonValue headers = object.value(QLatin1String("headers"));
    // Only url must be present. The others may be absent and then become an empty text or object
    // below.
    if (!url.isString() || !isKind(name, QJsonValue::String) || !isKind(referrer, QJsonValue::String) ||
        !isKind(headers, QJsonValue::Object))
        return wrong;
    // A page's download client link goes in as the address it wraps.
    const IncomingAddress address = unwrapAddress(url.toString());
    if (address.refused())
        return address.bothLanguages();
    HandedLink link{address.url, name.toString(), referrer.toString(), {}};
    const QJsonObject fields = headers.toObject();
    if (fields.size() > linkBounds::headerCount)  // before the fields are copied
        return QStringLiteral("请求头超过 32 个 more than 32 headers");
    for (auto field = fields.begin(); field != fields.end(); ++field) {
        if (!field.value().isString())
            return QStringLiteral("请求头的值不是文本 a header's value is not text");
        link.headers.append({field.key(), field.value().toString()});
    }
    // Checked last, on the finished link, so the bounds apply to the unwrapped address and not to
    // the wrapper that was sent.
    if (const std::optional<QString> problem = linkProblem(link))
        return *problem;
    return link;
}
}  // namespace

std::variant<Message, QString> readMessage(QByteArrayView json)
{
    // Measured before the copy and the parse, so an oversized message costs neither. Exactly
    // maxMessage bytes still pass.
    if (json.size() > maxMessage)
        return tooLong;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("消息不是 JSON 对象 the message is not a JSON object");
    const QJsonObject object = document.object();
    // A type that is missing or not text becomes an empty string, which matches neither name below
    // and ends as an unknown type.
    const QString type = object.value(QLatin1String("type")).toString();
    if (type == QLatin1String("version"))
        return Message{Version{}};
    if (type != QLatin1String("add"))
        return QStringLiteral("未知的消息类型 unknown message type");

    const QJsonValue open = object.value(QLatin1String("open"));
    const QJsonValue links = object.value(QLatin1String("links"));
    if (!isKind(open, QJsonValue::Bool))
        return QStringLiteral("open 不是 true 或 false open is not true or false");
    if (!links.isArray())
        return QStringLiteral("links 不是数组 links is not an array");
    const QJsonArray array = links.toArray();
    if (array.isEmpty())
        return QStringLiteral("没有链接 no links");
    if (array.size() > maxLinks)
        return QStringLiteral("链接超过 10000 个 more than 10000 links");
    Add add;
    add.open = open.toBool();
    add.links.reserve(size_t(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto link = readLink(array.at(i));
        // The first bad link ends the reading and drops the links gathered so far. Index 0 is
        // reported as link 1. The reason is appended after arg has run, so a %1 inside it stays as
        // it is.
        if (auto* why = std::get_if<QString>(&link))
            return QStringLiteral("第 %1 个链接 link %1: ").arg(i + 1) + *why;
        add.links.push_back(std::move(std::get<HandedLink>(link)));
    }
    return Message{std::move(add)};
}

FrameReader::State FrameReader::take(QByteArrayView bytes)
{
    // Refused is final: without a usable length there is no telling where the next frame starts.
    if (state_ == State::Refused)
        return state_;
    pending_ += bytes;
    // While a whole message waits to be taken, new bytes are only buffered; takeMessage judges
    // them afterwards.
    if (state_ == State::Message || pending_.size() < 4)
        return state_;
    quint32 length = 0;
    // Copying the bytes keeps the machine's own order and asks no alignment of the buffer.
    std::memcpy(&length, pending_.constData(), sizeof length);
    if (length > maxMessage) {
        pending_.clear();
        return state_ = State::Refused;
    }
    return state_ = pending_.size() - 4 >= qsizetype(length) ? State::Message : State::More;
}

QByteArray FrameReader::takeMessage()
{
    if (state_ != State::Message)
        return {};
    quint32 length = 0;
    std::memcpy(&length, pending_.constData(), sizeof length);
    QByteArray message = pending_.mid(4, length);
    pending_.remove(0, 4 + qsizetype(length));
    state_ = State::More;
    // The next frame's length now stands at the front, and the empty take judges it. With 10 bytes
    // buffered and a length of 2, 6 are removed and the 4 left are the next length. Without this
    // call a second message that arrived in the same read would go unnoticed until more input
    // came.
    take({});
    return message;
}

std::optional<QString> FrameReader::problem() const
{
    if (state_ == State::Refused)
        return tooLong;
    if (state_ == State::More && !pending_.isEmpty())
        return QStringLiteral("消息不完整 message cut short");
    return std::nullopt;
}

QByteArray frame(const QJsonObject& answer)
{
    const QByteArray json = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    const quint32 length = quint32(json.size());
    // The length counts the JSON alone: {"ok":true,"taken":2} has 21 bytes, so its frame has 25.
    QByteArray out(sizeof length, Qt::Uninitialized);
    std::memcpy(out.data(), &length, sizeof length);
    return out + json;
}

QJsonObject taken(int count)
{
    return {{QStringLiteral("ok"), true}, {QStringLiteral("taken"), count}};
}

QJsonObject refused(const QString& why)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
}

}  // namespace quorvex::desktop::native
