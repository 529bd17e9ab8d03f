/*
 * Runs tinyproxy and microsocks as child processes, each with a log in its own temporary folder.
 * Both constructors try free ports until start() succeeds, and port_ stays 0 when none does. What
 * a proxy was asked to do is read back from its log by matches(), so requests() and connections()
 * depend on the log wording and on the log settings made in start().
 */
#include "ProxyServers.h"

#include "LocalServer.h"

#include <QRegularExpression>

namespace quorvex::test {

namespace {
constexpr int attempts = 5;  // another process may take the free port before the proxy binds it

// Collects the first capture group of each match in text order, so a pattern needs one group
// around the wanted part.
QStringList matches(const QByteArray& text, const QRegularExpression& pattern)
{
    QStringList found;
    for (const QRegularExpressionMatch& m : pattern.globalMatch(QString::fromUtf8(text)))
        found << m.captured(1);
    return found;
}
}  // namespace

TinyProxy::TinyProxy(const QString& user, const QString& password) : user_(user), password_(password)
{
    for (int attempt = 0; attempt < attempts && dir_.isValid() && port_ == 0; ++attempt)
        start(freeLocalPort());
}

TinyProxy::~TinyProxy()
{
    stopProcess(process_);
}

bool TinyProxy::start(quint16 port)
{
    // requests() needs the lines that LogLevel Connect lets into the log. There is no ConnectPort
    // line, which is why CONNECT works to any port.
    QString config = QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nLogFile \"%2/tinyproxy.log\"\n"
                                    "LogLevel Connect\nMaxClients 50\nAllow 127.0.0.1\nDisableViaHeader Yes\n")
                         .arg(port)
                         .arg(dir_.path());
    // Without a user name the password is ignored and the proxy asks for no login.
    if (!user_.isEmpty())
        config += QStringLiteral("BasicAuth %1 %2\n").arg(user_, password_);
    const QString configPath = dir_.path() + QStringLiteral("/tinyproxy.conf");
    if (!writeFile(configPath, config.toUtf8()))
        return false;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -d keeps tinyproxy in the foreground, so process_ stays tied to the proxy itself.
    if (!startServing(process_, QStringLiteral("/usr/bin/tinyproxy"),
                      {QStringLiteral("-d"), QStringLiteral("-c"), configPath}, port))
        return false;
    port_ = port;
    return true;
}

QString TinyProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QStringList TinyProxy::requests() const
{
    static const QRegularExpression request(QStringLiteral(R"(Request \(file descriptor \d+\): (\S+ \S+))"));
    return matches(readFile(dir_.path() + QStringLiteral("/tinyproxy.log")), request);
}

MicroSocks::MicroSocks()
{
    for (int attempt = 0; attempt < attempts && dir_.isValid() && port_ == 0; ++attempt)
        start(freeLocalPort());
}

MicroSocks::~MicroSocks()
{
    stopProcess(process_);
}

bool MicroSocks::start(quint16 port)
{
    // It tells each connection on its standard error.
    process_.setStandardOutputFile(dir_.path() + QStringLiteral("/microsocks.log"));
    // The output file is truncated at each start, so a new attempt begins with an empty log;
    // Append keeps the error channel from truncating it again.
    process_.setStandardErrorFile(dir_.path() + QStringLiteral("/microsocks.log"), QIODevice::Append);
    if (!startServing(process_, QStringLiteral("/usr/bin/microsocks"),
                      {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                       QStringLiteral("-b"), QStringLiteral("127.0.0.2")},
                      port))
        return false;
    port_ = port;
    return true;
}

QStringList MicroSocks::connections() const
{
    static const QRegularExpression connection(QStringLiteral(R"(connected to (\S+))"));
    return matches(readFile(dir_.path() + QStringLiteral("/microsocks.log")), connection);
}

}  // namespace quorvex::test
