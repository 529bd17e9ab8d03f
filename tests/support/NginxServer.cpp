/*
 * Runs a real nginx for tests, with a configuration written afresh for each instance. The
 * constructor tries free ports through start(), which fills the templates, writes them into the
 * temporary prefix and launches nginx; port_ is set only once it answers. With TLS, the
 * certificates are made first by the openssl program and shared by all instances in the process.
 * Tests then put files under root(), build plain, HTTPS or signed addresses, and read what nginx
 * logged about the requests.
 */
#include "NginxServer.h"

#include "LocalServer.h"

#include "core/base/Wait.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include <unistd.h>

namespace quorvex::test {

namespace {
// The main configuration: %1 is the user directive or nothing, %2 the prefix, %3 the HTTP port, %4
// the TLS server blocks or nothing. Logs, the pid file and temporary folders all lie under the
// prefix, so instances do not share them. The HTTP and TLS servers include the same
// locations.conf, so a location added there appears on every port.
const char* const configTemplate = R"(%1
worker_processes 1;
error_log %2/error.log warn;
pid %2/nginx.pid;
events { worker_connections 256; }
http {
    log_format ranges '$status $body_bytes_sent "$http_range" "$http_if_range" $uri';
    log_format tls '$server_port $server_protocol $status $uri $ssl_session_reused $connection';
    access_log %2/access.log ranges;
    client_body_temp_path %2/temp/body;
    proxy_temp_path %2/temp/proxy;
    fastcgi_temp_path %2/temp/fastcgi;
    uwsgi_temp_path %2/temp/uwsgi;
    scgi_temp_path %2/temp/scgi;
    default_type application/octet-stream;
    types { text/html htm html; }
    sendfile on;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:%3;
        include %2/locations.conf;
    }
%4}
)";

// What every port serves; %1 the prefix, %2 the HTTPS address that /https/ leads to.
const char* const locationsTemplate = R"(
root %1/root;
location /slow/ { alias %1/root/; limit_rate 16k; }
location /signed/ {
    alias %1/root/;
    secure_link $arg_md5,$arg_expires;
    secure_link_md5 "$secure_link_expires$uri quorvex";
    if ($secure_link = "") { return 403; }
    if ($secure_link = "0") { return 410; }
    set $rate 0;
    if ($arg_slow = "1") { set $rate 32k; }
    limit_rate $rate;
}
location /redirect/ { rewrite ^/redirect/(.*)$ /$1 redirect; }
location /https/ { rewrite ^/https/(.*)$ %2/$1 redirect; }
location = /to-file { return 302 "file:///etc/hostname"; }
location = /to { return 302 $arg_to; }
location = /connection { default_type text/plain; return 200 "$connection"; }
location = /status/403 { error_page 403 /status/blank; return 403; }
location = /status/blank { internal; default_type text/html; alias %1/root/.keep; }
location = /status/404 { default_type text/html; return 404 "<p>gone</p>"; }
location = /status/500 { return 500; }
location /status/own404/ { error_page 404 /404.htm; }
location /proxied/ { alias %1/root/; allow 127.0.0.2; deny all; }
location /utf8/ { alias %1/root/; charset utf-8; }
location /private/ { alias %1/root/; auth_basic "private"; auth_basic_user_file %1/htpasswd; }
location /named/ {
    alias %1/root/;
    add_header Content-Disposition "attachment; filename=\"report.pdf\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf";
}
location /slow-named/ {
    alias %1/root/;
    limit_rate 16k;
    add_header Content-Disposition "attachment; filename=\"report.pdf\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf";
}
location /needs-referrer/ { alias %1/root/; if ($http_referer != "http://pages.example/list.htm") { return 403; } }
location /needs-agent/ { alias %1/root/; if ($http_user_agent != "QuorvexTest/1.0") { return 403; } }
location /needs-cookie/ { alias %1/root/; if ($cookie_login != "yes") { return 403; } }
location /no-cookie/ { alias %1/root/; if ($http_cookie != "") { return 403; } }
location /no-referrer/ { alias %1/root/; if ($http_referer != "") { return 403; } }
location = /proxy.pac { default_type application/x-ns-proxy-autoconfig; alias %1/root/proxy.pac; }
location = /named-redirect.php {
    add_header Content-Disposition "attachment; filename=wrong.txt" always;
    return 302 /redirect-target.bin;
}
)";

