/*
 * Keeps account of which byte ranges of a download its file holds, and carries that account from
 * one run to the next. During a fetch KeptBytes merges each write into sorted ranges under its
 * lock; a ResumeRecord holds such ranges together with the identity of the file. save() and drop()
 * go through one queue with a single writer thread, and read() waits until nothing is queued for
 * the path it wants. Records are named by a hash of address and save folder, so an item's record
 * is found without opening the others.
 */
#include "core/download/KeptBytes.h"

#include "core/download/TemporaryFile.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {

qint64 Continuation::bytes() const
{
    qint64 total = 0;
    for (const auto& [from, to] : written)
        total += to - from;
    return total;
}

// Relies on the ranges being in order: at is the end of what is covered so far. With length 50 and
// written [10, 20) and [30, 40) the gaps are [0, 10), [20, 30) and [40, 50). While length is -1 no
// gap is added after the last range.
ByteRanges Continuation::missing() const
{
    ByteRanges gaps;
    qint64 at = 0;
    for (const auto& [from, to] : written) {
        if (from > at)
            gaps.emplace_back(at, from);
        at = std::max(at, to);
    }
    if (at < length)
        gaps.emplace_back(at, length);
    return gaps;
}

void Continuation::clipTo(qint64 size)
{
    ByteRanges clipped;
    for (const auto& [from, to] : written) {
        // Cut to 35, [10, 20) stays, [30, 40) becomes [30, 35) and a range from 35 on is dropped.
        if (from < std::min(to, size))
            clipped.emplace_back(from, std::min(to, size));
    }
    written = std::move(clipped);
}

Continuation KeptBytes::snapshot() const
{
    std::lock_guard lock(lock_);
    return state_;
}

quint64 KeptBytes::version() const
{
    std::lock_guard lock(lock_);
    return version_;
}

void KeptBytes::add(qint64 from, qint64 to)
{
    // An empty write leaves the version alone, so it does not look like a change.
    if (from >= to)
        return;
    std::lock_guard lock(lock_);
    ++version_;
    ByteRanges& ranges = state_.written;
    // Each connection writes on from where it stopped: most writes extend the range just before them.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(from, std::numeric_limits<qint64>::max()));
    // The search key's largest possible end puts it behind every range starting at from, so the
    // one before it is the last that starts at or before from. Touching is enough to join: [0,
    // 100) and a write of 100 to 150 give [0, 150).
    if (it != ranges.begin() && std::prev(it)->second >= from) {
        --it;
        it->second = std::max(it->second, to);
    } else {
        it = ranges.insert(it, {from, to});
    }
    // Merge whatever the range now reaches.
    auto next = std::next(it);
    // With [0, 10) and [20, 30), a write of 5 to 25 first makes [0, 25), then swallows the second
    // range and ends as [0, 30).
    while (next != ranges.end() && next->first <= it->second) {
        it->second = std::max(it->second, next->second);
        next = ranges.erase(next);
    }
}

void KeptBytes::startAfresh(const QByteArray& etag, const QByteArray& lastModified, qint64 length)
{
    std::lock_guard lock(lock_);
    // Counted on, not reset, so that whoever compares with an earlier version sees the change.
    ++version_;
    // The etag is emptied too: after a weak one validator() falls back on Last-Modified.
    state_ = {};
    // If-Range takes only a strong ETag.
    if (!etag.startsWith("W/"))
        state_.etag = etag;
    state_.lastModified = lastModified;
    state_.length = length;
}

