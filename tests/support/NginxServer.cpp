#include "NginxServer.h"

#include "LocalServer.h"

#include <QFile>

#include <unistd.h>

namespace quorvex::test {

namespace {
const char* const configTemplate = R"(%1
worker_processes 1;
error_log %2/error.log warn;
pid %2/nginx.pid;
events { worker_connections 256; }
http {
    log_format ranges '$status $body_bytes_sent "$http_range" "$http_if_range" $uri';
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
        root %2/root;
        location /slow/ { alias %2/root/; limit_rate 16k; }
        location /redirect/ { rewrite ^/redirect/(.*)$ /$1 redirect; }
        location = /to-file { return 302 "file:///etc/hostname"; }
        location = /connection { default_type text/plain; return 200 "$connection"; }
        location = /status/403 { error_page 403 /status/blank; return 403; }
        location = /status/blank { internal; default_type text/html; alias %2/root/.keep; }
        location = /status/404 { default_type text/html; return 404 "<p>gone</p>"; }
        location = /status/500 { return 500; }
        location /status/own404/ { error_page 404 /404.htm; }
        location /proxied/ { alias %2/root/; allow 127.0.0.2; deny all; }
        location /named/ {
            alias %2/root/;
            add_header Content-Disposition "attachment; filename=\"report.pdf\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf";
        }
        location /slow-named/ {
            alias %2/root/;
            limit_rate 16k;
            add_header Content-Disposition "attachment; filename=\"report.pdf\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf";
        }
        location = /named-redirect.php {
            add_header Content-Disposition "attachment; filename=wrong.txt" always;
            return 302 /redirect-target.bin;
        }
    }
}
)";
}  // namespace

NginxServer::NginxServer()
{
    if (!prefix_.isValid() || !writeFile(root() + QStringLiteral("/.keep"), {}))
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

bool NginxServer::start(quint16 port)
{
    const QString prefix = prefix_.path();
    // As root the workers would drop to an account that cannot read the temporary folders.
    const QString user = geteuid() == 0 ? QStringLiteral("user root;") : QString();
    const QString config = QString::fromLatin1(configTemplate).arg(user, prefix, QString::number(port));
    const QString configPath = prefix + QStringLiteral("/nginx.conf");
    if (!writeFile(configPath, config.toUtf8()) || !writeFile(prefix + QStringLiteral("/temp/.keep"), {}))
        return false;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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

bool NginxServer::addFile(const QString& name, const QByteArray& bytes) const
{
    return writeFile(root() + QLatin1Char('/') + name, bytes);
}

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
