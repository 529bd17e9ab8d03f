/*
 * Loads pages through WebpageMethod and checks the result it returns, the bytes in the output file
 * and what the recording UI was told. In the fixture a test puts HTML on a local nginx, load()
 * hands the method a URL, an open descriptor and a stop callback, and the test reads the same file
 * back by its path. Servers that stall or reply with errors stand in for bad sites. The window
 * tests go through the whole program instead: they check items in the list, click Command1, wait
 * for the run and look at item states, saved files and controls.
 */
#include "DialogWatcher.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "RecordingUi.h"
#include "RunRig.h"
#include "ScriptedServer.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "core/base/Activity.h"
#include "core/download/Storing.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"
#include "gui/common/BrowserModule.h"
#include "gui/download/WebpageMethod.h"
#include "gui/list/DownloadListView.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace quorvex;

namespace {
// The webpage method on a page without a view, as quorvexctl uses it, against nginx; its item is
// on its way until the test stops it.
class WebpageMethodTest : public ::testing::Test {
protected:
    // A failed fatal assertion here makes gtest skip the test body, so no test goes on without a
    // server, an engine and a method; TearDown still runs and closes the file. The method asks for
    // the page through a callback, which reads the pointer at the time of the call.
    void SetUp() override
    {
        ASSERT_TRUE(nginx.isRunning());
        browser::Engine* engine = browserEngine();
        ASSERT_NE(engine, nullptr);
        page = engine->makePage();
        method = std::make_unique<WebpageMethod>([this] { return page.get(); }, ui);
    }

    // Writes UTF-8 whatever the meta tag in the text declares; a test that needs other bytes calls
    // nginx.addFile itself. A failed assertion leaves just this helper, so the test body goes on
    // to its own checks.
    void addPage(const QString& name, const QString& html) { ASSERT_TRUE(nginx.addFile(name, html.toUtf8())); }
    void TearDown() override { ::close(file); }

    bool fetch(const QString& name) { return load(nginx.url(QLatin1Char('/') + name)); }
    // The callback reads the member each time it is called, so a test can set stopped while the
    // load is under way.
    bool load(const QString& url) { return method->WebDownloadHTTPFile(url, file, [this] { return stopped; }); }
    // Reads by path, so the position of the open descriptor plays no part. It decodes UTF-8; the
    // GBK test takes the raw bytes instead.
    QString savedText() const { return QString::fromUtf8(test::readFile(saved)); }
    // The file the run holds open: empty again, or holding anything at all.
    void clearSaved() { ASSERT_EQ(::ftruncate(file, 0), 0); }
    // A new QFileInfo for each call, because one that is kept may answer with a cached size.
    bool savedAnything() const { return QFileInfo(saved).size() > 0; }

