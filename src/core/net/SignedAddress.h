#pragma once

#include <QString>

namespace quorvex::net {

// An address signed for a while, as object stores and CDNs give them: its query carries an expiry
// or a signature (Expires, X-Amz-Expires, X-Amz-Signature, sign, auth_key, ...).
bool isSignedAddress(const QString& url);

// A signed address that no longer holds: a 403 or 410 once part of the file has come (in this
// attempt or kept from an earlier one). The file was there; its address has expired, and a new one
// continues from the bytes kept.
bool isExpiredSignedLink(const QString& url, int httpStatus, qint64 bytesHeld);

}  // namespace quorvex::net
