#include "cli/Cli.h"
#include "cli/CliTexts.h"

#include "core/desktop/InstanceChannel.h"
#include "core/desktop/NativeMessages.h"
#include "core/settings/Settings.h"
#include "core/store/DownloadLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace quorvex::cli {

namespace {
using namespace desktop;

// A message that has begun must be whole within this time: the browser writes each at once.
constexpr int messageTimeMs = 10000;

bool writeAll(const QByteArray& bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

// The window beside this program, or the one the build made.
QString windowProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvex-download");
    return QFileInfo(beside).isExecutable() ? beside : QStringLiteral(QUORVEX_WINDOW_BUILT);
}

// The window starts on its own: nothing of it reaches the browser's pipe, and it outlives the host.
void startWindow()
{
    QProcess window;
    window.setProgram(windowProgram());
    window.setStandardInputFile(QProcess::nullDevice());
    window.setStandardOutputFile(QProcess::nullDevice());
    window.setStandardErrorFile(QProcess::nullDevice());
    if (!window.startDetached())
        err() << QStringLiteral("quorvexctl: ") << window.program() << QStringLiteral(": ") << window.errorString()
              << Qt::endl;
}

QJsonObject add(const native::Add& message)
{
    QString why;
    const std::optional<QString> channel = channelName(store::databaseFile(settings::productFolder()), &why);
    if (!channel)
        return native::refused(texts::noChannel + why);
    const int count = int(message.links.size());
    WindowRequest request;
    request.links = message.links;
    request.raise = message.open;
    switch (sendToWindow(*channel, request)) {
    case Delivery::Delivered:
        return native::taken(count);
    case Delivery::Refused:
        return native::refused(texts::windowDidNotTake);
    case Delivery::NoWindow:
        break;
    }
    store::Database db;
    if (!db.openFromSettings())
        return native::refused(texts::cannotOpenDatabase + db.lastError().text());
    // The headers first: links that wait without theirs would be fetched without the cookies.
    if (QString why; !keepHandedHeaders(db, message.links, &why))
        return native::refused(texts::cannotKeepHeaders + why);
    if (!store::appendLinks(db, store::tables::transition, itemsFor(message.links)))
        return native::refused(texts::cannotWriteTransition + db.lastError().text());
    db.close();
    // A window that started meanwhile takes them now; any other window takes them at its start.
    WindowRequest notice;
    notice.takeHandover = true;
    if (sendToWindow(*channel, notice) == Delivery::NoWindow && message.open)
        startWindow();
    return native::taken(count);
}

QJsonObject answer(const QByteArray& json)
{
    const auto read = native::readMessage(json);
    if (const auto* why = std::get_if<QString>(&read))
        return native::refused(*why);
    const auto& message = std::get<native::Message>(read);
    if (const auto* links = std::get_if<native::Add>(&message))
        return add(*links);
    return {{QStringLiteral("ok"), true}, {QStringLiteral("version"), QStringLiteral(QUORVEX_VERSION)}};
}

// Waits for input: without end between messages, a bounded time inside one. False on a time-out.
bool waitForInput(bool insideMessage)
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&input, 1, insideMessage ? messageTimeMs : -1);
        if (n >= 0 || errno != EINTR)
            return n != 0;
    }
}
}  // namespace

int nativeHost(const QStringList& /*browser's own arguments: the caller's origin*/)
{
    native::FrameReader reader;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        // A problem now, before the end of the input, means a message has begun.
        const bool inside = reader.problem().has_value();
        ssize_t n = -1;
        if (waitForInput(inside)) {
            do
                n = ::read(STDIN_FILENO, buffer.data(), size_t(buffer.size()));
            while (n < 0 && errno == EINTR);
        }
        if (n < 0 && inside)
            return writeAll(native::frame(native::refused(*reader.problem()))), SomeFailed;
        if (n <= 0) {
            if (const std::optional<QString> problem = reader.problem())
                return writeAll(native::frame(native::refused(*problem))), SomeFailed;
            return n == 0 ? Success : SomeFailed;
        }
        reader.take(QByteArrayView(buffer.constData(), n));
        while (reader.state() == native::FrameReader::State::Message) {
            if (!writeAll(native::frame(answer(reader.takeMessage()))))
                return SomeFailed;
        }
        if (reader.state() == native::FrameReader::State::Refused)
            return writeAll(native::frame(native::refused(*reader.problem()))), SomeFailed;
    }
}

}  // namespace quorvex::cli
