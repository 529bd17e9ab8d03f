/*
 * Works the dialogs for site rules and for type folders through their controls, then reads the
 * stored settings afresh to see what was kept. In both, edits are held in the dialog until OK and
 * dropped on cancel. A rule is edited in a second, modal form, so withForm hooks a watcher before
 * it presses the button that opens the form. Rules a test starts from are written before the
 * dialog is built, which then shows them in its table.
 */
#include "Control.h"
#include "DialogWatcher.h"
#include "LocalServer.h"
#include "TestHome.h"
#include "core/download/TypeFolders.h"
#include "core/net/SiteRules.h"
#include "gui/app/SiteRulesDialog.h"
#include "gui/app/TypeFoldersDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace quorvex;
using test::control;
using test::DialogWatcher;

namespace {
// Presses the button, which opens a rule's form, and lets the test fill it in while it is modal.
void withForm(QPushButton* opens, const std::function<void(SiteRuleForm*)>& work)
{
    // Lives for one form only. The click below returns once the modal form is closed, so the
    // references the hook captures stay valid while it is used.
    DialogWatcher watcher;
    bool shown = false;
    watcher.onDialog = [&](QDialog* dialog) {
        auto* form = qobject_cast<SiteRuleForm*>(dialog);
        ASSERT_NE(form, nullptr);
        shown = true;
        work(form);
        // The work may have closed the form with OK; if it did not, rejecting it ends the modal
        // loop and lets the click return.
        if (form->isVisible())
            form->reject();
    };
    opens->click();
    EXPECT_TRUE(shown);
}

// A cell without an item reads as an empty text, so a whole row can be compared at once.
QStringList row(QTableWidget* table, int r)
{
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return cells;
}
}  // namespace

TEST(SiteRulesDialogTest, RulesAreAddedEditedAndRemovedAndKeptOnOk)
{
    net::SiteRules stored;
    ASSERT_TRUE(stored.put({.site = QStringLiteral("dl.example.com"), .route = net::SiteRule::Route::Direct}));
    stored.write();
    const QString cookies = test::homeDir() + QStringLiteral("/cookies.txt");
    // The file has to exist, as the form refuses a path it cannot read.
    ASSERT_TRUE(test::writeFile(cookies, "pan.example\tTRUE\t/\tFALSE\t0\tlogin\tyes\n"));

    SiteRulesDialog dialog;
    dialog.show();
    auto* table = control<QTableWidget>(&dialog, "Table1");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(row(table, 0), (QStringList{"dl.example.com", "直接连接", "按下载设置", "按下载设置", "", "按下载设置",
                                          "按下载设置", "按下载设置"}));

    // Each refusal is the core's reason, shown in the form, which stays open until the rule can be kept.
    withForm(control<QPushButton>(&dialog, "Command1"), [&](SiteRuleForm* form) {
        // Each row mends what the row before was refused for and brings the next fault: the site,
        // then the referrer, then the cookie file. All are typed into the same open form.
        const struct {
            const char* site;
            const char* referrer;  // a fixed one
            const char* cookies;
            const char* says;
        } refused[] = {
            {"a b", "", "", "不是主机名或 *.域名"},
            {"*.Pan.Example", "javascript:alert(1)", "", "来源不是 http 或 https 网址"},
            {"*.Pan.Example", "https://pan.example/list", "/no/such/file", "无法读取 cookie 文件"},
        };
        for (const auto& r : refused) {
            control<QLineEdit>(form, "Text1")->setText(QString::fromUtf8(r.site));
            control<QComboBox>(form, "Combo2")->setCurrentIndex(3);
            control<QLineEdit>(form, "Text3")->setText(QString::fromUtf8(r.referrer));
            control<QLineEdit>(form, "Text4")->setText(QString::fromUtf8(r.cookies));
            control<QPushButton>(form, "Command1")->click();
            EXPECT_TRUE(form->isVisible()) << r.site;
            EXPECT_TRUE(control<QLabel>(form, "Label1")->text().contains(QString::fromUtf8(r.says)))
                << control<QLabel>(form, "Label1")->text().toStdString();
        }
        // Site and referrer are valid since the loop's last row; the cookie path is the one fault
        // left.
        control<QLineEdit>(form, "Text4")->setText(cookies);
        control<QComboBox>(form, "Combo1")->setCurrentIndex(2);
        control<QLineEdit>(form, "Text2")->setText(QStringLiteral("Browser/1.0"));
        control<QSpinBox>(form, "Spin1")->setValue(2);
        control<QSpinBox>(form, "Spin3")->setValue(500);
        control<QPushButton>(form, "Command1")->click();
        EXPECT_FALSE(form->isVisible());
    });
    ASSERT_EQ(table->rowCount(), 2);
    // The site typed as "*.Pan.Example" is kept in lower case. The seventh cell belongs to a
    // setting the test leaves alone, so it shows the text for the download settings.
    EXPECT_EQ(row(table, 1), (QStringList{"*.pan.example", "代理服务器", "Browser/1.0", "https://pan.example/list",
                                          cookies, "2", "按下载设置", "500 KiB/s"}));

    // An edit may rename the site: the rule moves with it.
    table->selectRow(0);
    withForm(control<QPushButton>(&dialog, "Command2"), [](SiteRuleForm* form) {
        EXPECT_EQ(control<QComboBox>(form, "Combo1")->currentText(), QStringLiteral("直接连接"));
        control<QLineEdit>(form, "Text1")->setText(QStringLiteral("cdn.example.com"));
        control<QComboBox>(form, "Combo1")->setCurrentIndex(3);
        control<QPushButton>(form, "Command1")->click();
    });
    // Found by its text and not by a fixed row, so the test does not depend on where the renamed
    // rule puts the others.
    const QList<QTableWidgetItem*> pan = table->findItems(QStringLiteral("*.pan.example"), Qt::MatchExactly);
    ASSERT_EQ(pan.size(), 1);
    table->selectRow(pan[0]->row());
    control<QPushButton>(&dialog, "Command3")->click();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(net::SiteRules::read().rules().size(), 1u) << "nothing is kept before OK";
    control<QPushButton>(&dialog, "Command4")->click();

    const net::SiteRules kept = net::SiteRules::read();
    ASSERT_EQ(kept.rules().size(), 1u);
    EXPECT_EQ(kept.rules()[0].site, QStringLiteral("cdn.example.com"));
    EXPECT_EQ(kept.rules()[0].route, net::SiteRule::Route::System);
    // The old name must find nothing, which shows the rename moved the rule and did not copy it.
    EXPECT_EQ(kept.ruleFor(QStringLiteral("dl.example.com")), nullptr);
}

