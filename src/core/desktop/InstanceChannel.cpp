#include "core/desktop/InstanceChannel.h"

#include "core/base/Wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvex::desktop {

namespace {
using namespace std::chrono_literals;

// A request is a few short lines; these bounds keep a hostile peer from costing the window much.
constexpr qint64 maxLine = 64 * 1024;
constexpr int maxEntries = 10000;
constexpr int maxOtherLines = 16;
constexpr qint64 maxRequest = 4 * 1024 * 1024;
constexpr auto peerTime = 10s;
constexpr int maxPeers = 32;
// How long a sender waits for the window's answer, and a second start for another one to finish claiming.
constexpr auto answerTime = 5s;
constexpr int claimWaitMs = 10000;

const QByteArray greeting = "quorvex-window 1";
const QByteArray addCommand = "add ";
const QByteArray linkCommand = "link ";
const QByteArray raiseCommand = "raise";
const QByteArray handoverCommand = "handover";
const QByteArray endCommand = "end";
const QByteArray answer = "ok\n";

QString userName()
{
#ifdef Q_OS_UNIX
    return QString::number(geteuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

// The socket's permissions keep other users out; the peer's credentials say so once more.
bool peerIsSameUser(qintptr descriptor)
{
#ifdef Q_OS_LINUX
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    return getpeereid(int(descriptor), &uid, &gid) == 0 && uid == geteuid();
#else
    Q_UNUSED(descriptor);
    return true;
#endif
}

std::optional<QString> decoded(QByteArrayView base64)
{
    const auto bytes = QByteArray::fromBase64Encoding(base64.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

void drop(QLocalSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}

// The folder the channels live in. Qt's runtime folder is no such thing without XDG_RUNTIME_DIR:
// another local user may make /tmp/runtime-<user> first, and Qt then gives no folder at all.
std::optional<QString> channelFolder(QString* error)
{
#ifdef Q_OS_UNIX
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString folder = cache + QStringLiteral("/Quorvex/channel");
    const auto fail = [&](const QString& why) {
        if (error)
            *error = folder + QStringLiteral("：") + why;
        return std::nullopt;
    };
    if (cache.isEmpty())
        return fail(QStringLiteral("没有缓存文件夹"));
    QDir().mkpath(QFileInfo(folder).path());
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return fail(qt_error_string(errno));
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int opened = errno;
        struct stat st {};
        const bool link = ::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode);
        return fail(link ? QStringLiteral("是一个链接") : qt_error_string(opened));
    }
    struct stat st {};
    QString why;
    if (::fstat(fd, &st) != 0)
        why = qt_error_string(errno);
    else if (st.st_uid != geteuid())
        why = QStringLiteral("不属于当前用户");
    // The user's own folder, open to others: made private again.
    else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        why = qt_error_string(errno);
    ::close(fd);
    if (!why.isEmpty())
        return fail(why);
    return folder + QLatin1Char('/');
#else
    Q_UNUSED(error);
    return QString();  // a named pipe: the system keeps it apart per user
#endif
}
}  // namespace

std::optional<QString> channelName(const QString& databaseFile, QString* error)
{
    const std::optional<QString> folder = channelFolder(error);
    if (!folder)
        return std::nullopt;

    // The file by its canonical path, so every way of naming it meets; a file or folder that a first
    // start has yet to make is named below the nearest one that exists, as it will be once made.
    QString path = QFileInfo(databaseFile).absoluteFilePath();
    QString rest;
    for (QFileInfo existing(path); !existing.isRoot(); existing.setFile(existing.absolutePath())) {
        const QString canonical = existing.canonicalFilePath();
        if (!canonical.isEmpty()) {
            path = canonical + rest;
            break;
        }
        rest.prepend(QLatin1Char('/') + existing.fileName());
    }
    // A home shared between machines holds one socket per machine: one machine cannot reach another's
    // window, and must not take its socket for a crashed one.
    const QByteArray key = QSysInfo::machineHostName().toUtf8() + '\0' + path.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return *folder + QStringLiteral("quorvex-") + userName() + QLatin1Char('-') + QString::fromLatin1(hash);
}

QByteArray encodeRequest(const WindowRequest& request)
{
    QByteArray out = greeting + '\n';
    for (const QString& address : request.addresses)
        out += addCommand + address.toUtf8().toBase64() + '\n';
    for (const HandedLink& link : request.links) {
        out += linkCommand + link.url.toUtf8().toBase64() + ' ' + link.name.toUtf8().toBase64() + ' ' +
               link.referrer.toUtf8().toBase64();
        for (const auto& [name, value] : link.headers)
            out += ' ' + name.toUtf8().toBase64() + ' ' + value.toUtf8().toBase64();
        out += '\n';
    }
    if (request.takeHandover)
        out += handoverCommand + '\n';
    if (request.raise)
        out += raiseCommand + '\n';
    return out + endCommand + '\n';
}

RequestReader::State RequestReader::take(QByteArrayView bytes)
{
    if (state_ != State::More)
        return state_;
    pending_ += bytes;
    bytes_ += bytes.size();
    qsizetype start = 0;
    for (qsizetype end; state_ == State::More && (end = pending_.indexOf('\n', start)) >= 0; start = end + 1) {
        const QByteArrayView line = QByteArrayView(pending_).sliced(start, end - start);
        const bool entry = line.startsWith(addCommand) || line.startsWith(linkCommand);
        if (line.size() > maxLine || (entry ? ++entries_ > maxEntries : ++otherLines_ > maxOtherLines) ||
            !takeLine(line))
            state_ = State::Refused;
    }
    if (state_ == State::More && bytes_ > maxRequest)
        state_ = State::Refused;
    pending_.remove(0, start);
    if (state_ == State::More && pending_.size() > maxLine)
        state_ = State::Refused;
    if (state_ != State::More)
        pending_.clear();
    return state_;
}

bool RequestReader::takeLine(QByteArrayView line)
{
    if (!greeted_)
        return greeted_ = line == greeting;
    if (line.startsWith(addCommand)) {
        const std::optional<QString> address = decoded(line.sliced(addCommand.size()));
        if (!address)
            return false;
        request_.addresses << *address;
    } else if (line.startsWith(linkCommand)) {
        return takeLink(line.sliced(linkCommand.size()));
    } else if (line == raiseCommand) {
        request_.raise = true;
    } else if (line == handoverCommand) {
        request_.takeHandover = true;
    } else if (line == endCommand) {
        state_ = State::Done;
    } else {
        return false;
    }
    return true;
}

bool RequestReader::takeLink(QByteArrayView fields)
{
    std::vector<QString> texts;
    for (const QByteArray& field : fields.toByteArray().split(' ')) {
        const std::optional<QString> text = decoded(field);
        if (!text)
            return false;
        texts.push_back(*text);
    }
    // The address, the name, the referrer, then each header's name and value.
    if (texts.size() < 3 || texts.size() % 2 == 0)
        return false;
    HandedLink link{texts[0], texts[1], texts[2], {}};
    for (size_t i = 3; i < texts.size(); i += 2)
        link.headers.append({texts[i], texts[i + 1]});
    if (linkProblem(link))
        return false;
    request_.links.push_back(std::move(link));
    return true;
}

Delivery sendToWindow(const QString& channel, const WindowRequest& request)
{
    QLocalSocket socket;
    socket.connectToServer(channel);
    if (socket.state() == QLocalSocket::ConnectingState)
        Wait(nullptr)
            .until(&socket, &QLocalSocket::connected)
            .until(&socket, &QLocalSocket::errorOccurred)
            .timeout(answerTime)
            .exec();
    if (socket.state() != QLocalSocket::ConnectedState) {
        const auto error = socket.error();
        // Only a missing or dead socket means no window: a busy one must not be replaced.
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
                   ? Delivery::NoWindow
                   : Delivery::Refused;
    }
    if (!peerIsSameUser(socket.socketDescriptor()))
        return Delivery::Refused;
    const QByteArray message = encodeRequest(request);
    if (message.size() > maxRequest)
        return Delivery::Refused;
    for (const QByteArray& line : message.split('\n')) {
        if (line.size() > maxLine)
            return Delivery::Refused;
    }
    socket.write(message);
    Wait(nullptr)
        .stopWhen([&socket] { return socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState; })
        .timeout(answerTime)
        .exec();
    return socket.canReadLine() && socket.readLine(answer.size() + 1) == answer ? Delivery::Delivered
                                                                                : Delivery::Refused;
}

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() = default;

InstanceChannel::Claim InstanceChannel::claim(const QString& channel, const WindowRequest& request)
{
    // Two starts at once: the second waits until the first listens, then hands its request over.
    QLockFile lock(channel + QStringLiteral(".lock"));
    if (!lock.tryLock(claimWaitMs)) {
        error_ = QStringLiteral("cannot lock ") + lock.fileName();
        return Claim::Failed;
    }
    switch (sendToWindow(channel, request)) {
    case Delivery::Delivered:
        return Claim::HandedOver;
    case Delivery::Refused:
        return Claim::Refused;
    case Delivery::NoWindow:
        break;
    }
    // Nobody answers on the socket: a crashed window left it.
    QLocalServer::removeServer(channel);
    if (!server_->listen(channel)) {
        error_ = server_->errorString();
        return Claim::Failed;
    }
    return Claim::Listening;
}

void InstanceChannel::setHandler(std::function<void(const WindowRequest&)> handler)
{
    handler_ = std::move(handler);
    for (WindowRequest& request : std::exchange(waiting_, {}))
        handler_(request);
}

void InstanceChannel::deliver(WindowRequest request)
{
    if (handler_)
        handler_(request);
    else
        waiting_.push_back(std::move(request));
}

void InstanceChannel::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size() >= maxPeers ||
            !peerIsSameUser(socket->socketDescriptor())) {
            drop(socket);
            continue;
        }
        // The server made the socket its child; the channel keeps it so the count above holds.
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { drop(socket); });
        timer->start(peerTime);
        // Only what the reader may take is read at a time: a peer that floods the socket fills no memory.
        socket->setReadBufferSize(maxLine + 2);
        auto reader = std::make_shared<RequestReader>();
        const auto read = [this, socket, reader] {
            if (reader->state() != RequestReader::State::More)
                return;
            while (socket->bytesAvailable() > 0 &&
                   reader->take(socket->read(maxLine + 2)) == RequestReader::State::More)
                ;
            switch (reader->state()) {
            case RequestReader::State::More:
                return;
            case RequestReader::State::Refused:
                drop(socket);
                return;
            case RequestReader::State::Done:
                break;
            }
            socket->write(answer);
            socket->disconnectFromServer();
            // Handled from the event loop: what it does may wait, the peer must not.
            QTimer::singleShot(0, this, [this, request = reader->request()] { deliver(request); });
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();
    }
}

}  // namespace quorvex::desktop
