/*
 * Checks how the main window picks, creates, remembers and opens the folder that downloads are
 * saved in. FolderDialog plugs into a DialogWatcher and answers the folder dialog while a click on
 * Image1 is still running, so each test prepares the answer first and looks at the results after
 * the click. These are compared in four places: the combo box, the window state, the settings and
 * the history file. OpenedUrls stands in for the desktop's file handler, and the last test
 * measures the drop-down list without a window.
 */
#include "DialogWatcher.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "core/settings/SaveHistory.h"
#include "core/settings/Settings.h"
#include "gui/app/DownLoadWebFiles.h"
#include "gui/app/SaveFolder.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quorvex;
using test::DialogWatcher;

namespace {
QString historyFile()
{
    return settings::programFolder() + QStringLiteral("SaveList.dat");
}

QStringList entries(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Answers the folder dialog: records where it opened, then picks `chosen` or cancels when it is empty.
struct FolderDialog {
    QString openedAt;
    QString prompt;
    int shown = 0;

    void answer(DialogWatcher& watcher, const QString& chosen)
    {
        // Copies chosen because the lambda runs after answer has returned. It keeps a pointer to
        // this object, which must therefore outlive the click that raises the dialog.
        watcher.onDialog = [this, chosen](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            ++shown;
            openedAt = files->directory().absolutePath();
            prompt = files->windowTitle();
            if (chosen.isEmpty()) {
                files->reject();
                return;
            }
            files->setDirectory(chosen);
            // accept is protected in QFileDialog but public in QDialog. The cast makes it
            // callable, and being virtual it still runs the file dialog's version.
            static_cast<QDialog*>(files)->accept();
        };
    }
};

// Receives what the window asks the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};
}  // namespace

TEST(SaveFolderTest, StartUpFillsTheBoxFromTheHistory)
{
    settings::write(keys::saveFolder, QStringLiteral("/srv/down/"));
    // /B/ and /b/ differ only in case, so reading keeps the first of them and the box gets three
    // entries.
    ASSERT_TRUE(storeSaveHistory({"/a/", "/B/", "/b/", "/c/"}, historyFile()));
    test::TestWindow w;
    EXPECT_EQ(entries(w.controls().Combo1), (QStringList{"/a/", "/B/", "/c/"}));
    // The stored folder is shown although it is not in the history, and it is not added to the
    // entries.
    EXPECT_EQ(w.controls().Combo1->currentText(), QStringLiteral("/srv/down/"));
    EXPECT_EQ(w.state().saveFolder, QStringLiteral("/srv/down/"));
}

TEST(SaveFolderTest, ChoosingAFolderRemembersIt)
{
    const QString chosen = test::homeDir() + QStringLiteral("/down/files");
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_TRUE(storeSaveHistory({chosen + QStringLiteral("/")}, historyFile()));
    test::TestWindow w;
    // The dialog takes its starting place from the text in the box, not from the saved folder.
    w.controls().Combo1->setEditText(chosen + QStringLiteral("/"));

    DialogWatcher watcher;
    FolderDialog dialog;
    dialog.answer(watcher, chosen);
    w.controls().Image1->click();
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.openedAt, test::homeDir() + QStringLiteral("/down")) << "the parent is preselected";
    EXPECT_EQ(dialog.prompt, QStringLiteral("请选择要浏览的文件夹:"));
    EXPECT_TRUE(watcher.messages.empty());

    const QString expected = chosen + QStringLiteral("/");
    EXPECT_EQ(w.controls().Combo1->currentText(), expected);
    EXPECT_EQ(w.state().saveFolder, expected);
    EXPECT_EQ(settings::read(keys::saveFolder), expected);
    EXPECT_EQ(entries(w.controls().Combo1), (QStringList{expected, expected})) << "appended even when present";
    EXPECT_EQ(loadSaveHistory(historyFile()), QStringList{expected}) << "the file keeps both; reading drops one";
    // Counts the raw lines, because loadSaveHistory drops the repeated entry and would hide that
    // two were written.
    QFile file(historyFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count('\n'), 2);
}