    test::NginxServer nginx;
    test::RecordingUi ui;
    bool stopped = false;
    std::unique_ptr<browser::Page> page;
    // Declared after ui and page, so it is destroyed before them; its callback reads page.
    std::unique_ptr<WebpageMethod> method;
    const QString saved = test::homeDir() + QStringLiteral("/Down_1.dat");
    // Initialised from saved, so these two members must stay in this order. O_EXCL makes the open
    // fail if Down_1.dat already exists, so a test needs a home without one. O_CLOEXEC keeps the
    // descriptor out of programs that this process executes.
    const int file = ::open(QFile::encodeName(saved).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
};

// Receives what would be handed to another program.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    explicit OpenedUrls(const QString& scheme) : scheme_(scheme)
    {
        // Qt finds the slot by this name through the meta-object, so open(const QUrl&) must stay a
        // slot of that name, and the class needs Q_OBJECT and the moc include at the end of the
        // file.
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // The table of handlers belongs to the whole process and does not own this object, so the
    // entry has to go before the object does.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }

private:
    QString scheme_;
};
}  // namespace

TEST_F(WebpageMethodTest, SavesTheDocumentAsItsScriptsLeftIt)
{
    addPage(QStringLiteral("script.htm"),
            QStringLiteral("<html><head><meta charset=\"utf-8\"><title>脚本</title></head><body>"
                           "<p id=\"x\">原来的文字</p>"
                           "<script>document.getElementById('x').textContent = '脚本改过的文字';"
                           "window.addEventListener('load', function () {"
                           "  document.body.appendChild(document.createElement('div')).id = 'after-load'; });"
                           "</script></body></html>"));
    ASSERT_TRUE(fetch(QStringLiteral("script.htm")));
    const QString text = savedText();
    EXPECT_TRUE(text.contains(QStringLiteral("脚本改过的文字"))) << text.toStdString();
    // The original words stand in the p element alone, so their absence shows that the inline
    // script had run before the markup was taken.
    EXPECT_FALSE(text.contains(QStringLiteral("原来的文字")));
    // The script names the id but contains no such tag, so this text can come from the live
    // document, not from the source as served.
    EXPECT_TRUE(text.contains(QStringLiteral("<div id=\"after-load\">"))) << "saved once the load was complete";
    EXPECT_TRUE(text.startsWith(QStringLiteral("<html>"))) << "the root element's markup";

    // The bar followed the load in tenths of the engine's percent: value 1000 of 1010 shown as 100 of 101.
    ASSERT_FALSE(ui.maximum.isEmpty());
    EXPECT_EQ(ui.maximum.last(), 101);
    EXPECT_EQ(ui.value.last(), 100);
}

TEST_F(WebpageMethodTest, KeepsTheCharacterSetThePageDeclares)
{
    const QString html = QStringLiteral("<html><head><meta charset=\"gbk\"><title>中文网页</title></head>"
                                        "<body><p>简体中文的内容</p></body></html>");
    // Encoded here rather than with addPage, which would put UTF-8 bytes under a tag that says
    // gbk.
    ASSERT_TRUE(nginx.addFile(QStringLiteral("gbk.htm"), QStringEncoder("GBK").encode(html)));
    ASSERT_TRUE(fetch(QStringLiteral("gbk.htm")));
    const QByteArray bytes = test::readFile(saved);
    QStringDecoder gbk("GBK");
    EXPECT_TRUE(QString(gbk.decode(bytes)).contains(QStringLiteral("简体中文的内容")))
        << "a page that says gbk is stored in gbk, so it reads right when opened";
}

// A page served as UTF-8 whose <meta> says gbk was stored as UTF-8 under <meta charset="gbk">: from
// disk a browser read it as GBK. Both methods' pages are opened from disk here, in the browser.
TEST_F(WebpageMethodTest, SavedPagesReadRightFromDisk)
{
    const QString html = QStringLiteral("<html><head><meta charset=\"gbk\"><title>中文网页</title></head>"
                                        "<body><p>简体中文的内容</p></body></html>");
    // The bytes contradict the meta tag on purpose: the text is UTF-8 and the tag says gbk.
    ASSERT_TRUE(nginx.addFile(QStringLiteral("p.htm"), html.toUtf8()));
    // What the browser makes of a file on disk, as the webpage method saves it again.
    const auto fromDisk = [this](const QString& path) {
        const QString copy = test::homeDir() + QStringLiteral("/opened.htm");
        // QFile::copy does not overwrite, and this lambda runs twice with the same target name.
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(path, copy));
        clearSaved();
        // A file URL comes without HTTP headers, so the character set has to be found from the
        // file itself. The result goes to the fixture's file and replaces what an earlier load
        // left there.
        EXPECT_TRUE(load(QUrl::fromLocalFile(copy).toString()));
        return pageText(test::readFile(saved));
    };

