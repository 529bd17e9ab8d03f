#pragma once

#include "core/download/ItemPause.h"
#include "core/download/RunStatus.h"
#include "core/remote/JsonRpc.h"
#include "core/remote/RemoteOptions.h"
#include "core/store/ItemHeaders.h"

#include <QHash>
#include <QObject>

#include <deque>
#include <functional>

namespace quorvex {
class DownloadList;
struct DownloadItem;
namespace store {
class Database;
}
}  // namespace quorvex

namespace quorvex::remote {

// An item as aria2's clients see it.
enum class DownloadStatus { Active, Waiting, Paused, Error, Complete, Removed };
QString statusName(DownloadStatus status);
// From what the run knows of the item, else from its row of the list: a paused item is one that
// is neither checked nor ended.
DownloadStatus statusOf(const DownloadItem& item, const ItemStatus* inRun);
// aria2's code for how an item ended: 3 not found, 2 time-out, 13 file exists, 9 disk full, 1 otherwise.
int errorCodeOf(const ItemResult& result);

// aria2's JSON-RPC methods over a run, the list it runs and the items' own rows in the database:
// what a client may see and change, never a socket. Every call but system.listMethods and
// system.listNotifications needs "token:SECRET" first. What a message changes in the database is
// written in one transaction before its answer, so an answered addUri outlives a crash.
class RpcMethods : public RunObserver {
public:
    RpcMethods(DownloadList& list, RunControl& run, store::Database& db, RemoteSetup setup);
    ~RpcMethods() override;
    RpcMethods(const RpcMethods&) = delete;
    RpcMethods& operator=(const RpcMethods&) = delete;

    struct Answer {
        int status = 200;  // for HTTP: aria2 answers a failed call 400 and a message it cannot read 500
        QByteArray body;
    };
    // A POST body or a WebSocket message.
    Answer answer(QByteArrayView message);
    // The query of a GET /jsonrpc.
    Answer answerQuery(QByteArrayView query);

    // Adds the pushed items kept in the database that the list does not hold, as a start does:
    // checked unless paused, with their gids. False (db.lastError()) when the rows cannot be read.
    bool restore();
    // Drops the rows of the items the user took out of the list, in one transaction, so that the
    // next start does not bring them back. False (db.lastError()) when they cannot be dropped.
    bool forgetGoneItems();
    // What the items it keeps rows of are fetched with, from those rows (no read of the database);
    // nullopt for any other item.
    std::optional<PerItemOptions> itemOptions(const QString& key) const;

    const RemoteSetup& setup() const { return setup_; }
    void setSecret(const QString& secret) { setup_.secret = secret; }
    // Where notifications go: each a whole WebSocket message.
    void setNotifier(std::function<void(const QByteArray&)> notify) { notify_ = std::move(notify); }
    // How a pushed item starts a run when none is going, as the window's start button does; without
    // one the run is restarted with the options it last had.
    void setRunStarter(std::function<void()> start) { startRun_ = std::move(start); }
    // Whether a message since the last look asked for aria2.shutdown (false) or forceShutdown (true):
    // the server ends the program once the answer is out.
    std::optional<bool> takeShutdown() { return std::exchange(shutdownAsked_, std::nullopt); }

    void itemChanged(const ItemStatus& status) override;

private:
    using Result = std::variant<QJsonValue, RpcError>;
    using Method = Result (RpcMethods::*)(QJsonArray& params);
    struct Removed {
        quint64 gid;
        QJsonObject status;
    };

    QJsonValue respond(const RpcRequest& request);
    Result call(const RpcCall& call, bool inMulticall);
    bool flush();

    // One list item, found by gid: index 0 when it is not in the list.
    struct Found {
        quint64 gid = 0;
        int index = 0;
        const Removed* removed = nullptr;
    };
    std::variant<Found, RpcError> find(const QJsonArray& params, int at);
    quint64 gidOf(const QString& key);
    QString gidText(quint64 gid) const;
    DownloadStatus statusAt(int index, const std::optional<ItemStatus>& inRun) const;
    QJsonObject statusObject(int index, quint64 gid, const QJsonArray& keys);
    QJsonObject fileObject(int index, const std::optional<ItemStatus>& inRun, DownloadStatus status) const;
    QString folderOf(const QString& key) const;
    void notifyStatus(quint64 gid, DownloadStatus status);
    void keepRow(const store::ItemExtras& row);
    void dropRow(const QString& key);
    // The rows of the downloaded items, in one transaction.
    void dropDownloaded();
    bool joinRun(const QString& key);
    Result pauseItem(int index, quint64 gid);
    Result unpauseItem(int index, quint64 gid);
    // The items of the waiting queue (waiting and paused), as list indexes in list order.
    std::vector<int> waitingQueue() const;
    Result page(QJsonArray& params, const std::vector<int>& indexes, const std::vector<const Removed*>& removed);

    Result addUri(QJsonArray& params);
    Result remove(QJsonArray& params);
    Result pause(QJsonArray& params);
    Result pauseAll(QJsonArray& params);
    Result unpause(QJsonArray& params);
    Result unpauseAll(QJsonArray& params);
    Result tellStatus(QJsonArray& params);
    Result getUris(QJsonArray& params);
    Result getFiles(QJsonArray& params);
    Result getServers(QJsonArray& params);
    Result tellActive(QJsonArray& params);
    Result tellWaiting(QJsonArray& params);
    Result tellStopped(QJsonArray& params);
    Result changePosition(QJsonArray& params);
    Result getOption(QJsonArray& params);
    Result changeOption(QJsonArray& params);
    Result getGlobalOption(QJsonArray& params);
    Result changeGlobalOption(QJsonArray& params);
    Result getGlobalStat(QJsonArray& params);
    Result purgeDownloadResult(QJsonArray& params);
    Result removeDownloadResult(QJsonArray& params);
    Result getVersion(QJsonArray& params);
    Result getSessionInfo(QJsonArray& params);
    Result shutdown(QJsonArray& params);
    Result forceShutdown(QJsonArray& params);
    Result saveSession(QJsonArray& params);
    Result notOffered(QJsonArray& params);

    static const QHash<QString, Method>& methods();

    DownloadList& list_;
    RunControl& run_;
    ItemPause pause_;  // told of the run's items before the notifications are
    store::Database& db_;
    RemoteSetup setup_;
    QString sessionId_;
    QHash<QString, quint64> gids_;            // key -> gid
    QHash<quint64, QString> keys_;            // gid -> key
    QHash<QString, store::ItemExtras> rows_;  // the items that have a row of their own
    std::deque<Removed> removed_;
    QHash<quint64, DownloadStatus> told_;  // the status each item's latest notification told
    std::vector<store::ItemExtras> toWrite_;
    QStringList toDrop_;
    std::vector<QString> addedNow_;  // the keys this message added
    std::function<void(const QByteArray&)> notify_;
    std::function<void()> startRun_;
    QStringList downloaded_;  // rows of items downloaded since the last drop of them
    QObject loop_;            // for calls from the event loop
    std::optional<bool> shutdownAsked_;
};

}  // namespace quorvex::remote
