#include "NginxServer.h"
#include "QtPrint.h"
#include "StoreFiles.h"
#include "TestHome.h"
#include "core/list/DownloadList.h"
#include "core/settings/Settings.h"
#include "core/store/DownloadLibrary.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace quorvex;

namespace {
struct Result {
    int status = -1;
    QStringList lines;  // standard output
    QString errors;     // standard error
};

// Runs quorvexctl with the test's home and settings, as a user's shell would.
Result ctl(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.setProgram(QStringLiteral(QUORVEXCTL));
    p.setArguments(args);
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());  // HOME and XDG_* of this test
    p.start();
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    Result r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString saveFolder()
{
    return test::homeDir() + QStringLiteral("/save");
}
}  // namespace

TEST(QuorvexctlTest, HandoverThenRunPlacesTheFiles)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    for (const char* n : {"a.zip", "b.txt", "c.htm"})
        ASSERT_TRUE(nginx.addFile(QString::fromLatin1(n), QByteArray("data of ") + n));

    ASSERT_EQ(ctl({"handover", nginx.url("/a.zip")}).status, 0);
    const QByteArray file = (nginx.url("/b.txt") + "\tBee\n" + nginx.url("/c.htm") + "\tSee\thtm\n").toUtf8();
    ASSERT_EQ(ctl({"handover", "--file", "-"}, file).status, 0);
    const Result listed = ctl({"list", "transition"});
    ASSERT_EQ(listed.lines.size(), 3);
    EXPECT_EQ(listed.lines[0].split(u'\t').mid(1), (QStringList{"a.zip", nginx.url("/a.zip"), "zip"}))
        << "the name is the URL's file name, the type comes from the URL";

    const Result r = ctl({"run", "--transition", "--folder", saveFolder()});
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    ASSERT_EQ(r.lines.size(), 4) << r.lines.join(u'\n').toStdString();
    EXPECT_EQ(r.lines[0], QStringLiteral("1\t已经下载\t") + nginx.url("/a.zip") + "\t" + saveFolder() + "/a.zip.zip");
    EXPECT_EQ(r.lines[1], QStringLiteral("2\t已经下载\t") + nginx.url("/b.txt") + "\t" + saveFolder() + "/Bee.txt");
    EXPECT_EQ(r.lines[3], QStringLiteral("总计 summary\t已经下载 3\t无法下载 0\t没有下载 0"));
    QStringList files = QDir(saveFolder()).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{"Bee.txt", "See.htm", "a.zip.zip"})) << "the temporary file is gone";
    EXPECT_EQ(ctl({"list", "transition"}).lines.size(), 3) << "the transition table is only read";

    ASSERT_EQ(ctl({"handover", "--clear"}).status, 0);
    EXPECT_TRUE(ctl({"list", "transition"}).lines.isEmpty());
}

TEST(QuorvexctlTest, LinksFileOptionsAndAFailingLink)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("x.zip"), "x"));
    QFile links(test::homeDir() + QStringLiteral("/links.txt"));
    ASSERT_TRUE(links.open(QIODevice::WriteOnly));
    links.write(
        (nginx.url("/x.zip") + "\tignored\n" + nginx.url("/missing.zip") + "\n\nhttps://127.0.0.1:1/s.zip\n").toUtf8());
    links.close();

    const Result r = ctl({"run", "--links", links.fileName(), "--folder", saveFolder(), "--name", "url", "--tree"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 4) << r.lines.join(u'\n').toStdString();
    const QString tree = saveFolder() + "/127.0.0.1:" + QString::number(nginx.port()) + "/";
    EXPECT_EQ(r.lines[0].split(u'\t').last(), tree + "x.zip");
    EXPECT_TRUE(QFile::exists(tree + "x.zip"));
    EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("2\t无法下载\t")));
    EXPECT_EQ(r.lines[2], QStringLiteral("3\t无法下载\thttps://127.0.0.1:1/s.zip\t"));
    EXPECT_EQ(r.lines[3], QStringLiteral("总计 summary\t已经下载 1\t无法下载 2\t没有下载 0"));
}

TEST(QuorvexctlTest, ListLibraryShowsWhatTheWindowSaved)
{
    store::Database db;
    test::openDatabase(db);
    DownloadList list;
    list.add(QStringLiteral("http://h/a\tb名"), QStringLiteral("b名"), QStringLiteral("http://h/a\tb"),
             QStringLiteral("zip"));
    ASSERT_TRUE(store::写入Vantro网页下载数据库(db, list, true));
    db.close();
    const Result r = ctl({"list", "library"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("1\tb名\thttp://h/a\\tb\tzip")});
}