    ASSERT_TRUE(fetch(QStringLiteral("utf8/p.htm")));
    const QByteArray bytes = test::readFile(saved);
    EXPECT_EQ(declaredCharset(bytes).toLower(), "utf-8") << bytes.toStdString();
    EXPECT_TRUE(pageText(bytes).contains(QStringLiteral("简体中文的内容"))) << "as the info library reads it";
    // The first result needs a file of its own, because fromDisk empties the one it was read from.
    const QString webpageMethod = test::homeDir() + QStringLiteral("/webpage.htm");
    ASSERT_TRUE(test::writeFile(webpageMethod, bytes));
    EXPECT_TRUE(fromDisk(webpageMethod).contains(QStringLiteral("简体中文的内容")));

    test::RunRig<> rig;
    rig.add(QStringLiteral("p"), nginx.url(QStringLiteral("/utf8/p.htm")), QStringLiteral("htm"));
    rig.runPress();
    // Fatal, because without a downloaded p.htm there is nothing for fromDisk to copy.
    ASSERT_EQ(rig.states(), QStringList{itemtexts::stateDownloaded});
    EXPECT_TRUE(fromDisk(rig.save + QStringLiteral("p.htm")).contains(QStringLiteral("简体中文的内容")));
}

TEST_F(WebpageMethodTest, WaitsForTheFramesetNotItsFirstFrame)
{
    // The slow frame marks the top document when it has loaded; the fast one is done long before.
    addPage(QStringLiteral("frames.htm"), QStringLiteral("<html><head><title>框架</title></head>"
                                                         "<frameset cols=\"50%,50%\"><frame src=\"fast.htm\">"
                                                         "<frame src=\"/slow/slow.htm\"></frameset></html>"));
    addPage(QStringLiteral("fast.htm"), QStringLiteral("<html><body>fast</body></html>"));
    // The mark is set on the root element of the top document, so it appears in the saved markup
    // just when the save came after this frame's load event. Both documents have the same host and
    // port, which the script needs to reach into its parent.
    addPage(
        QStringLiteral("slow.htm"),
        QStringLiteral("<html><body onload=\"parent.document.documentElement.setAttribute('data-slow', 'loaded')\">") +
            QString(24000, QLatin1Char('s')) + QStringLiteral("</body></html>"));
    ASSERT_TRUE(fetch(QStringLiteral("frames.htm")));
    const QString text = savedText();
    EXPECT_TRUE(text.contains(QStringLiteral("data-slow=\"loaded\""))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<frameset")));
}

TEST_F(WebpageMethodTest, PagesCanNeitherOpenNorCloseWindows)
{
    // A window that opened would ask the popup's server for its page.
    test::ScriptedServer popupServer(
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\n", "popup"});
    // The paragraph stands after the script, so it is in the saved text only if parsing went on
    // past both window calls.
    addPage(QStringLiteral("popup.htm"),
            QStringLiteral("<html><head><meta charset=\"utf-8\"><title>弹出</title></head><body><script>"
                           "window.open('%1', '_blank');"
                           "window.close();"
                           "</script><p>关闭之后的正文</p></body></html>")
                .arg(popupServer.url(QStringLiteral("/popup.htm"))));
    addPage(QStringLiteral("other.htm"), QStringLiteral("<html><body>other</body></html>"));
    ASSERT_TRUE(fetch(QStringLiteral("popup.htm")));
    EXPECT_TRUE(savedText().contains(QStringLiteral("关闭之后的正文"))) << "the load went on after window.close()";
    // Counts connections, not requests, so a popup that got no further than opening a socket would
    // show too.
    EXPECT_EQ(popupServer.connections(), 0);
    // The page is still there for the next item.
    ASSERT_TRUE(fetch(QStringLiteral("other.htm")));
    // The file is not cleared between the two loads, but popup.htm contains no "other", so a match
    // must come from the second page.
    EXPECT_TRUE(savedText().contains(QStringLiteral("other")));
}

// The title decides here, and the tag may be in either case: "403 forbidden" is refused, while
// "404 Not Found" and an ordinary title are saved. A refusal must show twice, as a false result
// and as an empty file.
TEST_F(WebpageMethodTest, ErrorPagesAreNotSaved)
{
    const struct {
        const char* title;
        bool saved;
    } cases[] = {
        {"<title>网页无法显示</title>", false},
        {"<TITLE>403 forbidden</title>", false},
        {"<title>HTTP 404 未找到</title>", false},
        {"<TITLE>404 Not Found</TITLE>", true},  // a server's page: storing tests small files for it
        {"<title>正常的网页</title>", true},
    };
    for (const auto& c : cases) {
        clearSaved();
        // Each round puts new content under the same URL, so a copy cached from the round before
        // would carry the wrong title.
        addPage(QStringLiteral("titled.htm"),
                QStringLiteral("<html><head><meta charset=\"utf-8\">%1</head><body>x</body></html>")
                    .arg(QString::fromUtf8(c.title)));
        EXPECT_EQ(fetch(QStringLiteral("titled.htm")), c.saved) << c.title;
        EXPECT_EQ(savedAnything(), c.saved) << c.title;
    }
}

// Neither the size nor the title gives these replies away, so the load has to fail on the HTTP
// status.
TEST_F(WebpageMethodTest, ServerErrorRepliesFail)
{
    // The site's own "not found" page: large, with an ordinary title, nothing that looks like an error.
    addPage(QStringLiteral("404.htm"),
            QStringLiteral("<html><head><meta charset=\"utf-8\"><title>本站首页</title></head><body>") +
                QString(6000, QLatin1Char('x')) + QStringLiteral("</body></html>"));
    addPage(QStringLiteral("plain.htm"), QStringLiteral("<html><body>plain</body></html>"));
    const char* const paths[] = {"/status/403", "/status/404", "/status/500", "/status/own404/nothing.htm"};
    for (const char* path : paths) {
        clearSaved();
        // These paths bring their own leading slash, so they go through load(); fetch() would add
        // a second one.
        EXPECT_FALSE(load(nginx.url(QString::fromLatin1(path)))) << path;
        EXPECT_FALSE(savedAnything()) << path;
    }
    EXPECT_TRUE(fetch(QStringLiteral("plain.htm"))) << "a page after them is fetched as ever";
}

TEST_F(WebpageMethodTest, LoadsWithoutADocumentFail)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), "PK"));
    // Registered for mailto alone and kept until the test ends, so a hand-over during the loop is
    // recorded in urls instead of starting a mail program.
    const OpenedUrls handedOn(QStringLiteral("mailto"));  // nothing may reach another program either
    // Each URL ends without an HTML document for a different reason, and all four must look the
    // same to the caller: a false result and an untouched, empty file.
    const QString urls[] = {
        QStringLiteral("http://127.0.0.1:%1/").arg(test::freeLocalPort()),  // refused
        nginx.url(QStringLiteral("/a.zip")),                                // a download, not a page
        QStringLiteral("ftp://127.0.0.1:%1/f.htm").arg(test::freeLocalPort()),
        QStringLiteral("mailto:someone@example.com"),
    };
    for (const QString& url : urls) {
        EXPECT_FALSE(load(url)) << url.toStdString();
        EXPECT_FALSE(savedAnything()) << url.toStdString();
    }
    EXPECT_TRUE(handedOn.urls.isEmpty());
}

