/*
 * Turns a posted body or a query string into JSON-RPC requests and builds the objects sent back.
 * Each request read is either a call or an id paired with an error, so one bad entry of a batch is
 * answered on its own while the others go on. Only an unparsable body or an oversized batch fails
 * as a whole. takeToken() works on a call's parameters and strips the secret from them before a
 * method uses them.
 */
#include "core/remote/JsonRpc.h"

#include <QJsonDocument>

namespace quorvex::remote {

namespace {
RpcRequest readRequest(const QJsonValue& value)
{
    if (!value.isObject())
        return std::pair{QJsonValue(), RpcError{rpcCode::invalidRequest, QStringLiteral("Invalid Request.")}};
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue method = object.value(QLatin1String("method"));
    // A call without an id is refused, so clients cannot send notifications; "id": null is present
    // and accepted. When only the method is wrong, the error carries the id, so the client can
    // match it.
    if (id.isUndefined() || !method.isString())
        return std::pair{id.isUndefined() ? QJsonValue() : id,
                         RpcError{rpcCode::invalidRequest, QStringLiteral("Invalid Request.")}};
    const QJsonValue params = object.value(QLatin1String("params"));
    // Named parameters, sent as an object, are refused. Absent ones are allowed and become an
    // empty array below.
    if (!params.isUndefined() && !params.isArray())
        return std::pair{id, RpcError{rpcCode::invalidParams, QStringLiteral("Invalid params.")}};
    return RpcCall{id, method.toString(), params.toArray()};
}
}  // namespace

std::variant<RpcMessage, RpcError> readMessage(QByteArrayView body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return RpcError{rpcCode::parse, QStringLiteral("Parse error.")};
    RpcMessage message;
    if (document.isObject()) {
        message.requests.push_back(readRequest(document.object()));
        return message;
    }
    const QJsonArray batch = document.array();
    // Checked before any entry is read, so too large a batch gets one error and runs none of its
    // calls.
    if (batch.size() > maxCalls)
        return RpcError{rpcCode::invalidRequest,
                        QStringLiteral("一次最多 %1 个请求 at most %1 requests in a batch").arg(maxCalls)};
    // Set for a batch of one as well, which keeps it distinct from a single object. An empty array
    // gives a batch with no requests.
    message.batch = true;
    message.requests.reserve(size_t(batch.size()));
    for (const QJsonValue& value : batch)
        message.requests.push_back(readRequest(value));
    return message;
}

RpcRequest readQuery(QByteArrayView query)
{
    // QUrlQuery would take '+' for a blank; base64 has '+' and browsers often leave it unencoded.
    QString method, id, params;
    bool hasMethod = false, hasId = false, hasParams = false;
    // Split before percent-decoding, so that an encoded "%26" stays inside its value. Only the
    // first "=" separates: "params=W10=" keeps its padding and decodes to "[]". Of a repeated name
    // the last value counts.
    for (const QByteArray& pair : query.toByteArray().split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QString value =
            QString::fromUtf8(QByteArray::fromPercentEncoding(equals < 0 ? QByteArray() : pair.sliced(equals + 1)));
        if (name == "method")
            method = value, hasMethod = true;
        else if (name == "id")
            id = value, hasId = true;
        else if (name == "params")
            params = value, hasParams = true;
        else if (name == "jsoncallback")
            // A script tag of any web page could read the answer: no JSONP here.
            return std::pair{
                QJsonValue(hasId ? QJsonValue(id) : QJsonValue()),
                RpcError{rpcCode::invalidRequest, QStringLiteral("不支持 JSONP jsoncallback is not offered")}};
    }
    // Presence is what matters: "id=" counts as given, with an empty id.
    if (!hasMethod || !hasId)
        return std::pair{QJsonValue(), RpcError{rpcCode::invalidRequest, QStringLiteral("Invalid Request.")}};
    QJsonArray array;
    if (hasParams) {
        // fromBase64() skips characters outside its alphabet, so a damaged value is noticed by the
        // JSON parser rather than here. An empty "params=" fails there too, while leaving params
        // out gives an empty array.
        const QByteArray json = QByteArray::fromBase64(params.toLatin1());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return std::pair{QJsonValue(id), RpcError{rpcCode::invalidParams, QStringLiteral("Invalid params.")}};
        array = document.array();
    }
    // The id from a query is a JSON string in the answer: "id=1" comes back as "1", not as a
    // number.
    return RpcCall{QJsonValue(id), method, array};
}

QJsonObject resultObject(const QJsonValue& id, const QJsonValue& result)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("result"), result}};
}

QJsonObject errorObject(const QJsonValue& id, const RpcError& error)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("error"),
             QJsonObject{{QStringLiteral("code"), error.code}, {QStringLiteral("message"), error.message}}}};
}

// Carries no id, which in JSON-RPC means that no reply is expected. The gid sits in an object
// inside the params array: [{"gid":"..."}].
QByteArray notification(const QString& method, const QString& gid)
{
    const QJsonObject object{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                             {QStringLiteral("method"), method},
                             {QStringLiteral("params"), QJsonArray{QJsonObject{{QStringLiteral("gid"), gid}}}}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool sameSecret(const QString& given, const QString& secret)
{
    const QByteArray a = given.toUtf8();
    const QByteArray b = secret.toUtf8();
    // Every byte of the longer is looked at, whatever the first difference: the time tells nothing.
    unsigned difference = unsigned(a.size() != b.size()) | unsigned(b.isEmpty());
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}

// For "token:abc" the part compared is "abc", after the six characters of the prefix. The entry is
// removed even when the secret is wrong. Without the prefix, or when the first parameter is not a
// string, params stays as it was and the answer is false.
bool takeToken(QJsonArray& params, const QString& secret)
{
    const QString first = params.isEmpty() ? QString() : params.first().toString();
    if (!first.startsWith(QLatin1String("token:")))
        return false;
    params.removeFirst();
    return sameSecret(first.mid(6), secret);
}

}  // namespace quorvex::remote