// %1 the listen lines, %2 the certificate, %3 its key, %4 the prefix.
const char* const tlsServerTemplate = R"(    server {
%1        ssl_certificate %2;
        ssl_certificate_key %3;
        ssl_session_cache shared:tls:1m;
        access_log %4/tls.log tls;
        access_log %4/access.log ranges;
        include %4/locations.conf;
    }
)";

// The openssl configuration: the extensions of the authority and of the servers' certificates, and
// a database for "openssl ca", the one command that writes a certificate of a time gone by.
const char* const opensslConfig = R"([req]
distinguished_name = name
prompt = no
[name]
CN = unused
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
[other]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:wrong.example
[signer]
database = %1/index.txt
new_certs_dir = %1
serial = %1/serial
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
)";

// Files of the certificates in one folder of this process, made on first use.
struct Certificates {
    QTemporaryDir folder;
    // Becomes true only when every step has succeeded; until then some of the files may be absent.
    bool made = false;

    QString path(const char* name) const { return folder.path() + QLatin1Char('/') + QLatin1String(name); }
};

// Runs one openssl command and waits up to 30 seconds for it. Exit code 0 counts only after a
// normal exit, as a crashed process has no meaningful code. Both output channels are merged so
// that the warning shows whatever openssl printed.
bool openssl(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    qWarning("openssl %s: %s", qPrintable(arguments.join(u' ')), process.readAll().constData());
    return false;
}

// Makes the certificates on the first call and returns the same object afterwards. A failure is
// remembered as well: made stays false for the rest of the process and nothing is tried again.
const Certificates& certificates()
{
    static const Certificates* const made = [] {
        auto* c = new Certificates;  // lives as long as the process
        const QString config = c->path("openssl.cnf");
        // With -nodes the keys are stored without a passphrase, so neither openssl nor nginx stops
        // to ask for one.
        const QStringList newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
        // Signs a request with the authority's key, valid for 365 days from now. The extensions,
        // among them the names the certificate is good for, come from the named section of the
        // configuration, not from the request.
        const auto sign = [&](const char* request, const char* extensions, const char* serial, const char* out) {
            return openssl({"x509", "-req", "-in", c->path(request), "-CA", c->path("ca.pem"), "-CAkey",
                            c->path("ca.key"), "-set_serial", serial, "-days", "365", "-extfile", config, "-extensions",
                            extensions, "-out", c->path(out)});
        };
        // The order matters, as each step uses files of earlier ones, and && stops at the first
        // failure: configuration and database, authority, server key with its request, the request
        // for the other name, then the three certificates. All three use the same server.key. The
        // last goes through "openssl ca" because x509 above counts its days from now, while this
        // one must run from 1 January to 1 February 2020. Its serial is read from the file as
        // hexadecimal 10, that is 16, apart from the 1 and 2 given before.
        c->made = c->folder.isValid() &&
                  writeFile(config, QString::fromLatin1(opensslConfig).arg(c->folder.path()).toUtf8()) &&
                  writeFile(c->path("index.txt"), {}) && writeFile(c->path("serial"), "10\n") &&
                  openssl(QStringList{"req", "-x509", "-new", "-config", config, "-extensions", "authority", "-subj",
                                      "/CN=Quorvex Test CA", "-days", "3650", "-keyout", c->path("ca.key"), "-out",
                                      c->path("ca.pem")} +
                          newKey) &&
                  openssl(QStringList{"req", "-new", "-config", config, "-subj", "/CN=127.0.0.1", "-keyout",
                                      c->path("server.key"), "-out", c->path("server.csr")} +
                          newKey) &&
                  openssl({"req", "-new", "-config", config, "-subj", "/CN=wrong.example", "-key",
                           c->path("server.key"), "-out", c->path("other.csr")}) &&
                  sign("server.csr", "server", "1", "good.pem") && sign("other.csr", "other", "2", "wrong.pem") &&
                  openssl({"ca",
                           "-batch",
                           "-config",
                           config,
                           "-name",
                           "signer",
                           "-cert",
                           c->path("ca.pem"),
                           "-keyfile",
                           c->path("ca.key"),
                           "-in",
                           c->path("server.csr"),
                           "-startdate",
                           "20200101000000Z",
                           "-enddate",
                           "20200201000000Z",
                           "-extfile",
                           config,
                           "-extensions",
                           "server",
                           "-notext",
                           "-out",
                           c->path("expired.pem")});
        return c;
    }();
    return *made;
}
}  // namespace