namespace resume {

namespace {

QString recordPath(const QString& url, const QString& folder)
{
    return temporaryRecordFolder() + recordName(url, folder);
}

// Whole numbers only; a JSON number holds every file offset up to 2^53 exactly.
std::optional<qint64> whole(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is tested before the cast, as converting a double that does not fit is undefined.
    // A fraction fails the last test: 1.5 comes back as 1.
    if (d < 0 || d > 9007199254740992.0 || d != double(qint64(d)))
        return std::nullopt;
    return qint64(d);
}

// One writer thread: records go out in the order they were asked for, and the flush of a large file
// never holds up the window.
QThreadPool& writer()
{
    static QThreadPool pool;
    // Sets the pool up once, at first use; an expiry of -1 keeps the thread between writes.
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    static_cast<void>(once);
    return pool;
}

// Records with writes still queued: a read of one waits for them, a read of another does not.
struct Pending {
    std::mutex lock;
    std::condition_variable done;
    QHash<QString, int> count;
};

Pending& pending()
{
    static Pending p;
    return p;
}

void queue(const QString& path, std::function<void()> task)
{
    {
        std::lock_guard lock(pending().lock);
        // Counted before the task is handed over, so a read() right after save() already waits.
        // Two queued writes of one path count 2, and the entry goes only with the second.
        ++pending().count[path];
    }
    writer().start([path, task = std::move(task)] {
        task();
        std::lock_guard lock(pending().lock);
        if (--pending().count[path] == 0)
            pending().count.remove(path);
        // Readers of different paths share this condition, so all are woken and each looks for its
        // own path.
        pending().done.notify_all();
    });
}

// Writes a file beside the record and renames it over the old one, so a reader finds either the
// old text or the new, never a half. A short write counts as a failure: the new file is removed
// and the old record stays.
void writeAtomically(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(path);
    const QByteArray temporary = name + '.' + QByteArray::number(::getpid()) + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), name.constData()) != 0)
        ::unlink(temporary.constData());
}

}  // namespace

