#include "core/download/TemporaryFile.h"

#include "core/download/OpenFile.h"
#include "core/download/Records.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {

namespace {
bool isTemporaryName(const QString& name)
{
    return name.startsWith(QLatin1String("Down_")) && name.endsWith(QLatin1String(".dat"));
}

QString newName()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString unique;
    for (int i = 0; i < 8; ++i)
        unique += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    return QStringLiteral("Down_") + QTime::currentTime().toString(QStringLiteral("HHmmss")) + QLatin1Char('_') +
           unique + QStringLiteral(".dat");
}

// True when path names, without a link, the very file that was recorded; a relative path is taken
// below the folder.
bool isFile(const QByteArray& path, dev_t device, ino_t inode, int folder = AT_FDCWD)
{
    struct stat st {};
    return ::fstatat(folder, path.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == device && st.st_ino == inode;
}

// What a new file of this process is given: 0666 less the umask. The umask is read where the system
// tells it without changing it; umask() itself would change it for every thread for a moment.
mode_t usualFileMode()
{
    static const mode_t mode = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.read(64 * 1024).split('\n')) {
                bool ok = false;
                const uint mask = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&ok, 8) : 0;
                if (ok)
                    return mode_t(0666 & ~mask);
            }
        }
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// Deletes the file at path if it is still the recorded one and no live run holds it; false when a
// run still does.
bool removeUnused(const QByteArray& path, dev_t device, ino_t inode)
{
    if (!isFile(path, device, inode))
        return true;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    // A run that still uses the file holds its lock.
    const bool unused = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (unused && isFile(path, device, inode))
        ::unlink(path.constData());
    ::close(fd);
    return unused;
}

// True when the recorded file is still there as the record left it: ours, never a link, as large as
// it was at least and no larger than the resource.
bool isKeptFile(const QByteArray& path, const ResumeRecord& record)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == record.device &&
           st.st_ino == record.inode && st.st_uid == record.owner && st.st_uid == ::getuid() &&
           st.st_size >= record.size && st.st_size <= std::max(record.size, record.kept.length);
}

// Removes what a finished run left in folder: each recorded file there that no live run holds. A
// file kept to be continued stays for the days asked for, then goes with its record.
void sweep(const QString& folder, int keptDays)
{
    const QString here = QDir::cleanPath(QDir(folder).absolutePath());
    const qint64 keptFor = qint64(keptDays) * 24 * 3600;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::vector<std::pair<dev_t, ino_t>> kept;
    for (const auto& [recordPath, r] : resume::readAll()) {
        if (QDir::cleanPath(QFileInfo(r.file).absolutePath()) != here)
            continue;
        const QByteArray path = QFile::encodeName(r.file);
        if (!isTemporaryName(QFileInfo(r.file).fileName()) || !isKeptFile(path, r)) {
            QFile::remove(recordPath);  // it names nothing that could be continued
            continue;
        }
        if (now - r.savedAt < keptFor)
            kept.emplace_back(r.device, r.inode);
        else if (removeUnused(path, r.device, r.inode))
            QFile::remove(recordPath);
    }

    const QDir records(temporaryRecordFolder());
    for (const QString& name : records.entryList({QStringLiteral("Down_*")}, QDir::Files)) {
        QFile record(records.filePath(name));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        // A live run holds its record's lock.
        if (::flock(record.handle(), LOCK_EX | LOCK_NB) != 0)
            continue;
        const std::optional<RunRecord> r = readRunRecord(record.read(64 * 1024));
        if (!r || QDir::cleanPath(QFileInfo(QFile::decodeName(r->path)).absolutePath()) != here)
            continue;
        const QByteArray& path = r->path;
        const dev_t device = r->device;
        const ino_t inode = r->inode;
        // A kept file's own record speaks for it now.
        const bool isKept = std::find(kept.begin(), kept.end(), std::make_pair(device, inode)) != kept.end();
        if (!isKept && !removeUnused(path, device, inode))
            continue;
        record.remove();
    }
}
}  // namespace

TemporaryFile::~TemporaryFile()
{
    remove();
    if (recordFd_ >= 0) {
        QFile::remove(record_);
        ::close(recordFd_);
    }
}

