/*
 * Opens the dialog for updating addresses from the window's menu, pastes addresses into it and
 * checks both the message and the list. The cases share one window and list and run in order, the
 * first leaving the list as it was and the second changing it.
 */
#include "Control.h"
#include "DialogWatcher.h"
#include "QtPrint.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "gui/tools/UpdateAddresses.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace quorvex;
using test::control;
using test::DialogWatcher;

// "网址" → "更新网址…" gives each pasted address to the item with the same file name and says how
// many matched; a line no item answers to is named, and a list with nothing to match is left alone.
TEST(UpdateAddressesTest, GivesEachNewAddressToTheItemOfItsFileAndSaysHowManyMatched)
{
    test::TestWindow window;
    DialogWatcher watcher;
    DownloadList& list = window.state().list;
    // Each key is the address followed by the name, which is why an address can change while the
    // key keeps the old one.
    list.addMany({{"https://cdn.example/a.iso?Expires=1&sign=old甲", "甲", "https://cdn.example/a.iso?Expires=1&sign=old", "iso"},
                  {"https://cdn.example/b.iso?Expires=1&sign=old乙", "乙", "https://cdn.example/b.iso?Expires=1&sign=old", "iso"}});
    // The first case matches nothing, the second matches one line of two. They differ from the old
    // address in the query alone, so the match has to look past it.
    const struct {
        QString pasted;
        QString said;
        QString first;  // the first item's address after
    } cases[] = {
        {"https://other.example/zzz.iso\n", "没有与这些网址对应的项。", "https://cdn.example/a.iso?Expires=1&sign=old"},
        {"https://cdn.example/a.iso?Expires=2&sign=new\nhttps://other.example/zzz.iso\n",
         "已为 1 项更新网址。\n1 行没有对应的项（或对应多项）：\nhttps://other.example/zzz.iso",
         "https://cdn.example/a.iso?Expires=2&sign=new"},
    };
    for (const auto& c : cases) {
        // Each round expects exactly one message of its own.
        watcher.messages.clear();
        bool shown = false;
        watcher.onDialog = [&](QDialog* dialog) {
            auto* update = qobject_cast<UpdateAddresses*>(dialog);
            ASSERT_NE(update, nullptr);
            shown = true;
            EXPECT_EQ(update->windowTitle(), QStringLiteral("更新网址－Quorvex"));
            control<QPlainTextEdit>(update, "Text1")->setPlainText(c.pasted);
            control<QPushButton>(update, "Command1")->click();
            // Closes the dialog if the button left it open; otherwise the menu's trigger would not
            // return.
            if (update->isVisible())
                update->reject();
        };
        control<QAction>(&window, "menuUrlUpdate")->trigger();
        EXPECT_TRUE(shown);
        ASSERT_EQ(watcher.messages.size(), 1u) << c.pasted.toStdString();
        EXPECT_EQ(watcher.messages[0].text, c.said);
        EXPECT_EQ(list.item(1).url(), c.first);
        EXPECT_EQ(list.item(1).key, QStringLiteral("https://cdn.example/a.iso?Expires=1&sign=old甲")) << "its key stays";
        EXPECT_EQ(list.item(2).url(), QStringLiteral("https://cdn.example/b.iso?Expires=1&sign=old"));
    }
}