// Reaching the time limit counts as success if the page has a document by then, and as failure if
// it has none.
TEST_F(WebpageMethodTest, APageThatNeverCompletesIsTakenAsFarAsItLoaded)
{
    // The reply announces 100000 bytes and sends 100, so the image stays incomplete and holds back
    // the page's load event.
    test::ScriptedServer stalling(
        {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n", QByteArray(100, 'p')},
        test::ScriptedServer::Then::Stall);
    addPage(QStringLiteral("stalled.htm"), QStringLiteral("<html><head><title>未完</title></head><body>"
                                                          "<p>已经到了的部分</p><img src=\"%1\"></body></html>")
                                               .arg(stalling.url(QStringLiteral("/never.png"))));
    // The browser is started first, so the limit is the page's own.
    addPage(QStringLiteral("first.htm"), QStringLiteral("<html><body>first</body></html>"));
    ASSERT_TRUE(fetch(QStringLiteral("first.htm")));
    // Set after the first fetch and left in place, so it also ends the load from the silent server
    // below.
    method->timeLimit = std::chrono::seconds(5);
    ASSERT_TRUE(fetch(QStringLiteral("stalled.htm")));
    EXPECT_TRUE(savedText().contains(QStringLiteral("已经到了的部分")));
    // The image was asked for, so it is what held up the load, and it was asked for once, so the
    // page was not loaded a second time.
    EXPECT_EQ(stalling.requests(), 1);

    // A server that never answers at all leaves no document of the page's own: nothing is taken,
    // not even what the browser showed before.
    test::ScriptedServer silent({}, test::ScriptedServer::Then::Stall);
    // Empties the file of the stalled page's text, which would otherwise make the last check fail.
    clearSaved();
    EXPECT_FALSE(load(silent.url(QStringLiteral("/silent.htm"))));
    EXPECT_FALSE(savedAnything());
}

// Differs from a page that waits for an image: here a script keeps the renderer busy, so the limit
// yields no document and the load fails. The plain page after each one has to succeed within the
// same three seconds.
TEST_F(WebpageMethodTest, APageThatNeverYieldsCostsOnlyItself)
{
    // Scripts that never give the renderer back: the next page must not wait behind them.
    addPage(QStringLiteral("loop.htm"),
            QStringLiteral("<html><body><p>loop</p><script>for (;;) {}</script></body></html>"));
    // The address is relative, so every window that did open would run this same script and ask
    // for more.
    addPage(QStringLiteral("windows.htm"),
            QStringLiteral("<html><body><script>for (let i = 0; i < 1000; ++i) window.open('windows.htm?' + i);"
                           "</script></body></html>"));
    addPage(QStringLiteral("plain.htm"), QStringLiteral("<html><body>plain</body></html>"));
    method->timeLimit = std::chrono::seconds(3);
    for (const char* hung : {"loop.htm", "windows.htm"}) {
        clearSaved();
        EXPECT_FALSE(fetch(QString::fromLatin1(hung))) << hung;
        EXPECT_FALSE(savedAnything()) << hung;
        clearSaved();
        EXPECT_TRUE(fetch(QStringLiteral("plain.htm"))) << "after " << hung;
        EXPECT_TRUE(savedText().contains(QStringLiteral("plain"))) << "after " << hung;
    }
}

TEST_F(WebpageMethodTest, AStopOfTheRunEndsTheLoad)
{
    // Headers alone, with no byte of the body, so the load cannot finish by itself before the
    // stop.
    test::ScriptedServer stalling({"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n"},
                                  test::ScriptedServer::Then::Stall);
    addPage(QStringLiteral("stalled.htm"),
            QStringLiteral("<html><body><img src=\"%1\"></body></html>").arg(stalling.url(QStringLiteral("/x.png"))));
    // The user stops the run while the page loads (the default limit would take a minute).
    ui.onProgress = [this](qint64) { stopped = true; };
    // A stop differs from the time limit: what has loaded so far is dropped and the result is
    // false.
    EXPECT_FALSE(fetch(QStringLiteral("stalled.htm")));
    EXPECT_FALSE(savedAnything());
}

// The browser knows the system's store alone: the certificates the user added are trusted for it
// too, by the option or the setting; a certificate they do not vouch for fails with its cause.
TEST_F(WebpageMethodTest, SecurePagesTrustTheAddedCertificates)
{
    using test::NginxServer;
    NginxServer secure(NginxServer::Tls::On);
    ASSERT_TRUE(secure.isRunning());
    ASSERT_TRUE(secure.addFile(QStringLiteral("s.htm"),
                               QStringLiteral("<html><head><meta charset=\"utf-8\"><title>内网</title></head>"
                                              "<body><p>内网的网页</p></body></html>")
                                   .toUtf8()));
    const QString ca = NginxServer::caFile();
    // Where the authority's certificate is given: nowhere, in the method's caCertificateFile, or
    // in the caCertificates setting.
    enum class Trust { None, Option, Setting };
    // The engine keeps a certificate it was told to accept for the rest of the session: the
    // refusals of the good one come first.
    const struct {
        const char* what;
        QString url;
        Trust trust;
        QString reason;  // empty: saved
    } cases[] = {
        {"nothing added", secure.httpsUrl("/s.htm"), Trust::None, QStringLiteral("服务器证书不受信任（签发机构未知）")},
        {"trusted by the setting", secure.httpsUrl("/s.htm"), Trust::Setting, {}},
        {"expired", secure.httpsUrl("/s.htm", NginxServer::Certificate::Expired), Trust::Option,
         QStringLiteral("服务器证书已过期")},
        {"wrong name", secure.httpsUrl("/s.htm", NginxServer::Certificate::WrongName), Trust::Option,
         QStringLiteral("服务器证书与网址的主机名不符")},
        {"over HTTP/2",
         secure.httpsUrl("/s.htm", NginxServer::Certificate::Good, NginxServer::Protocol::Http2),
         Trust::Option,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearSaved();
        ui.error.clear();
        // Both sources are written in every round, so trust given in one row does not carry over
        // into the next.
        settings::write(keys::caCertificates, c.trust == Trust::Setting ? ca : QString());
        method->caCertificateFile = c.trust == Trust::Option ? std::optional<QString>(ca) : std::nullopt;

        EXPECT_EQ(load(c.url), c.reason.isEmpty());

        if (c.reason.isEmpty()) {
            EXPECT_TRUE(savedText().contains(QStringLiteral("内网的网页")));
            EXPECT_TRUE(ui.error.isEmpty());
        } else {
            EXPECT_FALSE(savedAnything());
            // Fatal, since first() needs an entry. Exactly one message is expected, because the
            // list was cleared at the start of the round.
            ASSERT_EQ(ui.error.size(), 1);
            // Pins the cause up to the full-width colon and leaves the detail after it open.
            EXPECT_TRUE(ui.error.first().startsWith(c.reason + QStringLiteral("："))) << ui.error.first().toStdString();
        }
    }
}

// The page has no title element and sets its title by script, so the title tag in the saved file
// shows that the browser's document was stored, not the bytes nginx sent.
TEST(WindowWebpageMethodTest, TheRunFetchesPagesInTheBrowserPane)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("s.htm"), "<html><head><meta charset=\"utf-8\"></head><body><script>"
                                                       "document.title = '脚本给的标题';</script></body></html>"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), "PK"));
    const QString save = test::homeDir() + QStringLiteral("/save/");
    // Written before the window is built, so the folder is in place whenever the window reads it.
    settings::write(keys::saveFolder, save);
    test::TestWindow window;
    test::DialogWatcher watcher;
    window.state().runtime.useDownloadMethod = false;  // "网页法", as the options dialog sets it
    DownloadList& list = window.state().list;
    // add() returns the index that setChecked() needs. The list counts from 1, so this item is
    // item(1) below.
    list.setChecked(list.add(QStringLiteral("1"), QStringLiteral("网页"), nginx.url("/s.htm"), QStringLiteral("htm")),
                    true);
    list.setChecked(list.add(QStringLiteral("2"), QStringLiteral("包"), nginx.url("/a.zip"), QStringLiteral("zip")),
                    true);
    window.controls().Command1->click();
    test::waitForTheRun(window);

    EXPECT_EQ(list.item(1).state(), itemtexts::stateDownloaded);
    EXPECT_EQ(list.item(2).state(), itemtexts::stateFailed) << "only pages come through the browser";
    EXPECT_TRUE(QString::fromUtf8(test::readFile(save + QStringLiteral("网页.htm")))
                    .contains(QStringLiteral("<title>脚本给的标题</title>")));
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("WebBrowser1View")), nullptr) << "loaded in the pane";
    // Loading in the pane must not bring it to the front: the list stays the visible widget of the
    // stack.
    EXPECT_EQ(window.controls().listStack->currentWidget(), window.controls().ListView1) << "behind the list";
    EXPECT_EQ(window.controls().ProgressBar1->maximum(), 101) << "the bar followed the browser";
    EXPECT_TRUE(watcher.messages.empty()) << watcher.texts().join(u'|').toStdString();
}

