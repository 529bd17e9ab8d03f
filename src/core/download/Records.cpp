/*
 * Writes, finds and checks the small files that describe temporary and unfinished downloads.
 * Resume records are named by a hash of address and folder, and their saves and removals go
 * through a pool of one thread in the order asked. Beside the pool, a table under a lock holds the
 * latest text queued for each path, so that read answers with what was asked last and not with
 * what the disk still shows. A record read back is refused whole if a needed part is missing or
 * malformed, and keptShares compares it with the file on disk before it reports a share.
 */
#include "core/download/Records.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThreadPool>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {

QString temporaryRecordFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Quorvex/temporary/");
}

QByteArray runRecordText(const RunRecord& r)
{
    // The path comes last and unescaped: the reader splits at the first line break only, so a path
    // that holds line breaks itself comes back intact.
    return QByteArray::number(quint64(r.device)) + ' ' + QByteArray::number(quint64(r.inode)) + '\n' + r.path;
}

std::optional<RunRecord> readRunRecord(const QByteArray& text)
{
    const qsizetype end = text.indexOf('\n');
    const QList<QByteArray> numbers = text.left(end).split(' ');
    if (end < 0 || numbers.size() != 2)
        return std::nullopt;
    RunRecord r;
    bool deviceOk = false, inodeOk = false;
    r.device = dev_t(numbers[0].toULongLong(&deviceOk));
    r.inode = ino_t(numbers[1].toULongLong(&inodeOk));
    r.path = text.mid(end + 1);
    if (!deviceOk || !inodeOk || r.path.isEmpty() || r.path.contains('\0'))
        return std::nullopt;
    return r;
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
    // The range is tested first, as converting a double too large for qint64 is undefined. The
    // round trip then refuses fractions: 1.5 comes back as 1.
    if (d < 0 || d > 9007199254740992.0 || d != double(qint64(d)))
        return std::nullopt;
    return qint64(d);
}

// One writer thread: records go out in the order they were asked for, and the flush of a large file
// never holds up the window.
QThreadPool& writer()
{
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        // The thread never expires, so it is not started anew for each record.
        pool.setExpiryTimeout(-1);
        return true;
    }();
    static_cast<void>(once);
    return pool;
}

// Records with writes still queued, and the text the last of them writes (none: it removes the
// record): a read of one answers from there without waiting for the disk.
struct Pending {
    struct Writes {
        int count = 0;
        std::optional<QByteArray> text;
    };
    std::mutex lock;
    QHash<QString, Writes> queued;
};

Pending& pending()
{
    static Pending p;
    return p;
}

// Registers the write, then hands it to the writer thread. A save followed by a drop gives count 2
// and no text, so read reports no record at once; after the save has run the count is 1 and the
// answer stays the same, and after the drop the entry goes.
void queue(const QString& path, std::optional<QByteArray> text, std::function<void()> task)
{
    {
        // The entry must stand before the task starts: a task that finished first would count down
        // from 0 to -1, and the entry would never be removed. The lock is let go before the start
        // and is not held during disk work.
        std::lock_guard lock(pending().lock);
        Pending::Writes& writes = pending().queued[path];
        ++writes.count;
        writes.text = std::move(text);
    }
    writer().start([path, task = std::move(task)] {
        task();
        std::lock_guard lock(pending().lock);
        if (--pending().queued[path].count == 0)
            pending().queued.remove(path);
    });
}

void writeAtomically(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(path);
    // In the same folder as the record, because rename replaces a file in one step only within a
    // file system. The process id keeps two running programs apart, and the ending keeps a
    // half-written file out of the "*.resume" listings.
    const QByteArray temporary = name + '.' + QByteArray::number(::getpid()) + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // A short write counts as a failure. The flush comes before the rename, or a power loss could
    // leave the record's name on a file without its text; on failure the earlier record stays as
    // it was.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), name.constData()) != 0)
        ::unlink(temporary.constData());
}

}  // namespace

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
    // Folder, target, etag and lastModified may be empty; without the fields tested here the kept
    // file could not be found or recognised.
    if (r.url.isEmpty() || r.file.isEmpty() || !deviceOk || !inodeOk || !owner || !size || !saved || !length)
        return std::nullopt;
    r.owner = uid_t(*owner);
    r.size = *size;
    r.savedAt = *saved;
    r.kept.etag = o.value("etag").toString().toLatin1();
    r.kept.lastModified = o.value("lastModified").toString().toLatin1();
    r.kept.length = *length;
    // The end of the last range accepted. With a length of 300, [0,100] and [100,200] pass, as
    // ranges may touch, while [0,100] and [50,200] refuse the whole record.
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
    // Address and folder are brought to one form first, so "/a/b/" and "/a/b" share a record. The
    // hash gives a name of fixed length without "/", however long the address is.
    const QByteArray key = url.trimmed().toUtf8() + '\n' + QFile::encodeName(QDir::cleanPath(folder));
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".resume");
}

