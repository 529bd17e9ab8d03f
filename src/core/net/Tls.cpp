/*
 * Turns TLS failures into a small set of reasons with Chinese texts, and builds the trust that
 * connections use when the user adds a certificate file. curl's code and message, and Qt's error
 * lists, are both mapped to TlsProblem, so one text table serves both. Trust::withFile reads the
 * file once through readCertificates and prepares a PEM blob for curl; sockets and checkChain get
 * the same certificates through socketConfiguration, as a list joined to the system's. A file that
 * fails leaves an error in the Trust, which checkChain reports before it looks at any chain.
 */
#include "core/net/Tls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#include <algorithm>

namespace quorvex::net {

namespace {
// A file of certificates holds a few KiB; the system's bundle a few hundred.
constexpr qint64 certificateFileLimit = 4 * 1024 * 1024;
constexpr qint64 systemBundleLimit = 16 * 1024 * 1024;

namespace text {
const QString untrusted = QStringLiteral("服务器证书不受信任（签发机构未知）");
const QString expired = QStringLiteral("服务器证书已过期");
const QString notYetValid = QStringLiteral("服务器证书尚未生效");
const QString revoked = QStringLiteral("服务器证书已被吊销");
const QString unverified = QStringLiteral("服务器证书无法验证");
const QString wrongHost = QStringLiteral("服务器证书与网址的主机名不符");
const QString handshake = QStringLiteral("无法建立安全连接（TLS）");
const QString badFile = QStringLiteral("证书文件无法使用");
const QString unreadable = QStringLiteral("证书文件无法读取：%1（%2）");
const QString notAFile = QStringLiteral("证书文件不是普通文件：%1");
const QString tooLarge = QStringLiteral("证书文件太大：%1");
const QString noCertificate = QStringLiteral("证书文件中没有证书：%1");
}  // namespace text

// What curl's OpenSSL says after "SSL certificate problem: ", and after "SSL: " for the host name.
const struct {
    // Kept in lower case, because curlTlsProblem lowers the message before searching. The table is
    // tried from the top and the first match wins.
    const char* words;
    TlsProblem problem;
} curlMessages[] = {
    {"unable to get local issuer", TlsProblem::Untrusted},
    {"unable to get issuer", TlsProblem::Untrusted},
    {"unable to verify the first", TlsProblem::Untrusted},
    {"self-signed", TlsProblem::Untrusted},
    {"self signed", TlsProblem::Untrusted},
    {"has expired", TlsProblem::Expired},
    {"not yet valid", TlsProblem::NotYetValid},
    {"revoked", TlsProblem::Revoked},
    {"target host", TlsProblem::WrongHost},
    {"does not match", TlsProblem::WrongHost},
};

TlsProblem problemOf(QSslError::SslError error)
{
    switch (error) {
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
        return TlsProblem::Untrusted;
    case QSslError::CertificateExpired:
        return TlsProblem::Expired;
    case QSslError::CertificateNotYetValid:
        return TlsProblem::NotYetValid;
    case QSslError::CertificateRevoked:
        return TlsProblem::Revoked;
    case QSslError::HostNameMismatch:
        return TlsProblem::WrongHost;
    // Any other error still counts as a failure: InvalidPurpose, for example, becomes Unverified.
    default:
        return TlsProblem::Unverified;
    }
}

// The system's certificates for a socket that trusts more: setting any list ends Qt's loading of
// them on demand, so they go in the list too. Read once: they do not change while the program runs.
const QList<QSslCertificate>& systemCertificates()
{
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    return system;
}

// What a blob must hold before the added certificates so that curl still trusts the system's: the
// blob takes the place of curl's bundle, but not of its folder, where there is one.
const QByteArray& systemBundleForCurl()
{
    // The lambda runs on the first call only; later calls get the same bytes. If curl gives no
    // handle the bundle is empty, and a blob then holds just the added certificates.
    static const QByteArray bundle = [] {
        CURL* easy = curl_easy_init();
        if (!easy)
            return QByteArray();
        const char* folder = nullptr;
        const char* file = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CAPATH, &folder);
        curl_easy_getinfo(easy, CURLINFO_CAINFO, &file);
        // Where curl has a real folder of certificates the bundle stays empty, since the folder
        // goes on serving beside the blob.
        const bool hasFolder = folder && *folder && QFileInfo(QFile::decodeName(folder)).isDir();
        QByteArray bytes;
        if (!hasFolder && file) {
            QFile bundle(QFile::decodeName(file));
            if (bundle.open(QIODevice::ReadOnly))
                bytes = bundle.read(systemBundleLimit);
            // The added certificates are appended straight after this, and a PEM "BEGIN" line must
            // start on a line of its own.
            if (!bytes.isEmpty() && !bytes.endsWith('\n'))
                bytes += '\n';
        }
        curl_easy_cleanup(easy);
        return bytes;
    }();
    return bundle;
}
}  // namespace

QString tlsProblemText(TlsProblem problem)
{
    switch (problem) {
    case TlsProblem::Untrusted:
        return text::untrusted;
    case TlsProblem::Expired:
        return text::expired;
    case TlsProblem::NotYetValid:
        return text::notYetValid;
    case TlsProblem::Revoked:
        return text::revoked;
    case TlsProblem::Unverified:
        return text::unverified;
    case TlsProblem::WrongHost:
        return text::wrongHost;
    case TlsProblem::Handshake:
        return text::handshake;
    // Leaves the switch for the shared return below, which also gives every path out of the
    // function a text.
    case TlsProblem::BadFile:
        break;
    }
    return text::badFile;
}