TEST(WindowWebpageMethodTest, AHungPageIsEndedAndThePaneGoesOn)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("loop.htm"), "<html><body><script>for (;;) {}</script></body></html>"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("plain.htm"), "<html><body>plain</body></html>"));
    const QString save = test::homeDir() + QStringLiteral("/save/");
    settings::write(keys::saveFolder, save);
    test::TestWindow window;
    window.state().runtime.useDownloadMethod = false;
    // This is the limit of the window's own method object, so it has to be set before the run
    // starts.
    window.webpageMethod().timeLimit = std::chrono::seconds(3);
    DownloadList& list = window.state().list;
    // The hung page is added first, so the plain one is fetched by a browser that has just had to
    // give up on it.
    for (const char* name : {"loop", "plain"}) {
        const QString n = QString::fromLatin1(name);
        list.setChecked(list.add(n, n, nginx.url(QLatin1Char('/') + n + QStringLiteral(".htm")), QStringLiteral("htm")),
                        true);
    }
    window.bringBrowserToFront();  // the user watches: the pane's view gets the new page
    window.controls().Command1->click();
    test::waitForTheRun(window);

    EXPECT_EQ(list.item(1).state(), itemtexts::stateFailed);
    EXPECT_EQ(list.item(2).state(), itemtexts::stateDownloaded);
    EXPECT_TRUE(
        QString::fromUtf8(test::readFile(save + QStringLiteral("plain.htm"))).contains(QStringLiteral("plain")));
}

