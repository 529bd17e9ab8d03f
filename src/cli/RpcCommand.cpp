/*
 * Sends one JSON-RPC call to the remote control over HTTP and prints its result. rpc() reads the
 * method, its parameters and the options, finds the secret and the port, puts the token into the
 * parameters and waits for the answer. An error the remote control reports gives SomeFailed, and
 * an answer without a result or an error is treated as a failure to reach it.
 */
#include "cli/Cli.h"

#include "core/base/Wait.h"
#include "core/remote/RemoteSettings.h"
#include "core/settings/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

namespace quorvex::cli {

namespace {
// A whole list of 100,000 items answers in about this much.
constexpr qint64 largestAnswer = 256 * 1024 * 1024;

// Lets the prefix be left out: "getVersion" becomes "aria2.getVersion", while "system.listMethods"
// stays as typed.
QString methodName(const QString& method)
{
    return method.startsWith(QLatin1String("aria2.")) || method.startsWith(QLatin1String("system."))
               ? method
               : QStringLiteral("aria2.") + method;
}

// A token the user wrote as the first parameter is kept. A first parameter that is no string reads
// as an empty one here, so [0, 5] becomes ["token:...", 0, 5].
QJsonArray withToken(QJsonArray params, const QString& token)
{
    if (params.isEmpty() || !params.first().toString().startsWith(QLatin1String("token:")))
        params.prepend(token);
    return params;
}
}  // namespace

int rpc(const QStringList& args)
{
    QString method, host = QStringLiteral("127.0.0.1"), secret;
    std::optional<QJsonArray> params;
    std::optional<int> port;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Options may stand anywhere among the arguments. Of the other words the first is the
        // method, the second its parameters, and a third is refused.
        if (a == QLatin1String("--port") || a == QLatin1String("--host") || a == QLatin1String("--secret")) {
            if (i + 1 >= args.size())
                return usageError(a + QStringLiteral(" 需要一个值 needs a value"));
            const QString value = args[++i];
            if (a == QLatin1String("--port")) {
                bool ok = false;
                port = value.toInt(&ok);
                if (!ok || !counts::port.holds(*port))
                    return usageError(QStringLiteral("--port 应为 1 到 65535 must be 1 to 65535"));
            } else {
                (a == QLatin1String("--host") ? host : secret) = value;
            }
        } else if (method.isEmpty()) {
            method = methodName(a);
        } else if (!params) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(a.toUtf8(), &error);
            // An object is valid JSON too, so the kind is tested apart from the parse error.
            if (error.error != QJsonParseError::NoError || !document.isArray())
                return usageError(QStringLiteral("参数应为 JSON 数组 the parameters must be a JSON array: ") +
                                  a.left(200));
            params = document.array();
        } else {
            return usageError(QStringLiteral("多余的参数 unexpected argument: ") + a);
        }
    }
    if (method.isEmpty())
        return usageError(QStringLiteral("缺少方法 no method given (quorvexctl help rpc)"));
    // An empty --secret counts as none given. With a secret on the command line the database is
    // not opened here.
    if (secret.isEmpty()) {
        store::Database db;
        if (!openDatabase(db))
            return BadUsage;
        const std::optional<QString> kept = remote::remoteSecret(db);
        if (!kept)
            return usageError(QStringLiteral("无法读取远程控制的密钥 cannot read the remote control's secret: ") +
                              db.lastError().text());
        secret = *kept;
    }
    const QString token = QStringLiteral("token:") + secret;
    QJsonArray sent = params.value_or(QJsonArray());
    // The calls sit in a list inside the parameter list, so the first parameter must itself be an
    // array.
    if (method == QLatin1String("system.multicall")) {
        if (sent.isEmpty() || !sent.first().isArray())
            return usageError(QStringLiteral("system.multicall 的参数应为 [[调用…]] takes [[calls…]]"));
        // Each call of a multicall brings its own secret.
        QJsonArray calls;
        for (const QJsonValue& call : sent.first().toArray()) {
            // For example {"methodName":"tellStopped","params":[0,5]} goes out as
            // aria2.tellStopped with the token in front of 0. The outer call gets no token.
            QJsonObject entry = call.toObject();
            entry.insert(QStringLiteral("methodName"), methodName(entry.value(QLatin1String("methodName")).toString()));
            entry.insert(QStringLiteral("params"), withToken(entry.value(QLatin1String("params")).toArray(), token));
            calls.append(entry);
        }
        sent = QJsonArray{calls};
    } else {
        sent = withToken(sent, token);
    }
    const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), QStringLiteral("quorvexctl")},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), sent}};

    // A port from the command line goes before the one in the settings.
    const int usedPort = port.value_or(settings::number(keys::remotePort));
    const QString where = host + QLatin1Char(':') + QString::number(usedPort);
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);  // the remote control is on this machine or the user's own network
    QNetworkRequest post(QUrl(QStringLiteral("http://%1/jsonrpc").arg(where)));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(post, QJsonDocument(request).toJson(QJsonDocument::Compact));
    // Nothing is read from the reply until it ends, so bytesAvailable() is the size of all that
    // has arrived. The abort makes the reply finish, which also ends the wait below.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > largestAnswer)
            reply->abort();
    });
    const WaitEnd end = Wait(nullptr).until(reply, &QNetworkReply::finished).timeout(std::chrono::seconds(60)).exec();
    // An answer over the limit is taken as an empty body and so ends in the failure message below.
    const QByteArray body = reply->bytesAvailable() <= largestAnswer ? reply->readAll() : QByteArray();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString failure = reply->errorString();
    reply->deleteLater();
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    // The body decides, not the HTTP status: a reply with an error status whose JSON holds "error"
    // goes on to the branch below and shows the remote control's own message.
    if (end != WaitEnd::Finished ||
        (!answer.contains(QLatin1String("result")) && !answer.contains(QLatin1String("error"))))
        return usageError(QStringLiteral("无法连接远程控制 cannot reach the remote control at ") + where +
                          QStringLiteral(": ") + (end == WaitEnd::TimedOut ? QStringLiteral("time-out") : failure) +
                          (status ? QStringLiteral(" (HTTP %1)").arg(status) : QString()));
    if (answer.contains(QLatin1String("error"))) {
        const QJsonObject error = answer.value(QLatin1String("error")).toObject();
        err() << QStringLiteral("quorvexctl: rpc: ") << printable(error.value(QLatin1String("message")).toString())
              << QStringLiteral(" (") << error.value(QLatin1String("code")).toInt() << QStringLiteral(")") << Qt::endl;
        return SomeFailed;
    }
    // JSON escapes every control character of its strings: nothing raw reaches the terminal.
    const QJsonValue result = answer.value(QLatin1String("result"));
    // QJsonDocument takes an array or an object, so a bare value is wrapped in an array and the
    // two brackets are cut off again: "OK" becomes ["OK"] and is printed as "OK", quotes included.
    // The compact form ends without a line break, so one is added; the indented form brings its
    // own.
    out() << (result.isObject()  ? QString::fromUtf8(QJsonDocument(result.toObject()).toJson())
              : result.isArray() ? QString::fromUtf8(QJsonDocument(result.toArray()).toJson())
                                 : QString::fromUtf8(QJsonDocument(QJsonArray{result}).toJson(QJsonDocument::Compact))
                                           .chopped(1)
                                           .mid(1) +
                                       QLatin1Char('\n'));
    return Success;
}

}  // namespace quorvex::cli