// Takes the only rule out in the dialog and cancels: the table's change must not reach the store.
TEST(SiteRulesDialogTest, CancelKeepsTheRulesAsTheyWere)
{
    net::SiteRules stored;
    ASSERT_TRUE(stored.put({.site = QStringLiteral("dl.example.com")}));
    stored.write();
    SiteRulesDialog dialog;
    dialog.show();
    control<QTableWidget>(&dialog, "Table1")->selectRow(0);
    control<QPushButton>(&dialog, "Command3")->click();
    control<QPushButton>(&dialog, "Command5")->click();
    EXPECT_EQ(net::SiteRules::read().rules().size(), 1u);
}

TEST(TypeFoldersDialogTest, TheSwitchAndEachKindsListAreKeptOnOk)
{
    TypeFoldersDialog dialog;
    dialog.show();
    EXPECT_FALSE(control<QCheckBox>(&dialog, "Check1")->isChecked()) << "off by default";
    const TypeFolders defaults = TypeFolders::defaults();
    ASSERT_EQ(defaults.kinds[1].folder, QStringLiteral("视频"));
    // The text boxes count from 1 and the kinds from 0, so "Text2" belongs to kinds[1].
    EXPECT_EQ(control<QLineEdit>(&dialog, "Text2")->text(), defaults.kinds[1].extensions.join(u' '));
    control<QCheckBox>(&dialog, "Check1")->setChecked(true);
    // Comma, full-width semicolon and space all part the entries. ".MKV" loses its dot and its
    // capitals, the second "mkv" is a duplicate and "../x" is no extension, which leaves "mkv" and
    // "mp4".
    control<QLineEdit>(&dialog, "Text2")->setText(QStringLiteral(".MKV, mp4；mkv ../x"));
    control<QPushButton>(&dialog, "Command1")->click();

    const TypeFolders kept = TypeFolders::read();
    EXPECT_TRUE(kept.on);
    EXPECT_EQ(kept.kinds[1].extensions, (QStringList{"mkv", "mp4"}));
    EXPECT_EQ(kept.folderFor(QStringLiteral("MKV")), QStringLiteral("视频/"));

    // A second dialog resets the lists and turns the switch off, then cancels, so the lists stored
    // by the first one must still be there.
    TypeFoldersDialog again;
    again.show();
    control<QPushButton>(&again, "Command3")->click();  // back to the lists the program comes with
    control<QCheckBox>(&again, "Check1")->setChecked(false);
    control<QPushButton>(&again, "Command2")->click();  // cancel
    EXPECT_EQ(TypeFolders::read().kinds[1].extensions, (QStringList{"mkv", "mp4"}));
}
