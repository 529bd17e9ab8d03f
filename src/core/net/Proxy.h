#pragma once

#include "core/net/SiteRules.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorvex::net {

// A proxy server as both the probe and the transfers reach it.
struct ProxyServer {
    // Socks5 has this machine look the target's name up; Socks5Hostname leaves that to the proxy.
    // Unsupported is a proxy the probe cannot speak to (socks4, an HTTPS proxy): nothing goes round it.
    enum class Kind { Http, Socks5, Socks5Hostname, Unsupported };
    Kind kind = Kind::Http;
    QString host;
    int port = 1080;
    QString user;
    QString password;

    // The proxy as curl names it, without the user's name and password (they go separately); empty
    // for an unsupported one.
    QByteArray curlAddress() const;

    bool operator==(const ProxyServer&) const = default;
};

// Reads a proxy as curl does: [scheme://][user[:password]@]host[:port]; no scheme is HTTP and no
// port is 1080. nullopt for an empty text. Unsupported besides the schemes it names: a port out of
// range, and a host that is neither an IPv6 address in brackets nor a name or IPv4 address free of
// blanks, invisible characters and ":/?#[]@\".
std::optional<ProxyServer> parseProxy(const QString& text);

// True when the host is in a no_proxy list as curl reads it: "*" for every host; otherwise names
// and addresses separated by commas or blanks, where a name also covers the names below it and an
// address may carry a /bits mask.
bool bypassesProxy(const QString& noProxy, const QString& host);

// The proxy for one address, or none. A route from the environment is taken afresh for every host
// and scheme that a redirect leads to, by the same rule, as curl does for each connection.
struct ProxyRoute {
    std::optional<ProxyServer> server;
    bool fromEnvironment = false;
    // The desktop's settings decide: systemRouteFor gives the server for the address.
    bool fromSystem = false;
};

// Where the proxy comes from: nowhere, the environment as curl reads it, the options dialog, or
// the desktop's own settings (GNOME, KDE, the environment, a PAC file) as Qt's system proxy factory
// reads them.
struct ProxySetup {
    enum class Mode { None, Environment, Http, Socks5, System };
    Mode mode = Mode::Environment;
    // The dialog's proxy: the route of Http and Socks5, and of a site whose rule asks for the proxy.
    ProxyServer server;

    // From the settings; the password from the database, only when a host and a user name are set.
    static ProxySetup read();
    // The setup a site's rule asks for: its route (direct, the dialog's proxy server, the system's)
    // instead of the options' one. A rule that asks for the proxy where the dialog names none
    // reaches nothing: no request goes round a proxy that was asked for.
    ProxySetup forRoute(SiteRule::Route route) const;
    // The one rule for both the probe and the transfers: the route to the host of an address of
    // the scheme ("http", "https" or "ftp").
    ProxyRoute routeFor(const QString& scheme, const QString& host) const;
};

// The route the desktop's settings give the address: none (direct), an HTTP or SOCKS5 proxy, or an
// unsupported one through which nothing goes. It may have to fetch and run a PAC file: call it off
// the window's thread.
ProxyRoute systemRouteFor(const QUrl& url);

// A proxy's text as it may be shown: its password, if it has one, reads "***" (user:***@host).
// Whatever comes between the user's name and the last "@" counts as the password, so that none of
// it shows even where the text cannot be read as a proxy.
QString withoutPassword(const QString& proxyText);
// The message, with every proxy of the environment that it quotes (as curl quotes a proxy it cannot
// read) shown without its password.
QString withoutProxyPasswords(const QString& message);

// The stored texts of the mode.
QString modeText(ProxySetup::Mode mode);
ProxySetup::Mode modeFromText(const QString& text);

// The dialog's password lives in the database, never in the settings file. False when the
// database cannot be opened or written.
bool storeProxyPassword(const QString& password);
// nullopt when the database cannot be read.
std::optional<QString> storedProxyPassword();

}  // namespace quorvex::net