NginxServer::NginxServer(Tls tls) : tls_(tls)
{
    // Writing .keep also creates the document root, and the empty file is the body that
    // /status/blank serves. On an early return port_ stays 0, which isRunning() reports as false.
    if (!prefix_.isValid() || !writeFile(root() + QStringLiteral("/.keep"), {}))
        return;
    if (tls_ == Tls::On && !certificates().made)
        return;
    // Another process may take the free port before nginx binds it: try a few.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        if (start(freeLocalPort()))
            break;
    }
}

NginxServer::~NginxServer()
{
    stopProcess(process_);
}

// Makes one attempt on the given port. It rewrites the configuration files each time, so it can be
// called again after a failure; port_ changes only on success.
bool NginxServer::start(quint16 port)
{
    const QString prefix = prefix_.path();
    QString servers;
    if (tls_ == Tls::On) {
        // Drawn anew on every attempt, so an HTTPS port lost to another process is not tried
        // again. Without TLS they stay 0.
        for (quint16& p : httpsPorts_)
            p = freeLocalPort();
        const Certificates& c = certificates();
        const auto listen = [](quint16 p, const char* more = "") {
            return QStringLiteral("        listen 127.0.0.1:%1 ssl%2;\n").arg(p).arg(QLatin1String(more));
        };
        // The indexes here must agree with httpsUrl(): 0 and 1 show the good certificate, over
        // HTTP/1.1 and HTTP/2, 2 the expired one and 3 the one for the wrong name.
        const struct {
            QString listens;
            const char* certificate;
        } tlsServers[] = {
            {listen(httpsPorts_[0]) + listen(httpsPorts_[1], " http2"), "good.pem"},
            {listen(httpsPorts_[2]), "expired.pem"},
            {listen(httpsPorts_[3]), "wrong.pem"},
        };
        for (const auto& t : tlsServers)
            servers += QString::fromLatin1(tlsServerTemplate)
                           .arg(t.listens, c.path(t.certificate), c.path("server.key"), prefix);
    }
    // As root the workers would drop to an account that cannot read the temporary folders.
    const QString user = geteuid() == 0 ? QStringLiteral("user root;") : QString();
    const QString config = QString::fromLatin1(configTemplate).arg(user, prefix, QString::number(port), servers);
    // Both values go into a single arg() call, which fills the two lowest markers, %1 and %2. The
    // escaped file names in the template contain %8A and %91, which look like markers as well: a
    // third value would be put in place of %8.
    const QString locations =
        QString::fromLatin1(locationsTemplate).arg(prefix, QStringLiteral("https://127.0.0.1:%1").arg(httpsPorts_[0]));
    const QString configPath = prefix + QStringLiteral("/nginx.conf");
    // temp/.keep is written for its folder: nginx creates body, proxy and the others itself, but
    // not a missing parent. The password is stored as UTF-8 bytes, c3 b6 being the "ö".
    if (!writeFile(configPath, config.toUtf8()) ||
        !writeFile(prefix + QStringLiteral("/locations.conf"), locations.toUtf8()) ||
        !writeFile(prefix + QStringLiteral("/temp/.keep"), {}) ||
        !writeFile(prefix + QStringLiteral("/htpasswd"), "alice:{PLAIN}p@ss w\xc3\xb6rd\n"))
        return false;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // "daemon off;" keeps nginx in the foreground. Otherwise the started process would fork and
    // exit, the wait would take that for a failed start, and stopProcess() would have no process
    // to end.
    if (!startServing(process_, QStringLiteral("/usr/sbin/nginx"),
                      {QStringLiteral("-p"), prefix, QStringLiteral("-c"), configPath, QStringLiteral("-g"),
                       QStringLiteral("daemon off;")},
                      port))
        return false;
    port_ = port;
    return true;
}

