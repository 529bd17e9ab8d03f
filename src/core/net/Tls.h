#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

#include <memory>
#include <optional>

namespace quorvex::net {

// Why a secure connection was refused. Checking is never turned off: each of these fails the item
// or the probe, with its Chinese reason. The certificate's faults come in the order curl finds them.
enum class TlsProblem {
    Untrusted,    // no trusted authority signed the server's certificate (or it signed itself)
    Expired,      // its time is over
    NotYetValid,  // its time has not begun
    Revoked,
    Unverified,  // it failed its check for another cause
    WrongHost,   // the certificate is for another host name
    Handshake,   // no secure connection came about at all
    BadFile,     // the user's file of certificates cannot serve
};

// The reason the user is told, naming the cause.
QString tlsProblemText(TlsProblem problem);
// What a curl failure (its code and error text) says of the connection's security; nullopt for a
// failure of another kind.
std::optional<TlsProblem> curlTlsProblem(int code, const QString& message);
// The first of a handshake's errors in the order above. nullopt for a list without an error.
std::optional<TlsProblem> sslTlsProblem(const QList<QSslError>& errors);

// The certificate authorities secure connections trust: the system's store, and those of one
// user's own servers (an intranet, a NAS) that the user added from a file. The file only ever adds:
// the system's store stays.
class Trust {
public:
    // The system's store alone.
    Trust() = default;
    // The system's store and the certificates in file (PEM, one or more, or DER). A file that cannot
    // be read or holds no certificate refuses every secure connection, with fileError() saying why:
    // it must not pass for trust in the system's store alone. An empty name adds nothing.
    static Trust withFile(const QString& file);

    // nullopt when the file serves; else why not, in Chinese, naming the file.
    const std::optional<QString>& fileError() const { return fileError_; }
    const QList<QSslCertificate>& added() const { return added_; }
    // The reason of a problem, the file's own for BadFile.
    QString reasonFor(TlsProblem problem) const;

    // What curl takes as CURLOPT_CAINFO_BLOB: null while nothing is added (curl keeps its own store,
    // read once); otherwise the added certificates as PEM, after the system's bundle where curl has
    // no folder of the system's certificates to look in beside it. Empty, which curl refuses, for a
    // file that cannot serve.
    std::shared_ptr<const QByteArray> curlBlob() const { return curlBlob_; }
    // The configuration a probe's socket takes: base, trusting the added certificates too.
    QSslConfiguration socketConfiguration(QSslConfiguration base) const;
    // For an engine that checks with the system's store alone (the browser), which found no trusted
    // signer for chain (the server's certificate first): nullopt when an added certificate vouches
    // for it on host, else why not.
    std::optional<TlsProblem> checkChain(const QList<QSslCertificate>& chain, const QString& host) const;

private:
    QList<QSslCertificate> added_;
    std::optional<QString> fileError_;
    std::shared_ptr<const QByteArray> curlBlob_;
};

// The certificates in file, or why it holds none that could serve (in Chinese, naming the file).
// Read at most a few MiB: a file of certificates is far smaller.
std::optional<QList<QSslCertificate>> readCertificates(const QString& file, QString* why);

}  // namespace quorvex::net
