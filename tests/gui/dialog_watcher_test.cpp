/*
 * Checks that a living DialogWatcher records and answers message boxes and passes other dialogs to
 * a callback, so that blocking dialog calls return without a user.
 */
#include "DialogWatcher.h"

#include <QInputDialog>

#include <gtest/gtest.h>

using quorvex::test::DialogWatcher;

TEST(DialogWatcherTest, RecordsAndAnswersMessageBoxes)
{
    DialogWatcher watcher;
    watcher.answer(QMessageBox::No);
    // The static call runs its own event loop until the box closes, so the answer has to come from
    // inside that loop.
    EXPECT_EQ(QMessageBox::question(nullptr, QString(), QStringLiteral("要打开Vantro下载库吗？")), QMessageBox::No);
    QMessageBox::critical(nullptr, QString(), QStringLiteral("创建文件夹出错！"));
    ASSERT_EQ(watcher.messages.size(), 2u);
    EXPECT_EQ(watcher.messages[1].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.texts(),
              (QStringList{QStringLiteral("要打开Vantro下载库吗？"), QStringLiteral("创建文件夹出错！")}));
}

TEST(DialogWatcherTest, HandsOtherDialogsToTheTest)
{
    DialogWatcher watcher;
    // Runs while getText() is still waiting. Accepting the dialog is what lets it return the text
    // and set ok.
    watcher.onDialog = [](QDialog* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        input->setTextValue(QStringLiteral("新名"));
        input->accept();
    };
    bool ok = false;
    EXPECT_EQ(QInputDialog::getText(nullptr, QString(), QStringLiteral("修改后的文章类型名称为:"), QLineEdit::Normal,
                                    QString(), &ok),
              QStringLiteral("新名"));
    EXPECT_TRUE(ok);
}
