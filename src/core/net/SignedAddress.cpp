#include "core/net/SignedAddress.h"

#include <QUrl>
#include <QUrlQuery>

namespace quorvex::net {

namespace {
// The query names that sign or limit an address, in lower case: S3 and the stores that speak its
// dialect, Google Cloud, Aliyun OSS and CDN, Tencent COS and CDN, Qiniu, Wangsu, CloudFront, Akamai,
// Azure SAS, nginx secure_link.
const QStringList signingNames{
    QStringLiteral("expires"),
    QStringLiteral("x-amz-expires"),
    QStringLiteral("x-amz-signature"),
    QStringLiteral("x-goog-expires"),
    QStringLiteral("x-goog-signature"),
    QStringLiteral("x-oss-expires"),
    QStringLiteral("x-oss-signature"),
    QStringLiteral("signature"),
    QStringLiteral("sign"),
    QStringLiteral("sig"),
    QStringLiteral("auth_key"),
    QStringLiteral("q-sign-time"),
    QStringLiteral("token"),
    QStringLiteral("wssecret"),
    QStringLiteral("txsecret"),
    QStringLiteral("key-pair-id"),
    QStringLiteral("hdnts"),
    QStringLiteral("__token__"),
};
}  // namespace

bool isSignedAddress(const QString& url)
{
    const QUrl address(url);
    if (!address.hasQuery())
        return false;
    for (const auto& [name, value] : QUrlQuery(address).queryItems(QUrl::FullyDecoded)) {
        if (!value.isEmpty() && signingNames.contains(name.toLower()))
            return true;
    }
    return false;
}

bool isExpiredSignedLink(const QString& url, int httpStatus, qint64 bytesHeld)
{
    return (httpStatus == 403 || httpStatus == 410) && bytesHeld > 0 && isSignedAddress(url);
}

}  // namespace quorvex::net
