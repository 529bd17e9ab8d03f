#pragma once

#include <QString>

namespace quorvex {

struct Continuation;

// What differs between the kinds of address the transfer fetches: where it runs, how a file kept in
// part goes on, and which of the server's replies say "later".
struct Protocol {
    enum class Continuing {
        Ranges,   // the missing ranges, with Range and the strong validator as If-Range
        FromEnd,  // REST from the end of the one range from the start, while the size still matches
    };
    // curl waits for some of the server's replies inside its own calls (FTP's closing reply, the
    // answer to QUIT): such transfers run on a thread of their own, where that blocks no window.
    bool ownThread;
    Continuing continuing;
    // A large file may come over several connections at once.
    bool segments;
    // The server's 4xx replies say "try later", not "no".
    bool fourHundredsPass;

    // A failure worth a retry: a refused or reset connection, a time-out, a body cut short, an
    // answer that was not the range asked for, an HTTP 5xx, 429 or 408 (status is the final
    // answer's), or a 4xx reply where those say "later". A name that does not resolve, a bad
    // address, another refusal, a local write error or a stop would only fail again.
    bool isTransient(int curlCode, long status) const;
    // What of a file kept in part may be continued: some but not all of a resource of known length
    // that can be told apart.
    bool canContinue(const Continuation& kept) const;

    static const Protocol web;
    static const Protocol ftp;
    // ftp:// (in any case, spaces around it aside) is FTP; every other address goes as the web's.
    static const Protocol& of(const QString& url);
    // The protocol of the scheme curl names ("ftp", "http"...).
    static const Protocol& ofScheme(const char* scheme);
};

}  // namespace quorvex