QSet<QString> recordNames()
{
    const QStringList there =
        QDir(temporaryRecordFolder()).entryList({QStringLiteral("*.resume")}, QDir::Files | QDir::NoDotAndDotDot);
    QSet<QString> names(there.begin(), there.end());
    std::lock_guard lock(pending().lock);
    // A path queued for removal is listed too, so a name found here is only a hint that read has
    // to confirm.
    for (auto it = pending().queued.cbegin(); it != pending().queued.cend(); ++it)
        names.insert(QFileInfo(it.key()).fileName());
    return names;
}

std::optional<ResumeRecord> read(const QString& url, const QString& folder)
{
    const QString path = recordPath(url, folder);
    std::optional<QByteArray> text;
    bool queued = false;
    {
        std::lock_guard lock(pending().lock);
        if (const auto found = pending().queued.constFind(path); found != pending().queued.cend()) {
            queued = true;
            // No text here means a removal is queued: the answer is no record, even if its file is
            // still on disk.
            text = found->text;
        }
    }
    if (!queued) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // At most 1 MiB; a longer text is cut short and then does not parse.
        text = file.read(1 << 20);
    }
    std::optional<ResumeRecord> record = text ? parseRecord(*text) : std::nullopt;
    // The record must itself name the item asked for, compared in the same forms that recordName
    // hashes.
    if (record && (record->url != url.trimmed() || QDir::cleanPath(record->folder) != QDir::cleanPath(folder)))
        return std::nullopt;
    return record;
}

// Reads the disk only: queued saves and removals do not show unless settle has been called first.
// Files that cannot be opened or parsed are passed over.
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

// Takes over the descriptor file, which the writer thread closes whether or not the flush works.
// The text is made here, on the caller's thread, so later changes to record do not reach it; its
// savedAt is replaced by the present time.
void save(const ResumeRecord& record, int file)
{
    ResumeRecord r = record;
    r.url = r.url.trimmed();
    r.savedAt = QDateTime::currentSecsSinceEpoch();
    const QString path = recordPath(r.url, r.folder);
    const QByteArray text = recordText(r);
    queue(path, text, [path, text, file] {
        // Bytes that are not on disk are never claimed: after a power loss they may read as zeros.
        const bool synced = ::fdatasync(file) == 0;
        ::close(file);
        if (synced)
            writeAtomically(path, text);
    });
}

void drop(const QString& url, const QString& folder)
{
    const QString path = recordPath(url, folder);
    queue(path, std::nullopt, [path] { QFile::remove(path); });
}

void settle()
{
    writer().waitForDone();
}

// The names are listed once and kept inside the returned function, so records added later are not
// noticed by it, while the record of a listed item is read afresh at each call.
std::function<std::optional<int>(const QString& url)> keptShares(const QString& folder)
{
    return [folder, names = std::optional<QSet<QString>>()](const QString& url) mutable -> std::optional<int> {
        if (!names)
            names = recordNames();
        // With no record at all, no address needs hashing: a long list starts at once.
        if (names->isEmpty() || !names->contains(recordName(url, folder)))
            return std::nullopt;
        std::optional<ResumeRecord> r = read(url, folder);
        struct stat st {};
        // lstat does not follow a link put in the file's place, and the device and inode tell the
        // kept file from a new one of the same name. A length of 0 is refused before it can become
        // a divisor.
        if (!r || r->kept.length <= 0 || ::lstat(QFile::encodeName(r->file).constData(), &st) != 0 ||
            !S_ISREG(st.st_mode) || st.st_dev != r->device || st.st_ino != r->inode)
            return std::nullopt;
        // Ranges are clipped to the file's present size, in case it has been shortened. The share
        // is rounded down: 999 bytes of 1000 give 99.
        r->kept.clipTo(st.st_size);
        return int(r->kept.bytes() * 100 / r->kept.length);
    };
}

}  // namespace resume

}  // namespace quorvex