TEST(WindowWebpageMethodTest, TheStopButtonEndsAPageThatDoesNotComplete)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    test::ScriptedServer stalling({"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 9000\r\n\r\n"},
                                  test::ScriptedServer::Then::Stall);
    ASSERT_TRUE(
        nginx.addFile(QStringLiteral("stalled.htm"), QStringLiteral("<html><body><img src=\"%1\"></body></html>")
                                                         .arg(stalling.url(QStringLiteral("/x.png")))
                                                         .toUtf8()));
    test::TestWindow window;
    test::DialogWatcher watcher;
    window.state().runtime.useDownloadMethod = false;
    DownloadList& list = window.state().list;
    list.setChecked(list.add(QStringLiteral("1"), QStringLiteral("未完"), nginx.url("/stalled.htm"), QString()), true);
    // The user stops once the browser shows progress; the page would otherwise take a minute.
    bool pressed = false;
    // Command1 both starts and stops the run. A value of 0 is passed over because it shows no
    // progress yet, and pressed keeps later changes of the bar from clicking again.
    QObject::connect(window.controls().ProgressBar1, &QProgressBar::valueChanged, &window, [&](int value) {
        if (value == 0 || pressed)
            return;
        // Set before the click, because a dialog opened by the click runs its own event loop, in
        // which the bar can change and call this slot again.
        pressed = true;
        // The answer has to be ready before the click, which does not return while the question is
        // open.
        watcher.answer(QMessageBox::Yes);
        window.controls().Command1->click();
    });
    window.controls().Command1->click();
    test::waitForTheRun(window);

    // Without this check, a page that failed by itself before the bar moved could pass for a
    // stopped one.
    EXPECT_TRUE(pressed);
    EXPECT_EQ(list.item(1).state(), itemtexts::stateFailed);
    EXPECT_EQ(window.controls().Label5->text(), QStringLiteral("下载中断！"));
}

#include "webpage_method_test.moc"
