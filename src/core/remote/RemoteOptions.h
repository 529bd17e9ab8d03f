#pragma once

#include "core/download/PerItemOptions.h"
#include "core/download/SpeedLimit.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace quorvex::store {
class Database;
struct ItemExtras;
}  // namespace quorvex::store

namespace quorvex::remote {

// What the program the remote control runs in sets it to.
struct RemoteSetup {
    QString secret;
    QString dir;            // the global "dir": where items without a dir of their own go; ends with "/"
    QStringList folders;    // folders the user chose in the window: an absolute dir may lie in one or below
    bool onlyList = false;  // "远程加入的链接只放入列表": pushed items wait for the start button
    int itemsAtOnce = 1;    // max-concurrent-downloads
    qint64 speedLimit = 0;  // max-overall-download-limit, bytes a second, 0 for none
    SpeedLimit limitHours;  // the hours of the run's limit: a client changes its rate, never its hours
    int connectionsPerSite = 4;
    int segmentsPerFile = 1;
    bool mayShutdown = true;  // aria2.shutdown ends the program; the window is closed by its user only
};

// The options of aria2.addUri and changeOption that mean something here; anything else a client
// sends is passed over, as aria2 passes over options it does not know.
struct ItemOptions {
    std::optional<QString> dir;  // as given; see itemFolder
    std::optional<QString> out;
    std::optional<QStringList> headers;
    std::optional<QString> referer;
    std::optional<QString> userAgent;
    std::optional<qint64> maxDownloadLimit;  // bytes a second, 0 for none
    std::optional<int> split;
    std::optional<int> connections;  // max-connection-per-server
    std::optional<bool> pause;
};

// The options checked, or the message of the first that is refused (aria2's wording after ours).
std::variant<ItemOptions, QString> readItemOptions(const QJsonObject& options);
// The options an item keeps beyond its columns (rate, split, connections), as the JSON text of its
// row, and back.
QString extraOptionsText(const ItemOptions& options);
void readExtraOptions(const QString& text, ItemOptions& options);

// The folder an item's dir names, ending with "/": a relative dir lies below the global dir, each of
// its names a plain file name; an absolute dir must be a folder of setup.folders or the global dir,
// or lie below one. nullopt, the reason in why, for any other, so that no pushed item reaches a
// folder the user never chose.
std::optional<QString> itemFolder(const QString& dir, const RemoteSetup& setup, QString* why);
// A file name as it stands, with no folder in it and nothing cleanFileName would change.
bool isPlainFileName(const QString& name);

// What an item's row gives it to be fetched with: its header lines (Referer and User-Agent among
// them), its folder and name, its limit and connections. What is not as a row is written is passed
// over, so a row changed behind the program's back reaches no other folder.
PerItemOptions perItemOptions(const store::ItemExtras& row);
// The options of each item from its row in the database, read as the item starts.
PerItemOptionsSource keptItemOptions(store::Database& db);

// A rate as aria2 writes it: "0", "1048576", "500K", "1M".
std::optional<qint64> readRate(const QString& text);

}  // namespace quorvex::remote
