// The settings file, as a user or a broken disk may leave it: every key reads, each count within
// its range, each time of day a time, the time-out never zero, the proxy a known choice with a
// usable port; a text written reads back the same.
#include "core/settings/Settings.h"
#include "Fuzz.h"
#include "core/net/Proxy.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A folder of its own for each input: the store caches a file it has read by its name and age.
    static QTemporaryDir scratch;
    static int input = 0;
    const QString home = scratch.filePath(QString::number(++input));
    QFile file(home + QStringLiteral("/Quorvex/Quorvex.conf"));
    check(QDir().mkpath(home + QStringLiteral("/Quorvex")) && file.open(QIODevice::WriteOnly) &&
              file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
          "the input is the settings file");
    file.close();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);

    const struct {
        const SettingKey& key;
        const CountRange& range;
    } counts[] = {
        {keys::itemsAtOnce, counts::itemsAtOnce},
        {keys::connectionsPerSite, counts::connectionsPerSite},
        {keys::segmentsPerFile, counts::segmentsPerFile},
        {keys::retriesPerItem, counts::retriesPerItem},
        {keys::speedLimit, counts::speedLimit},
        {keys::keepUnfinishedDays, counts::keepUnfinishedDays},
        {keys::remotePort, counts::port},
        {keys::reportRuns, counts::reportRuns},
    };
    for (const auto& c : counts)
        check(c.range.holds(settings::number(c.key)), "a count within its range");
    for (const SettingKey* key : {&keys::speedLimitFrom, &keys::speedLimitTo, &keys::scheduledStartTime})
        check(settings::timeOfDay(*key).isValid(), "a time of day");
    check(settings::number(keys::analysisTimeout) != 0, "a time-out that waits");
    for (const SettingKey* key :
         {&keys::closeWhenFinished, &keys::speedLimitHours, &keys::scheduledStart, &keys::watchClipboard,
          &keys::checkCloseDialog, &keys::remoteControl, &keys::remoteAllAddresses, &keys::remoteOnlyList})
        settings::flag(*key);

    // With a user name the password would be read from the database.
    if (settings::read(keys::proxyUser).isEmpty()) {
        const net::ProxySetup proxy = net::ProxySetup::read();
        check(net::modeFromText(net::modeText(proxy.mode)) == proxy.mode, "a known proxy choice");
        if (proxy.mode == net::ProxySetup::Mode::Http || proxy.mode == net::ProxySetup::Mode::Socks5)
            check(proxy.server.port >= 1 && proxy.server.port <= 65535, "a usable proxy port");
    }

    // A lone surrogate has no form in the file.
    const QString value = text(data, size);
    if (QStringView(value).isValidUtf16()) {
        settings::write(keys::checkText, value);
        check(settings::read(keys::checkText) == value, "a text written reads back the same");
    }
    QDir(home).removeRecursively();
    return 0;
}
