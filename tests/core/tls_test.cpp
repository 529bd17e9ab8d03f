/*
 * Pins how a TLS failure is given one cause, and how a file of extra certificates reaches both
 * curl and Qt's sockets. The first two tests run tables through curlTlsProblem and sslTlsProblem,
 * which share TlsProblem as their answer, with nullopt for what is no TLS failure. The other two
 * start from the test server's CA file: readCertificates reads or refuses a file, and
 * Trust::withFile carries the result on as a blob for curl, an error text, or a socket
 * configuration.
 */
#include "LocalServer.h"
#include "NginxServer.h"
#include "TestHome.h"
#include "core/net/Tls.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace quorvex;
using namespace quorvex::test;
using net::TlsProblem;

// curl's own words (OpenSSL 1.1 and 3) tell the cause; its codes tell a secure failure from any other.
TEST(TlsTest, CurlFailuresNameTheirCause)
{
    // Code 60 stands for six different causes here, so only the message can tell them apart. A
    // message that names none of the known ones, such as "invalid CA certificate", is still a
    // failed verification and gives Unverified. "self-signed" and "self signed" must both match,
    // as the spelling differs between OpenSSL versions.
    const struct {
        int code;
        const char* message;
        // nullopt means the failure is not about TLS: a refused connection (7), an HTTP error (22)
        // or no error at all (0).
        std::optional<TlsProblem> problem;
    } cases[] = {
        {60, "SSL certificate problem: unable to get local issuer certificate", TlsProblem::Untrusted},
        {60, "SSL certificate problem: self-signed certificate", TlsProblem::Untrusted},
        {60, "SSL certificate problem: self signed certificate in certificate chain", TlsProblem::Untrusted},
        {60, "SSL certificate problem: unable to verify the first certificate", TlsProblem::Untrusted},
        {60, "SSL certificate problem: certificate has expired", TlsProblem::Expired},
        {60, "SSL certificate problem: certificate is not yet valid", TlsProblem::NotYetValid},
        {60, "SSL certificate problem: certificate revoked", TlsProblem::Revoked},
        {60, "SSL: no alternative certificate subject name matches target host name '127.0.0.1'",
         TlsProblem::WrongHost},
        {60, "SSL: certificate subject name 'a.example' does not match target host name 'b.example'",
         TlsProblem::WrongHost},
        {60, "SSL certificate problem: invalid CA certificate", TlsProblem::Unverified},
        {35, "OpenSSL/3.0.19: error:0A00010B:SSL routines::wrong version number", TlsProblem::Handshake},
        {77, "error importing CA certificate blob", TlsProblem::BadFile},
        {7, "Failed to connect to 127.0.0.1 port 1: Connection refused", std::nullopt},
        {22, "The requested URL returned error: 404", std::nullopt},
        {0, "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::curlTlsProblem(c.code, QString::fromLatin1(c.message)), c.problem) << c.message;
}

// Of several errors the one curl would meet first is told: the signer, then the dates, then the name.
TEST(TlsTest, OfAHandshakesErrorsTheFirstCauseIsTold)
{
    using E = QSslError::SslError;
    // HostNameMismatch comes first in each mixed list but is told only when it stands alone. An
    // answer taken from the position in the list would fail these rows.
    const struct {
        QList<E> errors;
        std::optional<TlsProblem> problem;
    } cases[] = {
        {{E::HostNameMismatch, E::CertificateExpired, E::UnableToGetLocalIssuerCertificate}, TlsProblem::Untrusted},
        {{E::HostNameMismatch, E::CertificateExpired}, TlsProblem::Expired},
        {{E::HostNameMismatch, E::CertificateNotYetValid}, TlsProblem::NotYetValid},
        {{E::HostNameMismatch, E::InvalidCaCertificate}, TlsProblem::Unverified},
        {{E::HostNameMismatch}, TlsProblem::WrongHost},
        {{E::SelfSignedCertificate}, TlsProblem::Untrusted},
        {{E::SelfSignedCertificateInChain}, TlsProblem::Untrusted},
        {{E::CertificateRevoked}, TlsProblem::Revoked},
        {{E::NoError}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        // NoError still makes a list of one entry, so its row differs from the empty list of the
        // last row; neither may yield a problem.
        QList<QSslError> errors;
        for (const E e : c.errors)
            errors << QSslError(e);
        EXPECT_EQ(net::sslTlsProblem(errors), c.problem) << errors.size();
    }
}

// Only a file that holds certificates is taken; every other is refused with a reason that names it.
TEST(TlsTest, AFileOfCertificatesIsReadOrRefusedWithItsReason)
{
    const QString ca = NginxServer::caFile();
    // Each file below is made from this certificate, so without it the test ends here.
    ASSERT_FALSE(ca.isEmpty());
    const QByteArray pem = readFile(ca);
    const QSslCertificate certificate(pem);
    const QString dir = homeDir();
    // Text outside the PEM blocks is skipped, and the same certificate given twice counts as two:
    // duplicates are kept.
    ASSERT_TRUE(writeFile(dir + "/two.pem", "notes before\n" + pem + pem));
    // DER is the bare binary form, without BEGIN and END lines, so the reader has to take both
    // forms.
    ASSERT_TRUE(writeFile(dir + "/one.der", certificate.toDer()));
    ASSERT_TRUE(writeFile(dir + "/empty.pem", {}));
    // The markers alone do not make a certificate: with a body that cannot be decoded, the file is
    // refused like an empty one.
    ASSERT_TRUE(writeFile(dir + "/text.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n"));
    // These 5 MiB hold no certificate either, yet the expected reason is the size: that is told
    // before anything about the content.
    ASSERT_TRUE(writeFile(dir + "/huge.pem", QByteArray(5 * 1024 * 1024, 'x')));
    const struct {
        QString file;
        int certificates;  // -1: refused
        QString why;
    } cases[] = {
        {dir + "/two.pem", 2, {}},
        {dir + "/one.der", 1, {}},
        {dir + "/missing.pem", -1, "证书文件无法读取：" + dir + "/missing.pem（No such file or directory）"},
        {dir, -1, "证书文件不是普通文件：" + dir},
        {dir + "/empty.pem", -1, "证书文件中没有证书：" + dir + "/empty.pem"},
        {dir + "/text.pem", -1, "证书文件中没有证书：" + dir + "/text.pem"},
        {dir + "/huge.pem", -1, "证书文件太大：" + dir + "/huge.pem"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, since a file that is taken must leave it empty.
        QString why;
        const auto found = net::readCertificates(c.file, &why);
        EXPECT_EQ(found ? int(found->size()) : -1, c.certificates) << c.file.toStdString();
        EXPECT_EQ(why, c.why) << c.file.toStdString();
        if (found) {
            EXPECT_EQ(found->first(), certificate);
        }

        // Trust reads the same file by itself and must come to the same verdict, word for word, as
        // readCertificates.
        const net::Trust trust = net::Trust::withFile(c.file);
        EXPECT_EQ(trust.fileError().value_or(QString()), c.why);
        // There is a blob for a refused file too, only an empty one. No blob at all would mean
        // curl's own store, so a bad file would go unnoticed. The assertion also guards the
        // dereferences below.
        ASSERT_TRUE(trust.curlBlob());
        if (found) {
            // PEM is expected for one.der as well: whatever form the file had, the blob ends with
            // the certificate as PEM text.
            EXPECT_TRUE(trust.curlBlob()->endsWith(certificate.toPem())) << "the added certificates go to curl";
        } else {
            EXPECT_TRUE(trust.curlBlob()->isEmpty()) << "which curl refuses: nothing passes without them";
            // For BadFile the reason is the file's own error, which names the path, and not a
            // general sentence.
            EXPECT_EQ(trust.reasonFor(TlsProblem::BadFile), c.why);
        }
    }
    // A path of nothing but spaces counts as no file, which is neither an error nor a blob.
    const net::Trust none = net::Trust::withFile(QStringLiteral("  "));
    EXPECT_FALSE(none.fileError());
    EXPECT_FALSE(none.curlBlob()) << "curl keeps its own store, read once";
    EXPECT_EQ(none.reasonFor(TlsProblem::Expired), QStringLiteral("服务器证书已过期"));
}

// Setting any list of authorities on a socket ends Qt's loading of the system's: they must be in it.
TEST(TlsTest, AddedCertificatesJoinTheSystemsForTheProbe)
{
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    const net::Trust trust = net::Trust::withFile(NginxServer::caFile());
    // The checks below take added().first(), which needs a list that is not empty.
    ASSERT_EQ(trust.added().size(), 1);

    const QList<QSslCertificate> used =
        trust.socketConfiguration(QSslConfiguration::defaultConfiguration()).caCertificates();
    // The system's authorities plus the one of the test server: a smaller list would mean that
    // some were replaced.
    EXPECT_EQ(used.size(), system.size() + 1);
    EXPECT_TRUE(used.contains(trust.added().first()));
    for (const QSslCertificate& c : system)
        ASSERT_TRUE(used.contains(c)) << c.subjectDisplayName().toStdString();

    const QSslConfiguration untouched = net::Trust().socketConfiguration(QSslConfiguration::defaultConfiguration());
    EXPECT_EQ(untouched, QSslConfiguration::defaultConfiguration()) << "nothing added, nothing changed";
}