TEST(QuorvexctlTest, GeneratedLinksFeedTheHandover)
{
    const Result made = ctl({"generate", "http://h/p", "1", "10", "-x.jpg", "--step", "3", "--pad", "--name", "图"});
    EXPECT_EQ(made.status, 0) << made.errors.toStdString();
    EXPECT_EQ(made.lines, (QStringList{"http://h/p01-x.jpg\t图01\tjpg", "http://h/p04-x.jpg\t图04\tjpg",
                                       "http://h/p07-x.jpg\t图07\tjpg", "http://h/p10-x.jpg\t图10\tjpg"}));
    EXPECT_EQ(ctl({"generate", "http://h/q?id=", "2147483646", "2147483647"}).lines,
              (QStringList{"http://h/q?id=2147483646\t2147483646\thtm", "http://h/q?id=2147483647\t2147483647\thtm"}))
        << "the count ends at the largest number";

    ASSERT_EQ(ctl({"handover", "--file", "-"}, (made.lines.join(u'\n') + u'\n').toUtf8()).status, 0);
    const Result listed = ctl({"list", "transition"});
    ASSERT_EQ(listed.lines.size(), 4);
    EXPECT_EQ(listed.lines[3].split(u'\t').mid(1), (QStringList{"图10", "http://h/p10-x.jpg", "jpg"}));
}

TEST(QuorvexctlTest, BadArgumentsAndUnusableDatabase)
{
    const QStringList cases[] = {
        {},
        {"bogus"},
        {"list"},
        {"list", "everything"},
        {"handover"},
        {"handover", "not-a-url"},
        {"handover", "--file", "/no/such/file"},
        {"run", "--clash", "sometimes"},
        {"run", "--name"},
        {"run", "--no-folder"},
        {"run", "--links", "a", "--transition"},
        {"run", "--frobnicate"},
        {"run", "--info-library", "nosuchtype", "--links", "-"},
        {"generate"},
        {"generate", "http://h/", "1"},
        {"generate", "http://h/", "x", "2"},
        {"generate", "http://h/", "1", "2147483648"},
        {"generate", "http://h/", "1", "2", "--step", "0"},
        {"generate", "http://h/", "1", "2", "--step", "-1"},
        {"generate", "http://h/\t", "1", "2"},
        {"generate", "http://h/", "1", "2", "--frobnicate"},
    };
    for (const QStringList& args : cases) {
        const Result r = ctl(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.errors.isEmpty() && r.lines.isEmpty()) << args.join(' ').toStdString();
    }

    settings::write(keys::productFolder, test::homeDir() + QStringLiteral("/nowhere/"));
    const Result r = ctl({"list", "library"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("无法打开数据库"))) << r.errors.toStdString();
    EXPECT_FALSE(r.errors.contains(QStringLiteral("4BlueCat4")));
}

TEST(QuorvexctlTest, HelpInBothLanguages)
{
    for (const char* command : {"--help", "help"}) {
        const Result r = ctl({command});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.lines.join(u'\n').contains(QStringLiteral("用法 Usage")));
    }
    for (const char* sub : {"handover", "list", "run", "generate"}) {
        const Result r = ctl({sub, "--help"});
        EXPECT_EQ(r.status, 0) << sub;
        EXPECT_TRUE(r.lines.join(u'\n').contains(QStringLiteral("quorvexctl ") + sub)) << sub;
    }
}

TEST(QuorvexctlTest, AnalyseReportsEachLinkAndTheLog)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), QByteArray(2048, 'a')));
    const QByteArray links =
        (nginx.url("/redirect/a.zip") + "\n" + nginx.url("/missing.zip") + "\nmailto:x\n").toUtf8();
    const Result r = ctl({"analyse", "--links", "-", "--timeout", "5", "--log"}, links);
    EXPECT_EQ(r.status, 1) << r.errors.toStdString();
    ASSERT_GE(r.lines.size(), 4) << r.lines.join(u'\n').toStdString();
    EXPECT_EQ(r.lines[0], QStringLiteral("1\t2.05\t") + nginx.url("/a.zip") + "\tzip");
    EXPECT_EQ(r.lines[1], QStringLiteral("2\t不存在\t") + nginx.url("/missing.zip") + "\tzip");
    EXPECT_EQ(r.lines[2], QStringLiteral("3\t不知道\tmailto:x\t"));
    EXPECT_TRUE(r.lines[3].startsWith(QStringLiteral("Quorvex 分析网页："))) << r.lines[3].toStdString();
    EXPECT_TRUE(r.lines.join(u'\n').contains(QStringLiteral("HTTP/1.1 404 Not Found")));

    ASSERT_EQ(ctl({"handover", nginx.url("/a.zip")}).status, 0);
    const Result all = ctl({"analyse"});
    EXPECT_EQ(all.status, 0) << all.errors.toStdString();
    EXPECT_EQ(all.lines, QStringList{QStringLiteral("1\t2.05\t") + nginx.url("/a.zip") + "\tzip"});
    EXPECT_EQ(ctl({"list", "transition"}).lines.size(), 1) << "analysing changes nothing stored";

    for (const QStringList& args : {QStringList{"analyse", "--timeout", "0"}, QStringList{"analyse", "--timeout", "x"},
                                    QStringList{"analyse", "--links"}, QStringList{"analyse", "--frobnicate"},
                                    QStringList{"analyse", "--transition", "--links", "-"}}) {
        const Result bad = ctl(args);
        EXPECT_EQ(bad.status, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(bad.errors.isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_EQ(ctl({"help", "analyse"}).status, 0);
}
