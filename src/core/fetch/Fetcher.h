#pragma once

#include "core/checksum/Digest.h"
#include "core/fetch/HttpHeaders.h"
#include "core/fetch/Protocol.h"
#include "core/net/Proxy.h"
#include "core/net/Tls.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvex {

class KeptBytes;
class SpeedShare;

// The steps of a transfer as the connection line names them; numbered as the window knew them.
enum class FetchPhase {
    None = 0,
    Resolving = 1,
    Resolved = 2,
    Connecting = 3,
    Connected = 4,
    Sending = 5,
    Sent = 6,
    Waiting = 7,
    Receiving = 8,
    Complete = 12,
};

// How one address of a fetch is asked for: the route to its host and the header lines that host
// is given (user agent, referrer, cookies); why not, when it cannot be asked at all.
struct FetchHop {
    net::ProxyRoute proxy;  // one from the desktop's settings is looked up off the window's thread
    QList<QByteArray> headers;
    QString problem;
};

// One HTTP(S) or FTP address to fetch into a file, and everything the fetch goes by.
struct FetchRequest {
    QString url;  // spaces around it aside
    const Protocol* protocol = &Protocol::web;  // the address's, Protocol::of(url)
    // The caller's open descriptor, written from its start: it is never reached by a name, which in a
    // shared folder may lead elsewhere by then.
    int file = -1;
    // What the file already holds of the resource (none for a new file): only the rest is asked for —
    // web: Range with the strong validator as If-Range, each missing range on its own connection as
    // the segments allow; FTP: REST while the size still matches. An answer that cannot continue
    // them (200, another validator, 416) starts the file afresh, cut first, so old and new bytes
    // never mix. The ledger follows every write while the fetch runs.
    std::shared_ptr<KeptBytes> kept;
    // A large web file whose server takes ranges comes over up to this many connections at once;
    // with more than one, the first request asks for the file's first part only.
    int segments = 1;
    int perSite = 0;  // connections to one host and port at most, counting every fetch; 0: no cap
    std::shared_ptr<SpeedShare> share;  // the speed limit the fetch draws from; none: full speed
    net::ProxyRoute proxy;              // the probe's route to the same address
    net::Trust trust;                   // the certificates a secure connection trusts
    QList<QByteArray> headers;          // request header lines of its own ("Name: value") to send
    // How long the fetch waits for the next byte from the server (the answer, then every part of
    // the body) before it fails.
    std::chrono::milliseconds responseWait{50000};
    // A digest of this kind is taken of the file as its bytes are written (what it holds already read
    // once at the start), so that a file in one piece need not be read again to be checked.
    std::optional<DigestKind> digest;
    // Set where hosts are asked in ways of their own: the fetch then follows its redirects itself,
    // at most 20 and as curl reads a Location, each hop (the first too) with the route and lines
    // this gives for its address, on the window's thread; proxy above goes unused. The request's
    // own lines come first and a hop's line of the same name is left out; to another host than the
    // first, Cookie and Authorization of its own are not sent, as curl does. Unset: curl follows
    // redirects with the one route and the same lines.
    std::function<FetchHop(const QUrl&)> hopFor;
};

// How a fetch ended.
struct FetchResult {
    bool stopped = false;  // given up by cancel(): nothing else counts
    int code = 0;          // curl's; CURLE_RANGE_ERROR for an answer that was not the range asked for
    int fileError = 0;     // the errno of a write into the file that failed (code CURLE_WRITE_ERROR)
    QString message;       // curl's words for the code, or the system's for the write
    long status = 0;       // the final answer's status, or the FTP server's last reply
    const Protocol* answeredBy = &Protocol::web;  // a web address may redirect to FTP
    ResponseHeaders headers;                      // the final answer's
    qint64 length = -1;                           // as announced; -1 when the answer gave none
    qint64 received = 0;
    // What the file holds of the resource as the fetch ended, the request's ledger: a fetch that did
    // not complete is continued from it by a retry or, once recorded, a later run. None when the file
    // itself failed (a full disk): its bytes are not kept.
    std::shared_ptr<KeptBytes> kept;
    // The digest the request asked for as the bytes were written: complete() tells whether it took
    // the file in order to its end, or the rest must be read.
    std::shared_ptr<StreamDigest> digest;

    // The whole resource is in the file: no error, and a length or a byte at least (any FTP answer).
    bool whole() const;
    // A failure that may pass (see isTransientFailure).
    bool transient() const;
};

// What a fetch tells while it runs, on the thread that started it and never within start().
class FetchListener {
public:
    virtual ~FetchListener() = default;
    virtual void fetchPhase(FetchPhase) {}
    // How many connections the fetch holds now: 0 from its start until it has one (it waits for a
    // connection the cap per site holds back), then one for each segment connected.
    virtual void fetchConnections(int) {}
    // The answer's length is known (-1: it gave none); told again when the file starts afresh.
    virtual void fetchLength(qint64) {}
    // The bytes in the file, at most about 20 times a second and once at the end.
    virtual void fetchProgress(qint64 /*received*/, qint64 /*length*/) {}
    // Once, last.
    virtual void fetchEnded(const FetchResult& result) = 0;
};

// Fetches addresses into files, many at once.
class Fetcher {
public:
    using Id = quint64;
    virtual ~Fetcher() = default;
    // Starts the fetch without waiting; the listener hears how it goes until its end.
    virtual Id start(const FetchRequest& request, FetchListener& listener) = 0;
    // Gives the fetch up at once: its file gets no byte more, and its listener hears it end stopped,
    // from the event loop.
    virtual void cancel(Id fetch) = 0;
    // Gives the fetch up, and its listener hears nothing more of it.
    virtual void forget(Id fetch) = 0;
    // Where a word on every fetch goes, told once: the process ran out of file descriptors and the
    // fetches go on with fewer connections.
    std::function<void()> onOutOfFiles;
};

}  // namespace quorvex
