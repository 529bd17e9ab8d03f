/*
 * Puts a partly downloaded file and its resume record in place, so that a test can begin where an
 * earlier run stopped.
 */
#include "KeptFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex::test {

QString keepFile(const QString& folder, const QString& name, const QString& url, const QString& target,
                 const QByteArray& bytes, const Continuation& kept)
{
    const QString path = folder + u'/' + name;
    QDir().mkpath(folder);
    // O_EXCL makes the open fail when the name is already taken, so the bytes never land in a
    // leftover file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    // Read after the write, so that st_size counts the bytes just written.
    struct stat st {};
    ::fstat(fd, &st);
    ResumeRecord r;
    r.url = url;
    r.folder = folder;
    r.target = target;
    r.file = path;
    r.device = st.st_dev;
    r.inode = st.st_ino;
    r.owner = st.st_uid;
    r.size = st.st_size;
    r.kept = kept;
    resume::save(r, fd);
    resume::settle();
    return path;
}

}  // namespace quorvex::test
