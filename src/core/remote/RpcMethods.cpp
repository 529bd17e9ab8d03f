/*
 * Answers aria2's JSON-RPC calls by acting on the program's own download list and run. A message
 * is read, each request goes through respond and call to its method, and flush writes the
 * collected row changes before the answer leaves. The methods queue those changes with keepRow and
 * dropRow, and an added item joins the run only after its row is written. gids_ and keys_ map item
 * keys to gids and back and must change together, while rows_ mirrors the stored rows in memory.
 * Reports from the run come in through itemChanged and go out as notifications.
 */
#include "core/remote/RpcMethods.h"

#include "core/base/Characters.h"
#include "core/download/Paths.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/list/Paste.h"
#include "core/list/WrappedLinks.h"
#include "core/probe/UrlRoutines.h"
#include "core/settings/Settings.h"
#include "core/store/Database.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>

#include <cerrno>

namespace quorvex::remote {

namespace {
// The piece size told to clients; statusObject derives numPieces and the bitfield from it.
constexpr qint64 pieceLength = 1024 * 1024;
constexpr size_t removedKept = 1000;  // as aria2's max-download-result
const QString windowStays = QStringLiteral("下载窗口只能由用户关闭 the window is closed by its user only");
// A kill within this long of a download fetches it again at the next start.
constexpr int dropDelayMs = 500;

const QStringList notifications{
    QStringLiteral("aria2.onDownloadStart"), QStringLiteral("aria2.onDownloadPause"),
    QStringLiteral("aria2.onDownloadStop"),  QStringLiteral("aria2.onDownloadComplete"),
    QStringLiteral("aria2.onDownloadError"),
};

RpcError failure(const QString& message)
{
    return RpcError{rpcCode::failed, message};
}

RpcError missing(int at)
{
    return failure(QStringLiteral("The parameter at %1 is required but missing.").arg(at));
}

RpcError wrongType(int at)
{
    return failure(QStringLiteral("The parameter at %1 has wrong type.").arg(at));
}

// The steps a client sees as "active", waiting for a retry included. statusOf and tellActive share
// this choice, so an item's status and the active list agree. A step missing here falls through
// statusOf and ends as "waiting" unless it was stopped.
bool isActiveStep(Step step)
{
    switch (step) {
    case Step::Naming:
    case Step::Claiming:
    case Step::Probing:
    case Step::Transferring:
    case Step::WaitingToRetry:
    case Step::Storing:
    case Step::Placing:
        return true;
    default:
        return false;
    }
}

// False also for an item the run does not know, so a caller that wants "still going" must test
// inRun as well, as remove does.
bool hasEnded(const std::optional<ItemStatus>& inRun)
{
    return inRun && (inRun->step == Step::Done || inRun->step == Step::Failed || inRun->step == Step::Stopped);
}

// The group tellStopped lists and purgeDownloadResult clears. A paused item is not in it: aria2
// counts paused among the waiting.
bool isStopped(DownloadStatus status)
{
    return status == DownloadStatus::Complete || status == DownloadStatus::Error || status == DownloadStatus::Removed;
}

QString number(qint64 n)
{
    return QString::number(n);
}

// An integer parameter at `at`; aria2 takes whole numbers only.
std::optional<qint64> integerAt(const QJsonArray& params, int at, RpcError& error)
{
    if (at >= params.size()) {
        error = missing(at);
        return std::nullopt;
    }
    const QJsonValue value = params[at];
    // toInteger gives 0 for a number with a fraction, so 1.5 is compared with 0 and refused, while
    // 3.0 equals its integer and passes.
    if (!value.isDouble() || value.toDouble() != double(value.toInteger())) {
        error = wrongType(at);
        return std::nullopt;
    }
    return value.toInteger();
}

// The optional list of keys tellStatus and the tell* methods take at `at`.
std::optional<QJsonArray> keysAt(const QJsonArray& params, int at, RpcError& error)
{
    // A missing list reads as an empty one, which only() takes as a wish for every key.
    if (at >= params.size())
        return QJsonArray();
    if (!params[at].isArray()) {
        error = wrongType(at);
        return std::nullopt;
    }
    return params[at].toArray();
}

// An empty list keeps the whole object. A key the object lacks is left out without an error, and
// so is an entry that is not a string, as it reads as an empty name.
QJsonObject only(const QJsonObject& object, const QJsonArray& keys)
{
    if (keys.isEmpty())
        return object;
    QJsonObject kept;
    for (const QJsonValue& key : keys) {
        const QString name = key.toString();
        if (object.contains(name))
            kept.insert(name, object.value(name));
    }
    return kept;
}

// One bit a piece, the first piece in the highest bit, as hex. 10 pieces with 3 done take (10 + 7)
// / 8 = 2 bytes; the first becomes 0x80 | 0x40 | 0x20 = 0xe0, and the text is "e000". Spare bits
// at the end stay zero.
QString bitfield(qint64 pieces, qint64 piecesDone)
{
    QByteArray bits(qsizetype((pieces + 7) / 8), '\0');
    for (qint64 i = 0; i < piecesDone && i < pieces; ++i)
        bits[qsizetype(i / 8)] = char(bits[qsizetype(i / 8)] | (0x80 >> (i % 8)));
    return QString::fromLatin1(bits.toHex());
}

bool isFetchedScheme(const QString& url)
{
    for (const char* scheme : {"http://", "https://", "ftp://"}) {
        if (url.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
}  // namespace

QString statusName(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::Active:
        return QStringLiteral("active");
    case DownloadStatus::Waiting:
        return QStringLiteral("waiting");
    case DownloadStatus::Paused:
        return QStringLiteral("paused");
    case DownloadStatus::Error:
        return QStringLiteral("error");
    case DownloadStatus::Complete:
        return QStringLiteral("complete");
    case DownloadStatus::Removed:
        return QStringLiteral("removed");
    }
    return {};
}

// What the run says goes before what the list says; the list's state text decides only for an item
// the run does not know.
DownloadStatus statusOf(const DownloadItem& item, const ItemStatus* inRun)
{
    if (inRun) {
        if (isActiveStep(inRun->step))
            return DownloadStatus::Active;
        // Tested before Done and Failed: an item that ended because it was stopped is no error but
        // belongs to the queue again, and its tick tells waiting from paused.
        const bool stopped =
            inRun->step == Step::Stopped || (inRun->result && inRun->result->reason == Reason::Stopped);
        if (stopped)
            return item.checked ? DownloadStatus::Waiting : DownloadStatus::Paused;
        if (inRun->step == Step::Done)
            return DownloadStatus::Complete;
        if (inRun->step == Step::Failed)
            return DownloadStatus::Error;
        return DownloadStatus::Waiting;
    }
    // Without the run, the state text in the list is all there is to go by. Any state but
    // downloaded, failed or not downloaded leaves the item in the queue.
    if (item.state() == itemtexts::stateDownloaded)
        return DownloadStatus::Complete;
    if (item.state() == itemtexts::stateFailed || item.state() == itemtexts::stateNotDownloaded)
        return DownloadStatus::Error;
    return item.checked ? DownloadStatus::Waiting : DownloadStatus::Paused;
}

// The codes are aria2's. A disk failure gets the code for a full disk only when the system error
// is ENOSPC; other disk failures get 1, as do the reasons not listed here.
int errorCodeOf(const ItemResult& result)
{
    switch (result.reason) {
    case Reason::None:
        return 0;
    case Reason::NotFound:
        return 3;
    case Reason::TimedOut:
        return 2;
    case Reason::Skipped:
        return 13;
    case Reason::Disk:
        return result.code == ENOSPC ? 9 : 1;
    default:
        return 1;
    }
}

RpcMethods::RpcMethods(DownloadList& list, RunControl& run, store::Database& db, RemoteSetup setup)
    : list_(list), run_(run), pause_(list, run), db_(db), setup_(std::move(setup))
{
    // Folders from itemFolder end with a slash, and addUri, changeOption and changeGlobalOption
    // compare them with this one as text, so it must end with one too.
    setup_.dir = withSlash(setup_.dir);
    // Five words of four bytes give 40 hex digits, drawn anew for each object, so the session id
    // changes when the program starts again.
    quint32 words[5];
    QRandomGenerator::system()->fillRange(words);
    sessionId_ = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    // Registered last, when the fields itemChanged uses are in place.
    run_.addObserver(this);
}

// Rows of downloaded items may still wait for the timer, whose function uses this object, so they
// are dropped here and now.
RpcMethods::~RpcMethods()
{
    dropDownloaded();
    run_.removeObserver(this);
}

// The table call dispatches through. The force variants of remove and pause share the plain
// method. Methods not offered have entries too, so that a client hears why and not "No such
// method". The system methods are absent because call handles them before it looks here.
const QHash<QString, RpcMethods::Method>& RpcMethods::methods()
{
    static const QHash<QString, Method> table{
        {QStringLiteral("aria2.addUri"), &RpcMethods::addUri},
        {QStringLiteral("aria2.remove"), &RpcMethods::remove},
        {QStringLiteral("aria2.forceRemove"), &RpcMethods::remove},
        {QStringLiteral("aria2.pause"), &RpcMethods::pause},
        {QStringLiteral("aria2.forcePause"), &RpcMethods::pause},
        {QStringLiteral("aria2.pauseAll"), &RpcMethods::pauseAll},
        {QStringLiteral("aria2.forcePauseAll"), &RpcMethods::pauseAll},
        {QStringLiteral("aria2.unpause"), &RpcMethods::unpause},
        {QStringLiteral("aria2.unpauseAll"), &RpcMethods::unpauseAll},
        {QStringLiteral("aria2.tellStatus"), &RpcMethods::tellStatus},
        {QStringLiteral("aria2.getUris"), &RpcMethods::getUris},
        {QStringLiteral("aria2.getFiles"), &RpcMethods::getFiles},
        {QStringLiteral("aria2.getServers"), &RpcMethods::getServers},
        {QStringLiteral("aria2.tellActive"), &RpcMethods::tellActive},
        {QStringLiteral("aria2.tellWaiting"), &RpcMethods::tellWaiting},
        {QStringLiteral("aria2.tellStopped"), &RpcMethods::tellStopped},
        {QStringLiteral("aria2.changePosition"), &RpcMethods::changePosition},
        {QStringLiteral("aria2.getOption"), &RpcMethods::getOption},
        {QStringLiteral("aria2.changeOption"), &RpcMethods::changeOption},
        {QStringLiteral("aria2.getGlobalOption"), &RpcMethods::getGlobalOption},
        {QStringLiteral("aria2.changeGlobalOption"), &RpcMethods::changeGlobalOption},
        {QStringLiteral("aria2.getGlobalStat"), &RpcMethods::getGlobalStat},
        {QStringLiteral("aria2.purgeDownloadResult"), &RpcMethods::purgeDownloadResult},
        {QStringLiteral("aria2.removeDownloadResult"), &RpcMethods::removeDownloadResult},
        {QStringLiteral("aria2.getVersion"), &RpcMethods::getVersion},
        {QStringLiteral("aria2.getSessionInfo"), &RpcMethods::getSessionInfo},
        {QStringLiteral("aria2.shutdown"), &RpcMethods::shutdown},
        {QStringLiteral("aria2.forceShutdown"), &RpcMethods::forceShutdown},
        {QStringLiteral("aria2.saveSession"), &RpcMethods::saveSession},
        // aria2's methods for torrents and metalinks, and its mirror list, mean nothing here.
        {QStringLiteral("aria2.addTorrent"), &RpcMethods::notOffered},
        {QStringLiteral("aria2.addMetalink"), &RpcMethods::notOffered},
        {QStringLiteral("aria2.getPeers"), &RpcMethods::notOffered},
        {QStringLiteral("aria2.changeUri"), &RpcMethods::notOffered},
    };
    return table;
}

RpcMethods::Answer RpcMethods::answer(QByteArrayView message)
{
    const auto read = readMessage(message);
    if (const RpcError* error = std::get_if<RpcError>(&read)) {
        // A text that is no JSON gives 500, a message refused for another reason 400. The id is
        // null, as no request was read that could have brought one.
        const int status = error->code == rpcCode::parse ? 500 : 400;
        return {status, QJsonDocument(errorObject(QJsonValue(), *error)).toJson(QJsonDocument::Compact)};
    }
    const RpcMessage& parsed = std::get<RpcMessage>(read);
    std::vector<QJsonValue> responses;
    responses.reserve(parsed.requests.size());
    for (const RpcRequest& request : parsed.requests)
        responses.push_back(respond(request));
    // One flush serves the whole message, after its last request. When it fails, every response
    // becomes an error, those of mere queries too, and each keeps its id so that the client can
    // still match it.
    if (!flush()) {
        const RpcError error =
            failure(QStringLiteral("无法写入数据库 cannot write the database: ") + db_.lastError().text());
        for (size_t i = 0; i < responses.size(); ++i)
            responses[i] = errorObject(responses[i].toObject().value(QLatin1String("id")), error);
    }
    // front() needs a request to be there: a message that is not a batch must carry one. For a
    // batch the status is 200 even when entries failed, as their errors stand in the array.
    if (!parsed.batch) {
        const QJsonObject only = responses.front().toObject();
        return {only.contains(QLatin1String("error")) ? 400 : 200, QJsonDocument(only).toJson(QJsonDocument::Compact)};
    }
    QJsonArray all;
    for (const QJsonValue& response : responses)
        all.append(response);
    return {200, QJsonDocument(all).toJson(QJsonDocument::Compact)};
}

// The GET form of answer: one request and its own flush. On a failed write the id is taken back
// out of the response, as the request itself is not kept.
RpcMethods::Answer RpcMethods::answerQuery(QByteArrayView query)
{
    const QJsonObject response = respond(readQuery(query)).toObject();
    QJsonObject sent = response;
    if (!flush())
        sent =
            errorObject(response.value(QLatin1String("id")),
                        failure(QStringLiteral("无法写入数据库 cannot write the database: ") + db_.lastError().text()));
    return {sent.contains(QLatin1String("error")) ? 400 : 200, QJsonDocument(sent).toJson(QJsonDocument::Compact)};
}

QJsonValue RpcMethods::respond(const RpcRequest& request)
{
    // A request that could not be read still gets its answer in its own place, so the order of a
    // batch holds.
    if (const auto* refused = std::get_if<std::pair<QJsonValue, RpcError>>(&request))
        return errorObject(refused->first, refused->second);
    const RpcCall& c = std::get<RpcCall>(request);
    Result result = call(c, false);
    if (const RpcError* error = std::get_if<RpcError>(&result))
        return errorObject(c.id, *error);
    return resultObject(c.id, std::get<QJsonValue>(result));
}

// Runs one call: the system methods first, then the token check, then the method from the table.
// An entry of a multicall comes through here again as a call of its own, so each entry brings its
// own token.
RpcMethods::Result RpcMethods::call(const RpcCall& c, bool inMulticall)
{
    // A copy, because takeToken removes the token from it and c is const.
    QJsonArray params = c.params;
    if (c.method == QLatin1String("system.listMethods")) {
        QJsonArray names;
        // Methods that would only answer that they are not offered are left out, told by their
        // pointer. The names come in the order of the hash, which is not a fixed one.
        for (auto it = methods().begin(); it != methods().end(); ++it) {
            if (it.value() != &RpcMethods::notOffered)
                names.append(it.key());
        }
        for (const char* name : {"system.multicall", "system.listMethods", "system.listNotifications"})
            names.append(QLatin1String(name));
        return QJsonValue(names);
    }
    if (c.method == QLatin1String("system.listNotifications"))
        return QJsonValue(QJsonArray::fromStringList(notifications));
    if (c.method == QLatin1String("system.multicall")) {
        // Calls thus nest one level at most, which bounds both the recursion and the work one
        // entry can ask for.
        if (inMulticall)
            return failure(QStringLiteral("Recursive system.multicall forbidden."));
        if (params.isEmpty())
            return missing(0);
        if (!params[0].isArray())
            return wrongType(0);
        const QJsonArray entries = params[0].toArray();
        if (entries.size() > maxCalls)
            return failure(QStringLiteral("一次最多 %1 个调用 system.multicall takes at most %1 calls").arg(maxCalls));
        QJsonArray results;
        // Each entry yields one element, so a client matches results by position. A value comes
        // wrapped in an array of one, an error as a bare object, which is how the two are told
        // apart. An entry that fails does not stop those after it.
        for (const QJsonValue& entry : entries) {
            RpcError error;
            if (!entry.isObject()) {
                error = failure(QStringLiteral("system.multicall expected struct."));
            } else {
                const QJsonObject object = entry.toObject();
                const QJsonValue name = object.value(QLatin1String("methodName"));
                const QJsonValue entryParams = object.value(QLatin1String("params"));
                if (!name.isString()) {
                    error = failure(QStringLiteral("Missing methodName."));
                } else if (!entryParams.isUndefined() && !entryParams.isArray()) {
                    error = failure(QStringLiteral("Missing params."));
                } else {
                    Result result = call(RpcCall{QJsonValue(), name.toString(), entryParams.toArray()}, true);
                    if (const QJsonValue* value = std::get_if<QJsonValue>(&result)) {
                        results.append(QJsonArray{*value});
                        continue;
                    }
                    error = std::get<RpcError>(result);
                }
            }
            results.append(
                QJsonObject{{QStringLiteral("code"), error.code}, {QStringLiteral("message"), error.message}});
        }
        return QJsonValue(results);
    }
    const auto found = methods().constFind(c.method);
    // The name is echoed from the client, so it is cut to 200 characters.
    if (found == methods().cend())
        return failure(QStringLiteral("No such method: ") + c.method.left(200));
    // With the token taken off, params[0] is the method's own first parameter; the methods below
    // count from there.
    if (!takeToken(params, setup_.secret))
        return failure(QStringLiteral("Unauthorized"));
    return (this->*found.value())(params);
}

// Writes what the calls of a message have queued, then lets the added items start. Returns false
// when the database refuses, after taking the added items back out of the list and the maps.
bool RpcMethods::flush()
{
    // What a message finds is as the database has it.
    toDrop_ += std::exchange(downloaded_, {});
    bool written = true;
    // The rows are written first and the drops follow, and only if the write went through.
    if (!toWrite_.empty())
        written = store::writeItemExtras(db_, toWrite_);
    if (written && !toDrop_.isEmpty())
        written = store::removeItemExtras(db_, toDrop_);
    // Emptied whether or not the write went through, so the next message starts with its own
    // changes only.
    toWrite_.clear();
    toDrop_.clear();
    // Moved to a local before any item starts. The clear that follows is needed, as a moved-from
    // vector is not promised to be empty.
    std::vector<QString> added = std::move(addedNow_);
    addedNow_.clear();
    if (!written) {
        // An item that is not kept is not taken: the client hears that it failed.
        for (const QString& key : added) {
            // Index 0 means the item is not in the list: a later call of the same message may have
            // removed it already.
            if (const int index = list_.indexOf(key))
                list_.remove(index);
            rows_.remove(key);
            keys_.remove(gids_.take(key));
        }
        return false;
    }
    // Only now is the row certain to be kept, so only now may the item start. One removed again
    // within the message has index 0 and is skipped; one added as paused has no tick and stays in
    // the list.
    for (const QString& key : added) {
        if (list_.indexOf(key) && list_.item(list_.indexOf(key)).checked)
            joinRun(key);
    }
    return true;
}

// Always 16 digits, lower case and padded with zeros: 255 becomes "00000000000000ff". find
// compares the starts of gids against this form.
QString RpcMethods::gidText(quint64 gid) const
{
    return QString::number(gid, 16).rightJustified(16, QLatin1Char('0'));
}

// Returns the gid an item has, or gives it one and enters it in both maps. A gid stored in the row
// is taken up again, so a client's gid still holds after a restart.
quint64 RpcMethods::gidOf(const QString& key)
{
    const auto known = gids_.constFind(key);
    if (known != gids_.cend())
        return *known;
    quint64 gid = 0;
    const auto row = rows_.constFind(key);
    if (row != rows_.cend() && !row->gid.isEmpty())
        gid = row->gid.toULongLong(nullptr, 16);
    // 0 stands for "no gid" in find, so it is never given out. It also results from an unreadable
    // gid in a row; that case, and a gid another key holds already, leads to a random one.
    while (gid == 0 || keys_.contains(gid))
        gid = QRandomGenerator::global()->generate64();
    gids_.insert(key, gid);
    keys_.insert(gid, key);
    return gid;
}

// Names either an item of the list, with an index from 1, or a removed record, with index 0 and a
// pointer into removed_. Callers must check which one they got, and the pointer holds only until
// removed_ changes.
std::variant<RpcMethods::Found, RpcError> RpcMethods::find(const QJsonArray& params, int at)
{
    if (at >= params.size())
        return missing(at);
    if (!params[at].isString())
        return wrongType(at);
    const QString text = params[at].toString();
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 16);
    // 16 hex digits fill the 64 bits of a gid. Signs and blanks are refused here by themselves,
    // whatever toULongLong makes of them.
    if (!ok || text.isEmpty() || text.size() > 16 || text.startsWith(QLatin1Char('-')) ||
        text.startsWith(QLatin1Char('+')) || text.contains(QLatin1Char(' ')))
        return failure(QStringLiteral("Invalid GID ") + text.left(32));
    quint64 gid = 0;
    if (text.size() == 16) {
        gid = value;
    } else {
        // aria2 takes the start of a gid when it names one download alone.
        const QString start = text.toLower();
        // Compared as padded text, so leading zeros count. With gids starting "2a" and "2b", "2a"
        // finds the first and "2" is ambiguous. Removed records count as matches too. Without a
        // match gid stays 0 and ends as not found.
        int matches = 0;
        for (auto it = keys_.cbegin(); it != keys_.cend(); ++it) {
            if (gidText(it.key()).startsWith(start))
                gid = it.key(), ++matches;
        }
        for (const Removed& r : removed_) {
            if (gidText(r.gid).startsWith(start))
                gid = r.gid, ++matches;
        }
        if (matches > 1)
            return failure(QStringLiteral("GID %1 is ambiguous").arg(text));
    }
    const auto key = keys_.constFind(gid);
    // The maps can still hold an item that has left the list, until forgetGoneItems clears them.
    // indexOf then gives 0, and the search goes on among the removed.
    if (gid != 0 && key != keys_.cend()) {
        if (const int index = list_.indexOf(*key))
            return Found{gid, index, nullptr};
    }
    for (const Removed& r : removed_) {
        if (r.gid == gid && gid != 0)
            return Found{gid, 0, &r};
    }
    return failure(QStringLiteral("GID %1 is not found").arg(text));
}

DownloadStatus RpcMethods::statusAt(int index, const std::optional<ItemStatus>& inRun) const
{
    return statusOf(list_.item(index), inRun ? &*inRun : nullptr);
}

// An empty dir in the row means the global dir, looked up at each call, so such an item follows a
// later change of it.
QString RpcMethods::folderOf(const QString& key) const
{
    const auto row = rows_.constFind(key);
    return row != rows_.cend() && !row->dir.isEmpty() ? row->dir : setup_.dir;
}

QJsonObject RpcMethods::fileObject(int index, const std::optional<ItemStatus>& inRun, DownloadStatus status) const
{
    const DownloadItem& item = list_.item(index);
    // A length that is unknown, or not above zero, goes out as 0.
    const qint64 length = inRun && inRun->length > 0 ? inRun->length : 0;
    const qint64 done = inRun ? inRun->bytes : 0;
    QString path;
    // The target the run reports is the file as it was placed, so it comes first. Before that,
    // only an item with an out has a name to show; for others the path stays empty.
    if (inRun && inRun->result && !inRun->result->target.isEmpty())
        path = inRun->result->target;
    else if (const auto row = rows_.constFind(item.key); row != rows_.cend() && !row->out.isEmpty())
        path = folderOf(item.key) + row->out;
    const bool used = status != DownloadStatus::Waiting && status != DownloadStatus::Paused;
    const QJsonObject uri{{QStringLiteral("uri"), item.url()},
                          {QStringLiteral("status"), used ? QStringLiteral("used") : QStringLiteral("waiting")}};
    // Numbers go out as strings, as aria2 sends them. There is one file to an item, so the index
    // is fixed. For a complete item the larger of bytes and length is told, so it never looks
    // unfinished beside its own length.
    return {
        {QStringLiteral("index"), QStringLiteral("1")},
        {QStringLiteral("path"), path},
        {QStringLiteral("length"), number(length)},
        {QStringLiteral("completedLength"), number(status == DownloadStatus::Complete ? std::max(done, length) : done)},
        {QStringLiteral("selected"), QStringLiteral("true")},
        {QStringLiteral("uris"), QJsonArray{uri}}};
}

// Builds the whole object from the list, the run and the row as they are at this moment, and cuts
// it down to the wanted keys at the end.
QJsonObject RpcMethods::statusObject(int index, quint64 gid, const QJsonArray& keys)
{
    const DownloadItem& item = list_.item(index);
    const std::optional<ItemStatus> inRun = run_.itemStatus(item.key);
    const DownloadStatus status = statusAt(index, inRun);
    const bool active = status == DownloadStatus::Active;
    const qint64 length = inRun && inRun->length > 0 ? inRun->length : 0;
    const qint64 done =
        status == DownloadStatus::Complete ? std::max(length, inRun ? inRun->bytes : 0) : (inRun ? inRun->bytes : 0);
    // Rounded up: 2621440 bytes make 3 pieces. With 2000000 of them done, 2000000 / 1048576 rounds
    // down to 1 full piece and the bitfield is "80". An unknown length makes 0 pieces, and the
    // bitfield is then left out.
    const qint64 pieces = (length + pieceLength - 1) / pieceLength;
    QJsonObject object{
        {QStringLiteral("gid"), gidText(gid)},
        {QStringLiteral("status"), statusName(status)},
        {QStringLiteral("totalLength"), number(length)},
        {QStringLiteral("completedLength"), number(done)},
        {QStringLiteral("uploadLength"), QStringLiteral("0")},
        {QStringLiteral("downloadSpeed"), number(active && inRun ? inRun->rate : 0)},
        {QStringLiteral("uploadSpeed"), QStringLiteral("0")},
        {QStringLiteral("connections"), number(active && inRun ? inRun->connections : 0)},
        {QStringLiteral("numPieces"), number(pieces)},
        {QStringLiteral("pieceLength"), number(pieceLength)},
        {QStringLiteral("dir"), folderOf(item.key)},
        {QStringLiteral("files"), QJsonArray{fileObject(index, inRun, status)}},
    };
    if (pieces > 0) {
        // The run counts bytes, not pieces: the pieces are shown as if the bytes came in order.
        object.insert(QStringLiteral("bitfield"),
                      bitfield(pieces, status == DownloadStatus::Complete ? pieces : done / pieceLength));
    }
    // Only an item that has ended carries a code. The run's result is preferred; for an item known
    // from the list alone, the state text serves as the message and decides the code.
    if (status == DownloadStatus::Complete || status == DownloadStatus::Error) {
        int code = 0;
        QString message;
        if (inRun && inRun->result) {
            code = errorCodeOf(*inRun->result);
            message = status == DownloadStatus::Error ? inRun->result->text : QString();
        } else if (status == DownloadStatus::Error) {
            code = item.state() == itemtexts::stateNotDownloaded ? 3 : 1;
            message = item.state();
        }
        // An error must not go out as code 0, which clients read as success. errorCodeOf gives 0
        // when the result names no reason, so 1 takes its place here.
        object.insert(QStringLiteral("errorCode"), number(status == DownloadStatus::Error && code == 0 ? 1 : code));
        object.insert(QStringLiteral("errorMessage"), message);
    }
    return only(object, keys);
}

// Tells clients of a change of status, once for each change: told_ holds the last status of each
// gid, and a repeat ends here. The run may therefore report an item as often as it likes, for
// instance with each advance in bytes.
void RpcMethods::notifyStatus(quint64 gid, DownloadStatus status)
{
    const auto told = told_.constFind(gid);
    if (told != told_.cend() && *told == status)
        return;
    const bool wasActive = told != told_.cend() && *told == DownloadStatus::Active;
    // Recorded for every status, also for Waiting, which has no notification: an item that goes
    // from paused to waiting to active is then told as started again. It is recorded without a
    // listener as well, so one set later hears only of later changes.
    told_.insert(gid, status);
    const char* method = nullptr;
    switch (status) {
    case DownloadStatus::Active:
        method = wasActive ? nullptr : "aria2.onDownloadStart";
        break;
    case DownloadStatus::Paused:
        method = "aria2.onDownloadPause";
        break;
    case DownloadStatus::Complete:
        method = "aria2.onDownloadComplete";
        break;
    case DownloadStatus::Error:
        method = "aria2.onDownloadError";
        break;
    case DownloadStatus::Removed:
        method = "aria2.onDownloadStop";
        break;
    case DownloadStatus::Waiting:
        break;
    }
    if (method && notify_)
        notify_(notification(QLatin1String(method), gidText(gid)));
}

// Takes the run's report on one item. The status is worked out from the report itself, not by
// asking the run again, and an item no longer in the list is passed over.
void RpcMethods::itemChanged(const ItemStatus& status)
{
    const int index = list_.indexOf(status.key);
    if (index == 0)
        return;
    const DownloadStatus now = statusOf(list_.item(index), &status);
    notifyStatus(gidOf(status.key), now);
    // A downloaded item needs its row no more: the next start does not fetch it again. The rows go
    // together a moment later, not in a transaction of each.
    if (now == DownloadStatus::Complete && rows_.remove(status.key)) {
        // The first downloaded item starts the timer, and those that follow within the delay go
        // with it. flush may take the list earlier; the timer then finds it empty and does
        // nothing.
        if (downloaded_.isEmpty())
            QTimer::singleShot(dropDelayMs, &loop_, [this] { dropDownloaded(); });
        downloaded_.append(status.key);
    }
}

// Called by the timer and by the destructor. exchange empties the list as it hands it over, so no
// key is dropped twice.
void RpcMethods::dropDownloaded()
{
    if (!downloaded_.isEmpty())
        store::removeItemExtras(db_, std::exchange(downloaded_, {}));
}

// Sets a row in memory at once and queues it for flush. The key leaves toDrop_ because flush drops
// after it writes: an item removed and added again in one message would otherwise lose its new
// row.
void RpcMethods::keepRow(const store::ItemExtras& row)
{
    rows_.insert(row.key, row);
    toDrop_.removeAll(row.key);
    toWrite_.push_back(row);
}

// The counterpart of keepRow: queued writes of the key are taken back so that flush does not bring
// the row back. The key is still queued for dropping, as an earlier message may have written it. A
// key without a row needs nothing.
void RpcMethods::dropRow(const QString& key)
{
    if (!rows_.remove(key))
        return;
    std::erase_if(toWrite_, [&](const store::ItemExtras& row) { return row.key == key; });
    toDrop_.append(key);
}

bool RpcMethods::joinRun(const QString& key)
{
    // A pushed item joins a run that is going; without one it starts one, unless the user keeps
    // pushed items in the list for the start button.
    if (setup_.onlyList && !run_.status().active)
        return false;
    // startRun_ is not told the key, so the item must have its tick in the list before this is
    // called; flush tests for it and unpauseItem sets it. When a run is going, or no startRun_ is
    // set, the item is handed to the run by its key.
    if (startRun_ && !run_.status().active) {
        startRun_();
        return true;
    }
    return run_.restart(key);
}

// Loads the stored rows and puts back into the list the items it lacks. Items the list has already
// keep their tick and state. Returns false when the rows cannot be read, with nothing changed.
bool RpcMethods::restore()
{
    const auto rows = store::readItemExtras(db_);
    if (!rows)
        return false;
    std::vector<NewItem> missingItems;
    for (const store::ItemExtras& row : *rows) {
        rows_.insert(row.key, row);
        if (!list_.containsKey(row.key))
            missingItems.push_back(NewItem{row.key, row.linkName, row.url, row.fileType});
    }
    list_.addMany(missingItems);
    // The positions are looked up only after addMany has put the items in. The tick and the state
    // text are set from the row, so an item paused before the restart reads as paused again.
    for (const NewItem& item : missingItems) {
        const int index = list_.indexOf(item.key);
        const bool paused = rows_.value(item.key).paused;
        list_.setChecked(index, !paused);
        if (paused)
            list_.setSubItem(index, StateColumn, itemtexts::statePaused);
    }
    // Enters the stored gids in the maps now, because find looks only there: a client may ask for
    // a gid from before the restart as its first call.
    for (const store::ItemExtras& row : *rows)
        gidOf(row.key);
    return true;
}

// Clears the rows and gids of items that left the list by some way other than the methods here. It
// writes to the database directly, without waiting for a flush.
bool RpcMethods::forgetGoneItems()
{
    QStringList gone;
    // Gathered first and removed afterwards, as removing from rows_ within the loop would upset
    // its iterator.
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        if (!list_.containsKey(it.key()))
            gone << it.key();
    }
    if (gone.isEmpty())
        return true;
    for (const QString& key : gone) {
        rows_.remove(key);
        keys_.remove(gids_.take(key));
    }
    return store::removeItemExtras(db_, gone);
}

// Reads the row in memory, so a change shows here even before flush has written it;
// keptItemOptions reads the database instead.
std::optional<PerItemOptions> RpcMethods::itemOptions(const QString& key) const
{
    const auto row = rows_.constFind(key);
    if (row == rows_.cend())
        return std::nullopt;
    return perItemOptions(*row);
}

// The list positions of waiting and paused items, in list order. If item 1 is active, 2 waiting, 3
// complete and 4 paused, the queue is {2, 4}: queue position 1 is list position 4. It must be
// built again after the list changes.
std::vector<int> RpcMethods::waitingQueue() const
{
    std::vector<int> queue;
    for (int i = 1; i <= list_.count(); ++i) {
        const DownloadStatus status = statusAt(i, run_.itemStatus(list_.item(i).key));
        if (status == DownloadStatus::Waiting || status == DownloadStatus::Paused)
            queue.push_back(i);
    }
    return queue;
}

// Checks everything before it touches the list, so a refused call leaves no trace. The item then
// stands in the list and the maps at once, for later calls of the same message to find, while its
// row and its start wait for flush.
RpcMethods::Result RpcMethods::addUri(QJsonArray& params)
{
    if (params.isEmpty())
        return missing(0);
    if (!params[0].isArray() || params[0].toArray().isEmpty())
        return wrongType(0);
    // Every address must be text, even though only the first is used.
    for (const QJsonValue& uri : params[0].toArray()) {
        if (!uri.isString())
            return wrongType(0);
    }
    // Further addresses are mirrors of the same file in aria2; the first is the item's.
    const IncomingAddress incoming = unwrapAddress(trimBlanks(params[0].toArray().first().toString()));
    if (incoming.refused())
        return failure(incoming.bothLanguages());
    const QString& url = incoming.url;
    // Tested on the unwrapped address, as that is the one that would be fetched.
    if (!isFetchedScheme(url) || url.size() > store::itemLimits::textLength)
        return failure(QStringLiteral("只能加入 http、https 和 ftp 链接 No URI to download."));
    ItemOptions options;
    if (params.size() > 1) {
        if (!params[1].isObject())
            return wrongType(1);
        auto read = readItemOptions(params[1].toObject());
        if (const QString* why = std::get_if<QString>(&read))
            return failure(*why);
        options = std::get<ItemOptions>(read);
    }
    std::optional<qint64> position;
    if (params.size() > 2) {
        RpcError error;
        position = integerAt(params, 2, error);
        if (!position || *position < 0)
            return position ? failure(QStringLiteral("Illegal position.")) : error;
    }
    QString folder;
    if (options.dir) {
        QString why;
        const std::optional<QString> resolved = itemFolder(*options.dir, setup_, &why);
        if (!resolved)
            return failure(why);
        // The global dir is stored as an empty text, so the item follows when that dir is changed
        // later.
        if (*resolved != setup_.dir)
            folder = *resolved;
    }
    // Named as the user's own items are: after out (its title, the extension as its type), else the URL.
    const QString outPath = QLatin1Char('/') + options.out.value_or(QString());
    const NewItem link = options.out ? linkFor(url, getFileTitle(outPath), urlFileType(outPath)) : linkFor(url);
    store::ItemExtras row;
    row.key = link.key;
    row.url = link.url;
    row.linkName = link.linkName;
    row.fileType = link.fileType;
    row.headers = options.headers.value_or(QStringList());
    row.referrer = options.referer.value_or(QString());
    row.userAgent = options.userAgent.value_or(QString());
    row.dir = folder;
    row.out = options.out.value_or(QString());
    row.paused = options.pause.value_or(false);
    row.options = extraOptionsText(options);
    // The last check, on the row as a whole, made before the list changes so that there is nothing
    // to undo.
    const QString why = store::whyRefused(row);
    if (!why.isEmpty())
        return failure(why);
    if (list_.containsKey(row.key))
        return failure(QStringLiteral("列表中已有这个链接 the list holds this address under this name already"));

    const int index = list_.add(row.key, row.linkName, row.url, row.fileType);
    // The tick is what lets flush start the item, so a paused one goes without it and shows the
    // paused state instead.
    list_.setChecked(index, !row.paused);
    if (row.paused)
        list_.setSubItem(index, StateColumn, itemtexts::statePaused);
    const quint64 gid = gidOf(row.key);
    row.gid = gidText(gid);
    keepRow(row);
    addedNow_.push_back(row.key);
    // The position counts within the waiting queue, which already holds the new item. With 4 in
    // the queue, position 1 moves it to where queue[1] stands in the list; 3 or more leaves it
    // where add put it.
    if (position) {
        const std::vector<int> queue = waitingQueue();
        if (*position < qint64(queue.size()) - 1)
            list_.move(index, queue[size_t(*position)]);
    }
    // Recorded without a notification: the client learns the status from having asked for it. The
    // next change, such as the start, is then told as a change from this.
    told_.insert(gid, row.paused ? DownloadStatus::Paused : DownloadStatus::Waiting);
    return QJsonValue(gidText(gid));
}

// Takes an item that has not ended out of the run, the list and the maps. Ended items are refused;
// those go through removeDownloadResult.
RpcMethods::Result RpcMethods::remove(QJsonArray& params)
{
    auto found = find(params, 0);
    if (const RpcError* error = std::get_if<RpcError>(&found))
        return *error;
    const Found f = std::get<Found>(found);
    if (f.index == 0)
        return failure(QStringLiteral("Active Download not found for GID#%1").arg(gidText(f.gid)));
    const QString key = list_.item(f.index).key;
    const std::optional<ItemStatus> inRun = run_.itemStatus(key);
    // Read before the stop below, which may change it: whether the item was active decides on the
    // record for tellStopped and on the notification.
    const DownloadStatus status = statusAt(f.index, inRun);
    if (isStopped(status))
        return failure(QStringLiteral("Active Download not found for GID#%1").arg(gidText(f.gid)));
    // The run has to let go of the item before it leaves the list. An item that has ended in the
    // run needs no stop.
    if (inRun && !hasEnded(inRun))
        run_.stop(key);
    if (status == DownloadStatus::Active) {
        // As aria2 keeps what it removed while it ran, for tellStopped, until purged.
        QJsonObject kept = statusObject(f.index, f.gid, {});
        // The snapshot shows the item as the list and run still have it, so the status is set to
        // removed and the live numbers to zero.
        kept.insert(QStringLiteral("status"), statusName(DownloadStatus::Removed));
        kept.insert(QStringLiteral("downloadSpeed"), QStringLiteral("0"));
        kept.insert(QStringLiteral("connections"), QStringLiteral("0"));
        removed_.push_back(Removed{f.gid, kept});
        // The oldest record goes first, so a long session holds at most removedKept of them.
        if (removed_.size() > removedKept)
            removed_.pop_front();
    }
    list_.remove(f.index);
    // Row and gid go together with the list entry. From here on the gid leads to the removed
    // record, or to nothing if the item was only waiting.
    dropRow(key);
    gids_.remove(key);
    keys_.remove(f.gid);
    // aria2 tells of a stop only for what was going.
    if (status == DownloadStatus::Active)
        notifyStatus(f.gid, DownloadStatus::Removed);
    // Must follow the notification, which has just written an entry for this gid.
    told_.remove(f.gid);
    return QJsonValue(gidText(f.gid));
}

// The common part of pause and pauseAll. Only an active or waiting item can be paused; one already
// paused gets an error, as does an ended one.
RpcMethods::Result RpcMethods::pauseItem(int index, quint64 gid)
{
    const QString key = list_.item(index).key;
    const std::optional<ItemStatus> inRun = run_.itemStatus(key);
    const DownloadStatus status = statusAt(index, inRun);
    if (status != DownloadStatus::Active && status != DownloadStatus::Waiting)
        return failure(QStringLiteral("GID#%1 cannot be paused now").arg(gidText(gid)));
    pause_.pause(key);
    // Only an item with a row has its pause written down; restore then brings it back as paused.
    // An item without one is paused in the list and the run alone.
    if (rows_.contains(key)) {
        store::ItemExtras row = rows_.value(key);
        row.paused = true;
        keepRow(row);
    }
    // Told here, without waiting for the run. If the run reports the item as paused as well, told_
    // makes that a repeat and nothing goes out twice.
    notifyStatus(gid, DownloadStatus::Paused);
    return QJsonValue(gidText(gid));
}

RpcMethods::Result RpcMethods::unpauseItem(int index, quint64 gid)
{
    const QString key = list_.item(index).key;
    if (statusAt(index, run_.itemStatus(key)) != DownloadStatus::Paused)
        return failure(QStringLiteral("GID#%1 cannot be unpaused now").arg(gidText(gid)));
    // An item reads as paused for two reasons: it was paused through pause_, or it merely has no
    // tick. Asked before anything changes, because the two are undone in different ways below.
    const bool pausedHere = pause_.isPaused(index);
    if (!pausedHere)
        list_.setChecked(index, true);  // an item the user left unchecked
    if (rows_.contains(key)) {
        store::ItemExtras row = rows_.value(key);
        row.paused = false;
        keepRow(row);
    }
    // Comes before the item is let go: the run may report it as active right away, and that must
    // be seen as a change from waiting for the start to be told.
    notifyStatus(gid, DownloadStatus::Waiting);
    if (pausedHere)
        pause_.resume(key, !setup_.onlyList);
    else
        joinRun(key);
    return QJsonValue(gidText(gid));
}

RpcMethods::Result RpcMethods::pause(QJsonArray& params)
{
    auto found = find(params, 0);
    if (const RpcError* error = std::get_if<RpcError>(&found))
        return *error;
    const Found f = std::get<Found>(found);
    // Index 0 is a removed record, which find returns as well but which can no longer be paused.
    if (f.index == 0)
        return failure(QStringLiteral("GID#%1 cannot be paused now").arg(gidText(f.gid)));
    return pauseItem(f.index, f.gid);
}

RpcMethods::Result RpcMethods::unpause(QJsonArray& params)
{
    auto found = find(params, 0);
    if (const RpcError* error = std::get_if<RpcError>(&found))
        return *error;
    const Found f = std::get<Found>(found);
    if (f.index == 0)
        return failure(QStringLiteral("GID#%1 cannot be unpaused now").arg(gidText(f.gid)));
    return unpauseItem(f.index, f.gid);
}

RpcMethods::Result RpcMethods::pauseAll(QJsonArray&)
{
    for (int i = 1; i <= list_.count(); ++i) {
        const DownloadStatus status = statusAt(i, run_.itemStatus(list_.item(i).key));
        // Tested first so that pauseItem is asked only about items it accepts. The answer is OK
        // even when there was nothing to pause.
        if (status == DownloadStatus::Active || status == DownloadStatus::Waiting)
            pauseItem(i, gidOf(list_.item(i).key));
    }
    return QJsonValue(QStringLiteral("OK"));
}

RpcMethods::Result RpcMethods::unpauseAll(QJsonArray&)
{
    for (int i = 1; i <= list_.count(); ++i) {
        if (statusAt(i, run_.itemStatus(list_.item(i).key)) == DownloadStatus::Paused)
            unpauseItem(i, gidOf(list_.item(i).key));
    }
    return QJsonValue(QStringLiteral("OK"));
}

RpcMethods::Result RpcMethods::tellStatus(QJsonArray& params)
{
    auto found = find(params, 0);
    if (const RpcError* error = std::get_if<RpcError>(&found))
        return *error;
    RpcError error;
    const std::optional<QJsonArray> keys = keysAt(params, 1, error);
    if (!keys)
        return error;
    const Found f = std::get<Found>(found);
    // A removed item is answered from the snapshot taken when it was removed, as neither list nor
    // run knows it any more.
    if (f.removed)
        return QJsonValue(only(f.removed->status, *keys));
    return QJsonValue(statusObject(f.index, f.gid, *keys));
}

RpcMethods::Result RpcMethods::getUris(QJsonArray& params)
{
    auto found = find(params, 0);
    if (const RpcError* error = std::get_if<RpcError>(&found))
        return *error;
    const Found f = std::get<Found>(found);
    // The snapshot was built with an empty list of keys and so has all of them, "files" included.
    if (f.removed)
        return QJsonValue(f.removed->status.value(QLatin1String("files"))[0].toObject().value(QLatin1String("uris")));
    const std::optional<ItemStatus> inRun = run_.itemStatus(list_.item(f.index).key);
    return fileObject(f.index, inRun, statusAt(f.index, inRun)).value(QLatin1String("uris"));
}

RpcMethods::Result RpcMethods::getFiles(QJsonArray& params)
{
    auto found = find(params, 0);
    if (const RpcError* error = std::get_if<RpcError>(&found))
        return *error;
    const Found f = std::get<Found>(found);
    if (f.removed)
        return f.removed->status.value(QLatin1String("files"));
    const std::optional<ItemStatus> inRun = run_.itemStatus(list_.item(f.index).key);
    return QJsonValue(QJsonArray{fileObject(f.index, inRun, statusAt(f.index, inRun))});
}

RpcMethods::Result RpcMethods::getServers(QJsonArray& params)
{
    auto found = find(params, 0);
    if (const RpcError* error = std::get_if<RpcError>(&found))
        return *error;
    const Found f = std::get<Found>(found);
    const std::optional<ItemStatus> inRun = f.index ? run_.itemStatus(list_.item(f.index).key) : std::nullopt;
    // Past this test inRun has a value: statusOf gives Active only from a report of the run. The
    // rate below is read on that ground.
    if (f.index == 0 || statusAt(f.index, inRun) != DownloadStatus::Active)
        return failure(QStringLiteral("No active download for GID#%1").arg(gidText(f.gid)));
    const QString url = list_.item(f.index).url();
    const QJsonObject server{{QStringLiteral("uri"), url},
                             {QStringLiteral("currentUri"), url},
                             {QStringLiteral("downloadSpeed"), number(inRun->rate)}};
    return QJsonValue(QJsonArray{
        QJsonObject{{QStringLiteral("index"), QStringLiteral("1")}, {QStringLiteral("servers"), QJsonArray{server}}}});
}

RpcMethods::Result RpcMethods::tellActive(QJsonArray& params)
{
    RpcError error;
    const std::optional<QJsonArray> keys = keysAt(params, 0, error);
    if (!keys)
        return error;
    QJsonArray active;
    // Walks the run's items and not the list, so the order is the run's. An item still in the run
    // but gone from the list has no index and is skipped.
    for (const ItemStatus& status : run_.items()) {
        if (!isActiveStep(status.step))
            continue;
        if (const int index = list_.indexOf(status.key))
            active.append(statusObject(index, gidOf(status.key), *keys));
    }
    return QJsonValue(active);
}

// The shared part of tellWaiting and tellStopped. Params are offset, number and optional keys; the
// two vectors are read as one row, the list's items first and the removed records after them.
RpcMethods::Result RpcMethods::page(QJsonArray& params, const std::vector<int>& indexes,
                                    const std::vector<const Removed*>& removed)
{
    RpcError error;
    const std::optional<qint64> offset = integerAt(params, 0, error);
    if (!offset)
        return error;
    const std::optional<qint64> num = integerAt(params, 1, error);
    if (!num)
        return error;
    const std::optional<QJsonArray> keys = keysAt(params, 2, error);
    if (!keys)
        return error;
    const qint64 total = qint64(indexes.size() + removed.size());
    // Builds an entry only when the page asks for it, so a small page of a long list stays cheap.
    const auto at = [&](qint64 i) {
        if (i < qint64(indexes.size())) {
            const int index = indexes[size_t(i)];
            return statusObject(index, gidOf(list_.item(index).key), *keys);
        }
        return only(removed[size_t(i - qint64(indexes.size()))]->status, *keys);
    };
    QJsonArray out;
    // Of 5 entries, offset 1 and number 2 give entries 1 and 2. Offset -1 starts at 5 - 1 = 4, the
    // last, and number 2 gives 4 and 3. An offset out of range either way, such as 5 or -6, gives
    // an empty array and no error.
    if (*offset >= 0) {
        for (qint64 i = *offset; i < total && i - *offset < *num; ++i)
            out.append(at(i));
    } else {
        // From the end backwards, as aria2 reads a negative offset.
        for (qint64 i = total + *offset, n = 0; i >= 0 && i < total && n < *num; --i, ++n)
            out.append(at(i));
    }
    return QJsonValue(out);
}

RpcMethods::Result RpcMethods::tellWaiting(QJsonArray& params)
{
    return page(params, waitingQueue(), {});
}

RpcMethods::Result RpcMethods::tellStopped(QJsonArray& params)
{
    std::vector<int> stopped;
    for (int i = 1; i <= list_.count(); ++i) {
        if (isStopped(statusAt(i, run_.itemStatus(list_.item(i).key))))
            stopped.push_back(i);
    }
    // Pointers into removed_, good for this call because page changes nothing in it.
    std::vector<const Removed*> removed;
    for (const Removed& r : removed_)
        removed.push_back(&r);
    return page(params, stopped, removed);
}

// Moves an item within the waiting queue and returns its new place there, counted from 0. Active
// and ended items between the queued ones do not count.
RpcMethods::Result RpcMethods::changePosition(QJsonArray& params)
{
    auto found = find(params, 0);
    if (const RpcError* error = std::get_if<RpcError>(&found))
        return *error;
    RpcError error;
    const std::optional<qint64> pos = integerAt(params, 1, error);
    if (!pos)
        return error;
    if (params.size() < 3)
        return missing(2);
    if (!params[2].isString())
        return wrongType(2);
    const QString how = params[2].toString();
    const Found f = std::get<Found>(found);
    const std::vector<int> queue = waitingQueue();
    const auto self = std::find(queue.begin(), queue.end(), f.index);
    if (f.index == 0 || self == queue.end())
        return failure(QStringLiteral("GID#%1 not found in the waiting queue.").arg(gidText(f.gid)));
    // Now certain to lie in the queue, so the queue is not empty and the clamp below has a valid
    // upper end.
    const qint64 current = self - queue.begin();
    qint64 to = 0;
    if (how == QLatin1String("POS_SET"))
        to = *pos;
    else if (how == QLatin1String("POS_CUR"))
        to = current + *pos;
    else if (how == QLatin1String("POS_END"))
        to = qint64(queue.size()) - 1 + *pos;
    else
        return failure(QStringLiteral("Illegal argument."));
    // A place beyond either end becomes that end. In a queue of 5 with the item at 2, POS_CUR with
    // -4 gives -2 and so 0; POS_END with -1 gives 4 - 1 = 3.
    to = std::clamp<qint64>(to, 0, qint64(queue.size()) - 1);
    // Translates the place in the queue back to a position in the list, which is what move takes.
    list_.move(f.index, queue[size_t(to)]);
    return QJsonValue(to);
}

// Shows what the item set for itself, and the global values for the rest. An item without a row
// reads as an empty one, so all its values are the global ones.
RpcMethods::Result RpcMethods::getOption(QJsonArray& params)
{
    auto found = find(params, 0);
    if (const RpcError* error = std::get_if<RpcError>(&found))
        return *error;
    const Found f = std::get<Found>(found);
    if (f.index == 0)
        return failure(QStringLiteral("GID %1 is not found").arg(gidText(f.gid)));
    const QString key = list_.item(f.index).key;
    const store::ItemExtras row = rows_.value(key);
    ItemOptions extra;
    readExtraOptions(row.options, extra);
    QJsonObject options{
        {QStringLiteral("dir"), folderOf(key)},
        {QStringLiteral("max-download-limit"), number(extra.maxDownloadLimit.value_or(0))},
        {QStringLiteral("split"), number(extra.split.value_or(setup_.segmentsPerFile))},
        {QStringLiteral("max-connection-per-server"), number(extra.connections.value_or(setup_.connectionsPerSite))},
    };
    if (!row.out.isEmpty())
        options.insert(QStringLiteral("out"), row.out);
    if (!row.headers.isEmpty())
        options.insert(QStringLiteral("header"), row.headers.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    if (!row.referrer.isEmpty())
        options.insert(QStringLiteral("referer"), row.referrer);
    if (!row.userAgent.isEmpty())
        options.insert(QStringLiteral("user-agent"), row.userAgent);
    return QJsonValue(options);
}

// Changes the options a client names and leaves the others alone. The work is done on a copy of
// the row, so a refusal at any step leaves the kept row as it was.
RpcMethods::Result RpcMethods::changeOption(QJsonArray& params)
{
    auto found = find(params, 0);
    if (const RpcError* error = std::get_if<RpcError>(&found))
        return *error;
    if (params.size() < 2)
        return missing(1);
    if (!params[1].isObject())
        return wrongType(1);
    const Found f = std::get<Found>(found);
    if (f.index == 0)
        return failure(QStringLiteral("Cannot change option for GID#%1").arg(gidText(f.gid)));
    const DownloadItem& item = list_.item(f.index);
    const DownloadStatus status = statusAt(f.index, run_.itemStatus(item.key));
    if (isStopped(status))
        return failure(QStringLiteral("Cannot change option for GID#%1").arg(gidText(f.gid)));
    auto read = readItemOptions(params[1].toObject());
    if (const QString* why = std::get_if<QString>(&read))
        return failure(*why);
    const ItemOptions& options = std::get<ItemOptions>(read);
    if (status == DownloadStatus::Active && (options.dir || options.out))
        return failure(
            QStringLiteral("正在下载的项目不能改变 dir 或 out dir and out cannot change while the item downloads"));
    store::ItemExtras row = rows_.value(item.key);
    // An item without a row so far, such as one not added by addUri, gets one here, filled from
    // the list. Its tick gives the paused mark, so restore would show it the same way.
    if (row.key.isEmpty()) {
        row.key = item.key;
        row.url = item.url();
        row.linkName = item.linkName;
        row.fileType = item.fileType();
        row.paused = !item.checked;
    }
    // Stored so that gidOf finds it again after a restart.
    row.gid = gidText(f.gid);
    if (options.dir) {
        QString why;
        const std::optional<QString> folder = itemFolder(*options.dir, setup_, &why);
        if (!folder)
            return failure(why);
        row.dir = *folder == setup_.dir ? QString() : *folder;
    }
    if (options.out)
        row.out = *options.out;
    if (options.headers)
        row.headers = *options.headers;
    if (options.referer)
        row.referrer = *options.referer;
    if (options.userAgent)
        row.userAgent = *options.userAgent;
    ItemOptions extra;
    // The three values share one text that is written anew as a whole, so the old ones are read
    // first and then overlaid. A row with {"split":"4"} and a change of max-connection-per-server
    // to 2 ends with both.
    readExtraOptions(row.options, extra);
    if (options.maxDownloadLimit)
        extra.maxDownloadLimit = options.maxDownloadLimit;
    if (options.split)
        extra.split = options.split;
    if (options.connections)
        extra.connections = options.connections;
    row.options = extraOptionsText(extra);
    const QString why = store::whyRefused(row);
    if (!why.isEmpty())
        return failure(why);
    keepRow(row);
    return QJsonValue(QStringLiteral("OK"));
}

RpcMethods::Result RpcMethods::getGlobalOption(QJsonArray&)
{
    return QJsonValue(QJsonObject{
        {QStringLiteral("dir"), setup_.dir},
        {QStringLiteral("max-concurrent-downloads"), number(setup_.itemsAtOnce)},
        {QStringLiteral("max-overall-download-limit"), number(setup_.speedLimit)},
        {QStringLiteral("max-connection-per-server"), number(setup_.connectionsPerSite)},
        {QStringLiteral("split"), number(setup_.segmentsPerFile)},
    });
}

RpcMethods::Result RpcMethods::changeGlobalOption(QJsonArray& params)
{
    if (params.isEmpty())
        return missing(0);
    if (!params[0].isObject())
        return wrongType(0);
    const QJsonObject options = params[0].toObject();
    // Every option is checked before any is used: a refused change changes nothing.
    RemoteSetup changed = setup_;
    // Takes numbers as well as strings, so 5 and "5" read alike. A value without a text form comes
    // out empty and is refused by the checks below.
    const auto text = [&](const char* name) { return options.value(QLatin1String(name)).toVariant().toString(); };
    const auto bad = [](const char* name, const char* chinese) {
        return failure(QString::fromUtf8(chinese) +
                       QStringLiteral(" We encountered a problem while processing the option '--") +
                       QLatin1String(name) + QStringLiteral("'."));
    };
    if (options.contains(QLatin1String("max-concurrent-downloads"))) {
        bool ok = false;
        const int n = text("max-concurrent-downloads").trimmed().toInt(&ok);
        if (!ok || !counts::itemsAtOnce.holds(n))
            return bad("max-concurrent-downloads", "同时下载数应为 1 到 32");
        changed.itemsAtOnce = n;
    }
    if (options.contains(QLatin1String("max-overall-download-limit"))) {
        const std::optional<qint64> rate = readRate(text("max-overall-download-limit"));
        if (!rate)
            return bad("max-overall-download-limit", "限速应为字节数，可加 K 或 M");
        changed.speedLimit = *rate;
    }
    if (options.contains(QLatin1String("dir"))) {
        const QString dir = text("dir");
        QString why;
        // The global dir is the folder of every item without one: only a folder the user chose.
        const std::optional<QString> folder =
            dir.startsWith(QLatin1Char('/')) ? itemFolder(dir, setup_, &why) : std::nullopt;
        // why is still empty when the dir was not absolute, as itemFolder was not asked then;
        // otherwise its own reason is passed on.
        if (!folder)
            return failure(why.isEmpty() ? bad("dir", "dir 应为绝对路径").message : why);
        changed.dir = *folder;
    }
    // The run is told only of values that differ, so naming an option with its present value does
    // not disturb it.
    if (changed.itemsAtOnce != setup_.itemsAtOnce)
        run_.setItemsAtOnce(changed.itemsAtOnce);
    if (changed.speedLimit != setup_.speedLimit) {
        SpeedLimit limit = setup_.limitHours;
        limit.bytesPerSecond = changed.speedLimit;
        run_.setSpeedLimit(limit);
    }
    if (changed.dir != setup_.dir)
        run_.setFolder(changed.dir);
    // Comes last, because the comparisons above need the old values.
    setup_ = changed;
    return QJsonValue(QStringLiteral("OK"));
}

// Counts the items in the same three groups as tellActive, tellWaiting and tellStopped: paused
// ones are among the waiting, and removed records among the stopped.
RpcMethods::Result RpcMethods::getGlobalStat(QJsonArray&)
{
    int active = 0, waiting = 0, stopped = 0;
    for (int i = 1; i <= list_.count(); ++i) {
        switch (statusAt(i, run_.itemStatus(list_.item(i).key))) {
        case DownloadStatus::Active:
            ++active;
            break;
        case DownloadStatus::Waiting:
        case DownloadStatus::Paused:
            ++waiting;
            break;
        default:
            ++stopped;
            break;
        }
    }
    stopped += int(removed_.size());
    return QJsonValue(QJsonObject{
        {QStringLiteral("downloadSpeed"), number(run_.status().rate)},
        {QStringLiteral("uploadSpeed"), QStringLiteral("0")},
        {QStringLiteral("numActive"), number(active)},
        {QStringLiteral("numWaiting"), number(waiting)},
        {QStringLiteral("numStopped"), number(stopped)},
        {QStringLiteral("numStoppedTotal"), number(stopped)},
    });
}

// Clears away all that has ended: complete and failed items with their rows and gids, and the
// removed records.
RpcMethods::Result RpcMethods::purgeDownloadResult(QJsonArray&)
{
    QStringList gone;
    list_.removeIf([&](const DownloadItem& item) {
        const std::optional<ItemStatus> inRun = run_.itemStatus(item.key);
        if (!isStopped(statusOf(item, inRun ? &*inRun : nullptr)))
            return false;
        gone << item.key;
        return true;
    });
    // Done after removeIf has finished, from the keys its test collected, as the items themselves
    // are gone by then.
    for (const QString& key : gone) {
        dropRow(key);
        keys_.remove(gids_.take(key));
    }
    removed_.clear();
    return QJsonValue(QStringLiteral("OK"));
}

RpcMethods::Result RpcMethods::removeDownloadResult(QJsonArray& params)
{
    auto found = find(params, 0);
    if (const RpcError* error = std::get_if<RpcError>(&found))
        return *error;
    const Found f = std::get<Found>(found);
    if (f.removed) {
        // Compares with the copied gid, not through f.removed, which points into the container
        // being changed.
        std::erase_if(removed_, [&](const Removed& r) { return r.gid == f.gid; });
        return QJsonValue(QStringLiteral("OK"));
    }
    const QString key = list_.item(f.index).key;
    // An item that is active or still in the queue is refused; remove is the call for those.
    if (!isStopped(statusAt(f.index, run_.itemStatus(key))))
        return failure(QStringLiteral("Could not remove download result of GID#%1").arg(gidText(f.gid)));
    list_.remove(f.index);
    dropRow(key);
    gids_.remove(key);
    keys_.remove(f.gid);
    return QJsonValue(QStringLiteral("OK"));
}

RpcMethods::Result RpcMethods::getVersion(QJsonArray&)
{
    // Clients read the version as that of the aria2 interface they speak to.
    return QJsonValue(QJsonObject{{QStringLiteral("version"), QStringLiteral("1.36.0")},
                                  {QStringLiteral("enabledFeatures"), QJsonArray{QStringLiteral("HTTPS")}}});
}

RpcMethods::Result RpcMethods::getSessionInfo(QJsonArray&)
{
    return QJsonValue(QJsonObject{{QStringLiteral("sessionId"), sessionId_}});
}

RpcMethods::Result RpcMethods::shutdown(QJsonArray&)
{
    if (!setup_.mayShutdown)
        return failure(windowStays);
    // Only notes the wish, so the answer can still be sent. A forced shutdown asked for earlier
    // stays forced: true is kept, and only an unset value becomes false.
    shutdownAsked_ = shutdownAsked_.value_or(false);
    return QJsonValue(QStringLiteral("OK"));
}

RpcMethods::Result RpcMethods::forceShutdown(QJsonArray&)
{
    if (!setup_.mayShutdown)
        return failure(windowStays);
    // Overrides a plain shutdown that was asked for before.
    shutdownAsked_ = true;
    return QJsonValue(QStringLiteral("OK"));
}

RpcMethods::Result RpcMethods::saveSession(QJsonArray&)
{
    // Every change is written before its answer: the session is saved already.
    return QJsonValue(QStringLiteral("OK"));
}

// Stands in the table for the methods this program has no use for. call compares with its address
// to keep them out of system.listMethods.
RpcMethods::Result RpcMethods::notOffered(QJsonArray&)
{
    return failure(QStringLiteral("本程序不提供这个方法：只下载 HTTP、HTTPS 和 FTP 链接 "
                                  "This method is not offered here: only HTTP, HTTPS and FTP links are fetched"));
}

}  // namespace quorvex::remote
