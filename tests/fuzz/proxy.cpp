// Proxy texts and no_proxy lists as the environment gives them. A text is read or refused as a
// whole: a proxy that can be used has a host and a port and reads the same from its own address;
// shown without its password, no password is left in it. A host a list names bypasses the proxy,
// as do the names below it, whatever their letter case.
// Input: the proxy text, a line break, the host, a line break, the no_proxy list.
#include "core/net/Proxy.h"
#include "Fuzz.h"

#include <QRegularExpression>

using namespace quorvex;
using namespace quorvex::fuzz;
using net::ProxyServer;

namespace {
void checkProxy(const QString& text)
{
    const std::optional<ProxyServer> proxy = net::parseProxy(text);
    check(proxy.has_value() == !text.trimmed().isEmpty(), "only an empty text names no proxy");
    const QString shown = net::withoutPassword(text);
    check(net::withoutPassword(shown) == shown, "a password is hidden once and for all");
    check(text.contains(u'@') || shown == text, "a text without a login is shown as it is");
    if (const std::optional<ProxyServer> again = net::parseProxy(shown))
        check(again->password.isEmpty() || again->password == QLatin1String("***"), "no password is shown");
    if (!proxy || proxy->kind == ProxyServer::Kind::Unsupported)
        return;
    check(!proxy->host.isEmpty() && proxy->port >= 1 && proxy->port <= 65535, "a usable proxy has a host and a port");
    const std::optional<ProxyServer> own = net::parseProxy(QString::fromUtf8(proxy->curlAddress()));
    check(own && own->kind == proxy->kind && own->host == proxy->host && own->port == proxy->port &&
              own->user.isEmpty() && own->password.isEmpty(),
          "a usable proxy reads the same from the address curl is given");
}

void checkBypass(const QString& host, const QString& list)
{
    const bool bypassed = net::bypassesProxy(list, host);
    check(net::bypassesProxy(QStringLiteral(" * "), host), "* lets every host go straight");
    check(!net::bypassesProxy(QString(), host), "an empty list lets none go straight");
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    if (!name.match(host).hasMatch())
        return;
    check(net::bypassesProxy(list, host.toUpper()) == bypassed && net::bypassesProxy(list.toLower(), host) == bypassed,
          "letter case does not count");
    check(net::bypassesProxy(list + QLatin1Char(',') + host, host), "a host the list names goes straight");
    check(net::bypassesProxy(list + QStringLiteral(" .") + host, QStringLiteral("a.") + host),
          "so do the names below it");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = text(data, size);
    const QStringList parts = input.split(u'\n');
    checkProxy(parts[0]);
    if (parts.size() >= 3)
        checkBypass(parts[1], parts.mid(2).join(u'\n'));
    return 0;
}