TEST(SaveFolderTest, CancellingKeepsAndMakesTheTypedFolderAsNamed)
{
    test::TestWindow w;
    // The colon, the star and the trailing dot are legal in file names here, so the path must be
    // created without any replacement.
    const QString typed = test::homeDir() + QStringLiteral("/new:dir*./sub");
    w.controls().Combo1->setEditText(typed);
    DialogWatcher watcher;
    FolderDialog dialog;
    // Cancelling the dialog does not cancel the click: the typed text is then used, gets a closing
    // slash and is created.
    dialog.answer(watcher, QString());
    w.controls().Image1->click();
    EXPECT_EQ(dialog.openedAt, QStringLiteral("/")) << "a missing folder preselects the root";

    const QString made = typed + QStringLiteral("/");
    EXPECT_EQ(w.controls().Combo1->currentText(), made);
    EXPECT_TRUE(QFileInfo(made).isDir());
    EXPECT_EQ(w.state().saveFolder, made);
    EXPECT_EQ(loadSaveHistory(historyFile()), QStringList{made});
}

TEST(SaveFolderTest, AFolderThatCannotBeMadeIsReported)
{
    // A plain file stands where a parent folder is needed, so creating the path fails whatever
    // rights the test runs with.
    const QString blocker = test::homeDir() + QStringLiteral("/file");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    test::TestWindow w;
    const QString before = w.state().saveFolder;
    w.controls().Combo1->setEditText(blocker + QStringLiteral("/sub/"));
    DialogWatcher watcher;
    FolderDialog dialog;
    dialog.answer(watcher, QString());
    w.controls().Image1->click();

    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.messages[0].text, QStringLiteral("创建文件夹出错！"));
    EXPECT_EQ(w.controls().Combo1->currentText(), QString());
    // An editable combo box can hand its focus to its line edit, so either widget counts.
    EXPECT_TRUE(w.focusWidget() == w.controls().Combo1 || w.focusWidget() == w.controls().Combo1->lineEdit())
        << "the box keeps the focus";
    // The failure empties the box but must leave the state, the settings and the history as they
    // were.
    EXPECT_EQ(w.state().saveFolder, before);
    EXPECT_EQ(settings::read(keys::saveFolder), QString());
    EXPECT_FALSE(QFile::exists(historyFile()));
}

TEST(SaveFolderTest, OpeningTheFolderUsesTheSaveFolderOnly)
{
    test::TestWindow w;
    OpenedUrls opened;
    // This text is never confirmed through Image1, so it must have no effect on what is opened.
    w.controls().Combo1->setEditText(QStringLiteral("/typed/but/unused/"));
    w.controls().Image2->click();
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(test::downloadDir() + QStringLiteral("/")));

    // The state is set directly to a folder that does not exist. The count then stays at the one
    // address from before.
    w.state().saveFolder = test::homeDir() + QStringLiteral("/deleted/");
    w.controls().Image2->click();
    EXPECT_EQ(opened.urls.size(), 1) << "a missing folder opens nothing";
}

TEST(SaveFolderTest, DropDownFitsTheLongestEntry)
{
    QComboBox box;
    box.addItems({"/a/", "/a/much/longer/folder/path/", "/b/"});
    const int longest = box.fontMetrics().horizontalAdvance(QStringLiteral("/a/much/longer/folder/path/"));
    // The width is the widest text plus 7 pixels, and the list view must be at least that wide so
    // that no path is cut.
    EXPECT_EQ(fitDropDownWidth(&box), longest + 7);
    EXPECT_GE(box.view()->minimumWidth(), longest + 7);

    // Six short entries join the first three. They leave the widest text unchanged, so the scroll
    // bar alone explains the extra width.
    for (int i = 0; i < 6; ++i)
        box.addItem(QStringLiteral("/%1/").arg(i));
    const int scrollBar = box.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &box);
    EXPECT_EQ(fitDropDownWidth(&box), longest + 7 + scrollBar) << "nine entries bring a scroll bar";

    QComboBox empty;
    // With no entries the text width is 0 and only the 7 pixels remain.
    EXPECT_EQ(fitDropDownWidth(&empty), 7);
}

#include "save_folder_test.moc"