void TemporaryFile::record(const QString& path)
{
    if (recordFd_ < 0) {
        // One record for all the files, locked while this object lives: per file, its making and
        // removing would cost more than the fetch of a small file.
        QDir().mkpath(temporaryRecordFolder());
        const QString name = temporaryRecordFolder() + QFileInfo(path).fileName();
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return;
        }
        recordFd_ = fd;
        record_ = name;
    }
    // Not synced to disk: that would cost a journal commit per file. A record torn by a crash names
    // no file whose device and inode match, so a sweep passes over it.
    const QByteArray text = runRecordText({device_, inode_, QFile::encodeName(path_)});
    const bool written = ::pwrite(recordFd_, text.constData(), size_t(text.size()), 0) == text.size() &&
                         (text.size() >= recordSize_ || ::ftruncate(recordFd_, text.size()) == 0);
    recordSize_ = written ? text.size() : 0;
    if (!written)
        static_cast<void>(::ftruncate(recordFd_, 0));  // names no file rather than a wrong one
}

QString TemporaryFile::create(const QString& folder, int keptDays)
{
    keptDays_ = keptDays;
    remove();
    if (swept_ != folder) {
        sweep(folder, keptDays);
        swept_ = folder;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = folder + newName();
        const QByteArray encoded = QFile::encodeName(path);
        const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            failure_ = {errno, qt_error_string(errno)};
            return {};
        }
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0) {
            ::unlink(encoded.constData());
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = path;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        // Without a record the file is still sound; only a later sweep would not know it.
        record(path);
        return path_;
    }
    failure_ = {EEXIST, qt_error_string(EEXIST)};
    return {};
}

std::optional<Continuation> TemporaryFile::adopt(const ResumeRecord& r)
{
    remove();
    if (!isTemporaryName(QFileInfo(r.file).fileName()))
        return std::nullopt;
    const QByteArray encoded = QFile::encodeName(r.file);
    const int fd = ::open(encoded.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // Only the very file the record names, ours, with no other name, and no live run on it.
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == r.device && st.st_ino == r.inode &&
                      st.st_uid == r.owner && st.st_uid == ::getuid() && st.st_nlink == 1 &&
                      st.st_size <= std::max<qint64>(r.kept.length, 0) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                      isFile(encoded, r.device, r.inode);
    if (!same) {
        ::close(fd);
        return std::nullopt;
    }
    fd_ = fd;
    path_ = r.file;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    record(path_);
    Continuation kept = r.kept;
    kept.clipTo(st.st_size);
    return kept;
}

void TemporaryFile::keep()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

bool TemporaryFile::isIntact() const
{
    return fd_ >= 0 && isFile(QFile::encodeName(path_), device_, inode_);
}

Placing TemporaryFile::placeAt(int folder, const QString& target, bool replace)
{
    return place(folder, target, replace, true);
}

Placing TemporaryFile::place(int folder, const QString& target, bool replace, bool mayCopy)
{
    if (!isIntact() || ::fchmod(fd_, usualFileMode()) != 0)
        return Placing::Failed;
    const QByteArray from = QFile::encodeName(path_);
    const QByteArray to = QFile::encodeName(QFileInfo(target).fileName());
    bool moved = false;
    if (replace) {
        moved = ::renameat(AT_FDCWD, from.constData(), folder, to.constData()) == 0;
    } else {
        moved = ::renameat2(AT_FDCWD, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0;
        // Not in this kernel, or not on this file system: a link is refused where a file is too.
        if (!moved && (errno == ENOSYS || errno == EINVAL) &&
            ::linkat(AT_FDCWD, from.constData(), folder, to.constData(), 0) == 0) {
            moved = true;
            if (isFile(from, device_, inode_))
                ::unlink(from.constData());
        }
    }
    if (!moved && errno == EXDEV && mayCopy) {
        // Across file systems the copy is made beside the target, then placed by the same rule. Once:
        // a copy made where the folder's name leads by now, not in the folder, is not copied on.
        TemporaryFile beside;
        if (beside.create(QFileInfo(target).path() + QLatin1Char('/'), keptDays_).isEmpty() ||
            !copyOpenFile(fd_, beside.fd_))
            return Placing::Failed;
        const Placing placed = beside.place(folder, target, replace, false);
        if (placed == Placing::Placed)
            remove();
        return placed;
    }
    if (!moved)
        return errno == EEXIST && !replace ? Placing::Taken : Placing::Failed;
    // The name was checked just before; what went to target must be this file all the same.
    if (!isFile(to, device_, inode_, folder))
        return Placing::Failed;
    ::close(fd_);
    fd_ = -1;
    path_.clear();
    return Placing::Placed;
}

void TemporaryFile::remove()
{
    if (fd_ < 0)
        return;
    const QByteArray encoded = QFile::encodeName(path_);
    if (isFile(encoded, device_, inode_))
        ::unlink(encoded.constData());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace quorvex
