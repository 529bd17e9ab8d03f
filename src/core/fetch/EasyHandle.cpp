#include "core/fetch/EasyHandle.h"

#include "core/fetch/TransferWorker.h"

#include <algorithm>

namespace quorvex {

namespace {
// Large reads keep a loopback gigabyte at curl's own speed.
constexpr long receiveBufferSize = 512 * 1024;
// A file that may come over several connections is first asked for this much.
constexpr qint64 firstPartLength = 1024 * 1024;
}  // namespace

void setUpHandle(TransferJob& job, const HandleCalls& calls, const char* protocols)
{
    static const QByteArray userAgent = QByteArrayLiteral("Quorvex/" QUORVEX_VERSION);
    CURL* easy = job.easy;
    curl_easy_setopt(easy, CURLOPT_URL, job.url.constData());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job.error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE,
                     job.share ? job.share->receiveBuffer(receiveBufferSize) : receiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_SHARE, calls.share);
    // The segments of a file go over HTTP/1.1: each has a connection of its own,
    // so that a server's cap per connection is not the file's. Small files of one site share one
    // HTTP/2 connection, as curl -Z does: a new one waits to learn whether the first multiplexes.
    if (job.group)
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    else if (job.url.startsWith("https:"))
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, job.hopFor ? 0L : 1L);  // else each hop is a job's own
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // An error page is not the resource; the worker drops it itself rather than have curl close
    // the connection (CURLOPT_FAILONERROR), which would cost every failed link a new one.
    // A stop must not wait for a name lookup that hangs.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // curl waits for an FTP server's closing replies inside its own call; within the response
    // wait, not curl's two minutes, such a job ends by itself.
    const auto replyWait = std::chrono::ceil<std::chrono::seconds>(job.responseWait);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(std::max<qint64>(1, replyWait.count())));
    // The route the probe takes. From the environment curl finds it for each connection by the
    // probe's rule, so each host and scheme of a redirect gets its own, as each hop of an analysis
    // does; a proxy of the settings takes every host ("" goes straight), whatever no_proxy says.
    const net::ProxyRoute& route = job.proxy;
    if (!route.fromEnvironment) {
        curl_easy_setopt(easy, CURLOPT_PROXY, route.server ? route.server->curlAddress().constData() : "");
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    }
    if (route.server) {
        if (!route.fromEnvironment && !route.server->user.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, route.server->user.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, route.server->password.toUtf8().constData());
        }
        // FTP through an HTTP proxy goes through its tunnel, as the probe's FTP dialogue does.
        const bool ftp = job.protocol == &Protocol::ftp;
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL,
                         ftp && route.server->kind == net::ProxyServer::Kind::Http ? 1L : 0L);
    }

    // TLS: the server's certificate and its name are always checked. The user's certificates join
    // the system's store (the blob says how); an empty blob, which curl refuses, stands for a file
    // of them that cannot serve, so that no secure connection goes on without them.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (job.authorities) {
        curl_blob blob{const_cast<char*>(job.authorities->constData()), size_t(job.authorities->size()),
                       CURL_BLOB_NOCOPY};  // the job holds the bytes as long as the handle lives
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }

    // A connection outlives its job in curl's cache: these calls go to the worker, which does too.
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, calls.openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &job);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, calls.closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, calls.worker);

    if (job.resumeFrom > 0)
        curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, curl_off_t(job.resumeFrom));
    if (job.bounded) {
        static const QByteArray firstPart = "0-" + QByteArray::number(firstPartLength - 1);
        curl_easy_setopt(easy, CURLOPT_RANGE, firstPart.constData());
    }
    for (const QByteArray& line : job.extraHeaders)
        job.headers = curl_slist_append(job.headers, line.constData());
    if (job.group) {
        // Any other answer than this range of the same file is refused in onHeader.
        const auto [from, to] = job.group->plan.ask(job.part);
        const QByteArray range = QByteArray::number(from) + '-' + QByteArray::number(to - 1);
        curl_easy_setopt(easy, CURLOPT_RANGE, range.constData());
        job.headers = curl_slist_append(job.headers, QByteArray("If-Range: " + job.group->validator).constData());
    }
    if (job.headers)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job.headers);

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, calls.write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, calls.header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, calls.progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &job);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, calls.socketOpened);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &job);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, calls.connected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &job);
}

}  // namespace quorvex
