/*
 * Sorts an item's result into a Cause and translates causes to and from their stored codes and to
 * the labels shown to users. Codes and labels come from one table indexed by the enum's value,
 * whose order is checked at compile time; causeOf() follows the engine's reason except where a
 * signed link has expired.
 */
#include "core/report/Cause.h"

#include "core/download/RunStatus.h"
#include "core/net/SignedAddress.h"

#include <array>

namespace quorvex {

namespace {
struct Names {
    Cause cause;
    const char* code;
    const char* label;
};

// In the order of the enum, so a cause is its own index.
constexpr std::array<Names, 15> names{{
    {Cause::None, "none", "无"},
    {Cause::NotFound, "not-found", "文件不存在"},
    {Cause::Refused, "refused", "被拒绝"},
    {Cause::TimedOut, "timed-out", "超时"},
    {Cause::ServerError, "server-error", "服务器出错"},
    {Cause::Disk, "disk", "磁盘出错"},
    {Cause::Certificate, "certificate", "证书出错"},
    {Cause::RangeMismatch, "range-mismatch", "续传范围不符"},
    {Cause::NoHost, "no-host", "找不到主机"},
    {Cause::BadAddress, "bad-address", "网址无效"},
    {Cause::Skipped, "skipped", "已跳过"},
    {Cause::Stopped, "stopped", "已停止"},
    {Cause::Expired, "expired", "链接已过期"},
    {Cause::Checksum, "checksum", "校验和不符"},
    {Cause::Other, "other", "其他"},
}};

// Swapping the Disk (5) and Certificate (6) rows, for example, stops the build at index 5. The
// size check relies on Other staying last in the enum.
constexpr bool inEnumOrder()
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (size_t(names[i].cause) != i)
            return false;
    }
    return size_t(Cause::Other) + 1 == names.size();
}
static_assert(inEnumOrder());
}  // namespace

QString causeCode(Cause cause)
{
    return QString::fromLatin1(names[size_t(cause)].code);
}

std::optional<Cause> causeFromCode(QStringView code)
{
    // The match is exact, case included: "expired" is found, "Expired" gives nullopt.
    for (const Names& n : names) {
        if (code == QLatin1String(n.code))
            return n.cause;
    }
    return std::nullopt;
}

QString causeLabel(Cause cause)
{
    return QString::fromUtf8(names[size_t(cause)].label);
}

Cause causeOf(const ItemResult& result, const QString& url)
{
    switch (result.reason) {
    case Reason::None:
        return Cause::None;
    case Reason::NotFound:
    case Reason::Refused:
        // An expired link can show up under either reason, so this test comes before both.
        if (net::isExpiredSignedLink(url, result.httpStatus, result.held))
            return Cause::Expired;
        return result.reason == Reason::NotFound ? Cause::NotFound : Cause::Refused;
    case Reason::TimedOut:
        return Cause::TimedOut;
    case Reason::ServerError:
        return Cause::ServerError;
    case Reason::Disk:
        return Cause::Disk;
    case Reason::Certificate:
        return Cause::Certificate;
    case Reason::RangeMismatch:
        return Cause::RangeMismatch;
    case Reason::NoHost:
        return Cause::NoHost;
    case Reason::BadAddress:
        return Cause::BadAddress;
    case Reason::Skipped:
        return Cause::Skipped;
    case Reason::Stopped:
        return Cause::Stopped;
    case Reason::Checksum:
        return Cause::Checksum;
    // Without a default label, compilers can warn when a new Reason is not handled here.
    case Reason::Other:
        break;
    }
    return Cause::Other;
}

}  // namespace quorvex