// Device and inode go out as strings because they may need all 64 bits, more than a JSON number
// holds exactly.
QByteArray recordText(const ResumeRecord& r)
{
    QJsonArray ranges;
    for (const auto& [from, to] : r.kept.written)
        ranges.append(QJsonArray{double(from), double(to)});
    const QJsonObject o{
        {"url", r.url},
        {"folder", r.folder},
        {"target", r.target},
        {"file", r.file},
        {"device", QString::number(quint64(r.device))},
        {"inode", QString::number(quint64(r.inode))},
        {"owner", double(r.owner)},
        {"size", double(r.size)},
        {"saved", double(r.savedAt)},
        {"etag", QString::fromLatin1(r.kept.etag)},
        {"lastModified", QString::fromLatin1(r.kept.lastModified)},
        {"length", double(r.kept.length)},
        {"ranges", ranges},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<ResumeRecord> parseRecord(const QByteArray& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    ResumeRecord r;
    r.url = o.value("url").toString();
    r.folder = o.value("folder").toString();
    r.target = o.value("target").toString();
    r.file = o.value("file").toString();
    bool deviceOk = false, inodeOk = false;
    r.device = dev_t(o.value("device").toString().toULongLong(&deviceOk));
    r.inode = ino_t(o.value("inode").toString().toULongLong(&inodeOk));
    const auto owner = whole(o.value("owner")), size = whole(o.value("size")), saved = whole(o.value("saved")),
               length = whole(o.value("length"));
    // whole() refuses negative numbers, so a record whose length was still -1 does not parse.
    if (r.url.isEmpty() || r.file.isEmpty() || !deviceOk || !inodeOk || !owner || !size || !saved || !length)
        return std::nullopt;
    r.owner = uid_t(*owner);
    r.size = *size;
    r.savedAt = *saved;
    r.kept.etag = o.value("etag").toString().toLatin1();
    r.kept.lastModified = o.value("lastModified").toString().toLatin1();
    r.kept.length = *length;
    // The end of the range before: [0, 100) followed by [90, 200) is refused, followed by [100,
    // 200) it is accepted.
    qint64 at = 0;
    for (const QJsonValue& range : o.value("ranges").toArray()) {
        const QJsonArray pair = range.toArray();
        const auto from = pair.size() == 2 ? whole(pair[0]) : std::nullopt;
        const auto to = pair.size() == 2 ? whole(pair[1]) : std::nullopt;
        // In order, apart, inside the resource: anything else is not a record this program wrote.
        if (!from || !to || *from < at || *to <= *from || *to > r.kept.length)
            return std::nullopt;
        r.kept.written.emplace_back(*from, *to);
        at = *to;
    }
    return r;
}

QString recordName(const QString& url, const QString& folder)
{
    // Trimmed and cleaned so that "/a/b" and "/a/b/" lead to the same record. read() compares in
    // the same way, and both must change together.
    const QByteArray key = url.trimmed().toUtf8() + '\n' + QFile::encodeName(QDir::cleanPath(folder));
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".resume");
}

QSet<QString> recordNames()
{
    const QStringList there =
        QDir(temporaryRecordFolder()).entryList({QStringLiteral("*.resume")}, QDir::Files | QDir::NoDotAndDotDot);
    QSet<QString> names(there.begin(), there.end());
    // Queued removals are counted here too, so a name may belong to a record about to go; only
    // read() tells.
    std::lock_guard lock(pending().lock);
    for (auto it = pending().count.cbegin(); it != pending().count.cend(); ++it)
        names.insert(QFileInfo(it.key()).fileName());
    return names;
}

std::optional<ResumeRecord> read(const QString& url, const QString& folder)
{
    const QString path = recordPath(url, folder);
    {
        // Blocks the caller. A queued task must not read its own path, as its count falls only
        // after it returns.
        std::unique_lock lock(pending().lock);
        pending().done.wait(lock, [&path] { return !pending().count.contains(path); });
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 1 MiB is read; a longer text is cut off and does not parse.
    std::optional<ResumeRecord> record = parseRecord(file.read(1 << 20));
    if (record && (record->url != url.trimmed() || QDir::cleanPath(record->folder) != QDir::cleanPath(folder)))
        return std::nullopt;
    return record;
}

// Does not wait for the queue: what is still to be written is missed unless settle() ran first.
std::vector<std::pair<QString, ResumeRecord>> readAll()
{
    std::vector<std::pair<QString, ResumeRecord>> all;
    const QDir records(temporaryRecordFolder());
    for (const QString& name : records.entryList({QStringLiteral("*.resume")}, QDir::Files)) {
        QFile file(records.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (std::optional<ResumeRecord> record = parseRecord(file.read(1 << 20)))
            all.emplace_back(file.fileName(), std::move(*record));
    }
    return all;
}

// Takes over the descriptor, which the writer thread closes whether or not the flush worked. After
// a failed flush nothing is written and an earlier record stays as it was.
void save(const ResumeRecord& record, int file)
{
    ResumeRecord r = record;
    r.url = r.url.trimmed();
    r.savedAt = QDateTime::currentSecsSinceEpoch();
    queue(recordPath(r.url, r.folder), [r, file] {
        // Bytes that are not on disk are never claimed: after a power loss they may read as zeros.
        const bool synced = ::fdatasync(file) == 0;
        ::close(file);
        if (synced)
            writeAtomically(recordPath(r.url, r.folder), recordText(r));
    });
}

void drop(const QString& url, const QString& folder)
{
    const QString path = recordPath(url, folder);
    queue(path, [path] { QFile::remove(path); });
}

void settle()
{
    writer().waitForDone();
}

void showKeptShares(DownloadList& list, const QString& folder, int first)
{
    if (first > list.count())
        return;
    // Fetched once for the whole list, so that only items with a record cost a file read.
    const QSet<QString> names = recordNames();
    if (names.isEmpty())
        return;
    for (int i = first; i <= list.count(); ++i) {
        if (!names.contains(recordName(list.item(i).url(), folder)))
            continue;
        std::optional<ResumeRecord> r = read(list.item(i).url(), folder);
        struct stat st {};
        // A length of 0 would divide by zero below. Device and inode tell the kept file from
        // another that took its name, and lstat() does not follow a link put there.
        if (!r || r->kept.length <= 0 || ::lstat(QFile::encodeName(r->file).constData(), &st) != 0 ||
            !S_ISREG(st.st_mode) || st.st_dev != r->device || st.st_ino != r->inode)
            continue;
        // The file may have become shorter since the record was written; only what it still holds
        // counts. The division rounds down, so 999 of 1000 bytes show as 99.
        r->kept.clipTo(st.st_size);
        list.setSubItem(i, SizeColumn, itemtexts::sizeKept.arg(r->kept.bytes() * 100 / r->kept.length));
    }
}

}  // namespace resume

}  // namespace quorvex