QString NginxServer::root() const
{
    return prefix_.path() + QStringLiteral("/root");
}

QString NginxServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

QString NginxServer::httpsUrl(const QString& path, Certificate certificate, Protocol protocol) const
{
    // Only the good certificate has a port for each protocol; for the other two the protocol
    // argument makes no difference. Expired with Http2 still gives index 2.
    const int which = certificate == Certificate::Good ? (protocol == Protocol::Http2 ? 1 : 0)
                                                       : (certificate == Certificate::Expired ? 2 : 3);
    return QStringLiteral("https://127.0.0.1:%1%2").arg(httpsPorts_[which]).arg(path);
}

QString NginxServer::caFile()
{
    // The first call in a process may run openssl and take a while, even if no server with TLS
    // exists yet.
    return certificates().made ? certificates().path("ca.pem") : QString();
}

// Returns what the last look found, so after a timeout the list can be shorter than count; callers
// have to check its size. The text is matched as a case-sensitive part of the line.
QStringList NginxServer::awaitLines(Log log, const QString& containing, qsizetype count) const
{
    const QString path =
        prefix_.path() + (log == Log::Tls ? QStringLiteral("/tls.log") : QStringLiteral("/access.log"));
    QStringList lines;
    // Reads the whole log again on each look and replaces lines, so no line is collected twice.
    const auto enough = [&] {
        lines = QString::fromUtf8(readFile(path)).split(u'\n', Qt::SkipEmptyParts).filter(containing);
        return lines.size() >= count;
    };
    // Nothing is connected to this timer. Its ticks every 20 ms bring events to the waiting loop,
    // since nginx writing to a file causes none.
    QTimer look;  // the log is looked at a few times a second
    look.start(20);
    Wait(nullptr).stopWhen(enough).timeout(std::chrono::seconds(10)).exec();
    return lines;
}

QString NginxServer::signedUrl(const QString& name, qint64 expires) const
{
    const QString path = QStringLiteral("/signed/") + name;
    // The hashed text must equal the secure_link_md5 expression in the locations: for a.bin and
    // 100 it is "100/signed/a.bin quorvex". nginx compares against the decoded $uri, so name must
    // carry no percent escapes. The digest is Base64 in its URL form without the trailing "=", as
    // secure_link expects.
    const QByteArray md5 = QCryptographicHash::hash((QString::number(expires) + path + QStringLiteral(" quorvex")).toUtf8(),
                                                    QCryptographicHash::Md5)
                               .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return url(path) + QStringLiteral("?md5=") + QString::fromLatin1(md5) + QStringLiteral("&expires=") +
           QString::number(expires);
}

bool NginxServer::addFile(const QString& name, const QByteArray& bytes) const
{
    return writeFile(root() + QLatin1Char('/') + name, bytes);
}

// Gives the log as it is at this moment, without waiting for lines still to be written;
// awaitLines() is the one that waits. Empty when the file cannot be opened.
QString NginxServer::accessLog() const
{
    QFile log(prefix_.path() + QStringLiteral("/access.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QString NginxServer::errorLog() const
{
    QFile log(prefix_.path() + QStringLiteral("/error.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

}  // namespace quorvex::test
