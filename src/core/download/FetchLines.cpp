/*
 * Turns the events of one fetch into text and bar positions for the download window. Phase and
 * length events, then progress, each overwrite the connection line, the size line or the bar. The
 * end event chooses between success and error wording. The error line's text is built by a free
 * function, which other code can call to describe a failure in the same words. Nothing is
 * remembered between events, so each line shows just what was last written to it.
 */
#include "core/download/FetchLines.h"

#include "core/download/DownloadUi.h"

#include <curl/curl.h>

#include <limits>
#include <optional>

namespace quorvex {

namespace {

const QString successText = QStringLiteral("下载成功！");
const QString receivedText = QStringLiteral("数据接收完毕!");
const QString badAddressText = QStringLiteral("地址错误，请重输一遍！");
const QString connectFailedText = QStringLiteral("网络连接失败！");
const QString errorStateText = QStringLiteral(" 发生错误!");

QString kiloBytes(qint64 bytes)
{
    // A kilobyte is 1000 bytes here, not 1024: 1536 bytes read as "1.54".
    return QString::number(static_cast<double>(bytes) / 1000.0, 'f', 2);
}

QString phaseText(FetchPhase phase)
{
    switch (phase) {
    case FetchPhase::Resolving:
        return QStringLiteral(" 查询主机的 IP ...");
    case FetchPhase::Resolved:
        return QStringLiteral(" 已经查到主机的 IP!");
    case FetchPhase::Connecting:
        return QStringLiteral(" 连接中 ...");
    case FetchPhase::Connected:
        return QStringLiteral(" 连接成功!");
    case FetchPhase::Sending:
        return QStringLiteral(" 请求传送数据 ...");
    case FetchPhase::Sent:
        return QStringLiteral(" 请求传送数据成功!");
    case FetchPhase::Waiting:
        return QStringLiteral(" 正在等候回应 ...");
    case FetchPhase::Receiving:
        return QStringLiteral(" 数据接收中 ...");
    case FetchPhase::Complete:
        return QStringLiteral(" 接收完毕!");
    default:
        // A phase without wording of its own shows as its bare number.
        return QString::number(static_cast<int>(phase));
    }
}

QString statusText(int code, const QString& message)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return badAddressText;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return connectFailedText;
    default:
        return QString::number(code) + message;
    }
}

std::optional<net::TlsProblem> tlsProblemOf(const FetchResult& result)
{
    // With a file error set, the code and message are not examined for a TLS cause, so a failed
    // write is never explained as a refused connection.
    return result.fileError == 0 ? net::curlTlsProblem(result.code, result.message) : std::nullopt;
}

}  // namespace

QString fetchErrorText(const FetchResult& result, const net::Trust& trust)
{
    if (result.stopped || result.code == CURLE_OK)
        return {};
    const QString error = QString::number(result.code) + QLatin1Char(':') + result.message + QLatin1Char('/') +
                          (result.fileError != 0 ? QStringLiteral("file") : QStringLiteral("libcurl"));
    // A refused secure connection is told in words first, then as libcurl put it.
    const std::optional<net::TlsProblem> tls = tlsProblemOf(result);
    return tls ? trust.reasonFor(*tls) + QStringLiteral("：") + error : error;
}

void FetchLines::fetchPhase(FetchPhase phase)
{
    ui_.setConnectionLine(phaseText(phase));
}

void FetchLines::fetchLength(qint64 length)
{
    // A negative length means the size is unknown: the bar and the size line stay as they were,
    // and fetchProgress then shows the received amount without a total.
    if (length < 0)
        return;
    // The bar counts one more than the bytes; the largest length a header can give has no more.
    ui_.setProgressMaximum(length < std::numeric_limits<qint64>::max() ? length + 1 : length);
    ui_.setProgressValue(0);
    ui_.setSizeLine(QLatin1String("0/") + kiloBytes(length) + QLatin1String(" KB"));
}

void FetchLines::fetchProgress(qint64 received, qint64 length)
{
    if (length >= 0) {
        // Matches the maximum set in fetchLength: for 500 bytes the bar ends at 501 of 501, and an
        // empty file still fills it, at 1 of 1.
        ui_.setProgressValue(received + 1);
        ui_.setSizeLine(kiloBytes(received) + QLatin1Char('/') + kiloBytes(length) + QLatin1String(" KB"));
    } else {
        ui_.setSizeLine(kiloBytes(received) + QLatin1String(" KB"));
    }
}

void FetchLines::fetchEnded(const FetchResult& result)
{
    // A stopped fetch leaves the lines as they last stood.
    if (result.stopped)
        return;
    if (result.whole()) {
        ui_.setCaption(successText);
        ui_.setStatusLine(successText);
    } else if (result.code != CURLE_OK) {
        const std::optional<net::TlsProblem> tls = tlsProblemOf(result);
        const QString code = QString::number(result.code);
        ui_.setErrorLine(fetchErrorText(result, trust_));
        ui_.setConnectionLine(errorStateText + code + QLatin1Char(' ') + result.message);
        ui_.setStatusLine(tls ? trust_.reasonFor(*tls) : statusText(result.code, result.message));
        // Returning here keeps the received text below from replacing the error just put on the
        // connection line.
        return;
    }
    ui_.setConnectionLine(receivedText);
}

}  // namespace quorvex
