#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quorvex {

struct ItemResult;

// Why an item of a run ended as it did, as its report keeps it. Each has a code that stays the same
// in the database and in what scripts read, and a label the user reads.
enum class Cause {
    None,      // it arrived
    NotFound,  // 404, 410, an FTP 550, a probe that found nothing
    Refused,   // connection refused or reset, 401/403
    TimedOut,
    ServerError,  // 5xx, 429 and the like: the status tells
    Disk,         // a write failed
    Certificate,
    RangeMismatch,  // the server's range did not answer what was asked
    NoHost,
    BadAddress,
    Skipped,  // the target exists and the policy is to skip
    Stopped,
    Expired,   // a signed address that no longer holds
    Checksum,  // the file is not what its digest says
    Other,
};

// "not-found", "expired", ...
QString causeCode(Cause cause);
// The cause of a code; nullopt for a text that is none.
std::optional<Cause> causeFromCode(QStringView code);
// "文件不存在", "链接已过期", "校验和不符", ...
QString causeLabel(Cause cause);

// The cause of an item's end in a run, from the engine's reason: a signed address refused once part
// of its file had come has expired, so that a new address can be asked for exactly those.
Cause causeOf(const ItemResult& result, const QString& url);

}  // namespace quorvex
