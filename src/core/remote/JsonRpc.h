#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace quorvex::remote {

// The codes of aria2's JSON-RPC errors: the protocol's own, and 1 for every failure of a method.
namespace rpcCode {
inline constexpr int parse = -32700;
inline constexpr int invalidRequest = -32600;
inline constexpr int invalidParams = -32602;
inline constexpr int failed = 1;
}  // namespace rpcCode

struct RpcError {
    int code = rpcCode::failed;
    QString message;
};

// One call as a request or a multicall entry brings it, its token not yet taken off.
struct RpcCall {
    QJsonValue id;  // null for a multicall entry
    QString method;
    QJsonArray params;
};

// What one request object of a message reads as: a call, or the error to answer in its place.
using RpcRequest = std::variant<RpcCall, std::pair<QJsonValue, RpcError>>;

// A client's message: one request or a batch of them.
struct RpcMessage {
    bool batch = false;
    std::vector<RpcRequest> requests;
};

inline constexpr int maxCalls = 10000;  // in a batch and in a multicall

// Reads a POST body or a WebSocket message. "json-rpc" stands for "jsonrpc", as aria2.js writes it;
// an id is required, as aria2 requires it. A message that is not JSON, or a batch of more than
// maxCalls, is refused whole: the error is what to answer.
std::variant<RpcMessage, RpcError> readMessage(QByteArrayView body);
// Reads the query of "GET /jsonrpc?method=M&id=I&params=BASE64": one request.
RpcRequest readQuery(QByteArrayView query);

// The answer object to one request.
QJsonObject resultObject(const QJsonValue& id, const QJsonValue& result);
QJsonObject errorObject(const QJsonValue& id, const RpcError& error);
// A notification, as aria2 sends them over WebSocket: {"jsonrpc":"2.0","method":M,"params":[{"gid":G}]}.
QByteArray notification(const QString& method, const QString& gid);

// The secret as the first parameter: "token:SECRET" taken off params. Compared in constant time;
// an empty secret never matches.
bool takeToken(QJsonArray& params, const QString& secret);
bool sameSecret(const QString& given, const QString& secret);

}  // namespace quorvex::remote
