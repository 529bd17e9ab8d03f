/*
 * Calls openUrlInBrowser with a Qt handler in the desktop's place, so no browser starts and what
 * gets through can be counted. OpenedUrls takes over five schemes while it lives and lists each
 * address it receives. The test compares that list with the returned values.
 */
#include "gui/probe/OpenUrl.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quorvex;

namespace {
// Receives what the program asks the desktop to open, for the schemes it is registered for.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls()
    {
        for (const char* scheme : schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~OpenedUrls() override
    {
        for (const char* scheme : schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }

private:
    static constexpr const char* schemes[] = {"http", "https", "ftp", "file", "mailto"};
};
}  // namespace

TEST(OpenUrlTest, OnlyWebAddressesReachTheBrowser)
{
    OpenedUrls opened;
    EXPECT_TRUE(openUrlInBrowser(QStringLiteral(" http://host/a b.zip ")));
    EXPECT_TRUE(openUrlInBrowser(QStringLiteral("ftp://host/pub/x.iso")));
    EXPECT_FALSE(openUrlInBrowser(QStringLiteral("file:///usr/bin/xterm")));
    EXPECT_FALSE(openUrlInBrowser(QStringLiteral("/usr/bin/xterm")));
    EXPECT_FALSE(openUrlInBrowser(QStringLiteral("mailto:x@y")));
    // file and mailto have a handler here too, so a count of two shows their addresses were
    // stopped before the desktop. The assertion also guards the indexing below.
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls[0].toString(), QStringLiteral("http://host/a b.zip"));
    EXPECT_EQ(opened.urls[1].host(), QStringLiteral("host"));
}

#include "open_url_test.moc"