std::optional<TlsProblem> curlTlsProblem(int code, const QString& message)
{
    switch (code) {
    case CURLE_SSL_CACERT_BADFILE:
        return TlsProblem::BadFile;
    case CURLE_SSL_CONNECT_ERROR:
        return TlsProblem::Handshake;
    case CURLE_PEER_FAILED_VERIFICATION:
        break;
    default:
        return std::nullopt;
    }
    // Only a failed verification needs the text to tell its cause: "SSL certificate problem:
    // certificate has expired" contains "has expired" and gives Expired. Wording that the table
    // lacks gives Unverified, never nullopt, so it still counts as a TLS failure.
    const QString lower = message.toLower();
    for (const auto& m : curlMessages) {
        if (lower.contains(QLatin1String(m.words)))
            return m.problem;
    }
    return TlsProblem::Unverified;
}

std::optional<TlsProblem> sslTlsProblem(const QList<QSslError>& errors)
{
    std::optional<TlsProblem> worst;
    for (const QSslError& e : errors) {
        if (e.error() == QSslError::NoError)
            continue;
        const TlsProblem problem = problemOf(e.error());
        // Compares by the order of the enumerators, so reordering TlsProblem changes the answer.
        // For HostNameMismatch followed by CertificateExpired, WrongHost is kept first and then
        // replaced by Expired, which is declared earlier.
        if (!worst || problem < *worst)
            worst = problem;
    }
    return worst;
}

// Writes why only on failure, and why may be null. A list that is returned holds at least one
// certificate, none of them null.
std::optional<QList<QSslCertificate>> readCertificates(const QString& file, QString* why)
{
    const auto refuse = [why](const QString& reason) -> std::optional<QList<QSslCertificate>> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const QString shown = QDir::toNativeSeparators(file);
    // A pipe or a device could hold the window forever.
    const QFileInfo info(file);
    // A missing file passes this test on purpose: open() then fails and supplies the system's own
    // error text.
    if (info.exists() && !info.isFile())
        return refuse(text::notAFile.arg(shown));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return refuse(text::unreadable.arg(shown, in.errorString()));
    // The one byte beyond the limit tells a file of exactly 4 MiB, which is accepted, from a
    // larger one, without reading all of it.
    const QByteArray bytes = in.read(certificateFileLimit + 1);
    if (bytes.size() > certificateFileLimit)
        return refuse(text::tooLarge.arg(shown));
    // PEM comes first because it can hold several certificates; DER is tried only when no PEM
    // block was found.
    QList<QSslCertificate> found = QSslCertificate::fromData(bytes, QSsl::Pem);
    if (found.isEmpty())
        found = QSslCertificate::fromData(bytes, QSsl::Der);
    found.removeIf([](const QSslCertificate& c) { return c.isNull(); });
    if (found.isEmpty())
        return refuse(text::noCertificate.arg(shown));
    return found;
}

Trust Trust::withFile(const QString& file)
{
    Trust trust;
    if (file.trimmed().isEmpty())
        return trust;
    QString why;
    const std::optional<QList<QSslCertificate>> found = readCertificates(file, &why);
    if (!found) {
        trust.fileError_ = why;
        // Empty but not null: a null blob would mean that nothing was added, and curl would go on
        // with its own store.
        trust.curlBlob_ = std::make_shared<const QByteArray>();
        return trust;
    }
    trust.added_ = *found;
    QByteArray blob = systemBundleForCurl();
    for (const QSslCertificate& c : trust.added_)
        blob += c.toPem();
    trust.curlBlob_ = std::make_shared<const QByteArray>(std::move(blob));
    return trust;
}

QString Trust::reasonFor(TlsProblem problem) const
{
    return problem == TlsProblem::BadFile && fileError_ ? *fileError_ : tlsProblemText(problem);
}

QSslConfiguration Trust::socketConfiguration(QSslConfiguration base) const
{
    // With nothing added, base goes back untouched, so Qt keeps loading the system's certificates
    // on demand.
    if (!added_.isEmpty())
        base.setCaCertificates(systemCertificates() + added_);
    return base;
}

std::optional<TlsProblem> Trust::checkChain(const QList<QSslCertificate>& chain, const QString& host) const
{
    if (fileError_)
        return TlsProblem::BadFile;
    // Without added certificates, or without a chain to check, nothing can overturn the engine's
    // finding of no trusted signer.
    if (added_.isEmpty() || chain.isEmpty())
        return TlsProblem::Untrusted;
    // Qt checks a chain against the default configuration's authorities: they are these ones for
    // this one check, on the window's thread, where nothing else opens a secure socket meanwhile.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration::setDefaultConfiguration(socketConfiguration(saved));
    const QList<QSslError> errors = QSslCertificate::verify(chain, host);
    // Must run before any return, or every later socket that starts from the default configuration
    // would trust the added certificates too.
    QSslConfiguration::setDefaultConfiguration(saved);
    // No errors gives nullopt, meaning the chain is vouched for. A chain signed by an added
    // authority can still be refused for another cause, such as Expired or WrongHost.
    return sslTlsProblem(errors);
}

}  // namespace quorvex::net
