/*
 * Tests the dialog for choosing, creating, renaming and deleting article types against a real
 * database. The fixture opens the database, and show() builds the form without a modal loop, so a
 * test can press buttons and look at the list between steps. Message boxes and the rename prompt
 * are still modal; the watcher handles them during the click and keeps their texts. The tests
 * compare the list, the text box, the runtime value and the stored setting, and some delete rows
 * behind the form's back. One test runs the dialog modally to get its result.
 */
#include "DialogWatcher.h"
#include "StoreFiles.h"
#include "core/settings/Settings.h"
#include "core/store/ArticleTypes.h"
#include "gui/store/Form_SelArticalType.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace quorvex;
using test::DialogWatcher;

namespace {
class ArticleTypeDialogTest : public ::testing::Test {
protected:
    void SetUp() override { test::openDatabase(db); }

    void addTypes(const QStringList& names)
    {
        // A failed assertion leaves only this helper, so the test would go on with fewer types.
        for (const QString& name : names)
            ASSERT_EQ(store::createArticleType(db, name), store::TypeEdit::Done);
    }

    // Opens the dialog without a modal loop; message boxes it raises are still real and modal.
    void show()
    {
        form = std::make_unique<Form_SelArticalType>(db, runtime);
        form->show();
        // Both pointers belong to the form and are null until show() has run, so entries() and
        // select() need it first.
        list1 = form->findChild<QListWidget*>(QStringLiteral("List1"));
        text1 = form->findChild<QLineEdit*>(QStringLiteral("Text1"));
        ASSERT_TRUE(list1 && text1);
    }

    void press(const char* name)
    {
        auto* b = form->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        // A message box raised by the button is dealt with before click() returns, so results can
        // be checked right after a press.
        b->click();
    }

    QStringList entries() const
    {
        QStringList out;
        for (int row = 0; row < list1->count(); ++row)
            out << list1->item(row)->text();
        return out;
    }

    void select(const QString& entry)
    {
        const auto found = list1->findItems(entry, Qt::MatchExactly);
        // Stops when the entry is missing or listed twice, since first() would fail or pick one of
        // them by chance.
        ASSERT_EQ(found.size(), 1);
        list1->setCurrentItem(found.first());
    }

    // Answers the rename prompt with `answer`, or cancels it when the answer is null.
    void answerPrompt(const QString& answer)
    {
        // The answer is copied because the prompt appears only at a later press. Each call
        // replaces the handler before it, while prompts keeps collecting.
        watcher.onDialog = [answer, this](QDialog* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            ASSERT_NE(input, nullptr);
            prompts << input->labelText();
            // Tests for null and not for empty, so a blank answer is still entered and accepted
            // like any other.
            if (answer.isNull()) {
                input->reject();
                return;
            }
            input->setTextValue(answer);
            input->accept();
        };
    }

    // The form works on this database and the runtime below. Members are destroyed in reverse
    // order, so both must stay declared before the form.
    store::Database db;
    RuntimeSettings runtime;
    DialogWatcher watcher;
    std::unique_ptr<Form_SelArticalType> form;
    QListWidget* list1 = nullptr;
    QLineEdit* text1 = nullptr;
    QStringList prompts;
};
}  // namespace

TEST_F(ArticleTypeDialogTest, OpensWithTheTypesInTableOrderAndTheSavedType)
{
    addTypes({QStringLiteral("体育"), QStringLiteral("科技")});
    // This type is not in the table, yet it is shown and taken into the runtime: the saved name is
    // not checked on opening.
    settings::write(keys::articleType, QStringLiteral("上次"));
    show();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("请选择文章类型:"));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("目前的文章类型有:"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("目前选中的文章类型:"));
    const std::pair<const char*, const char*> buttons[] = {
        {"Command1", "确定"}, {"Command2", "删除"}, {"Command4", "修改"}, {"Command3", "创建文章类型"}};
    for (const auto& [name, caption] : buttons)
        EXPECT_EQ(form->findChild<QPushButton*>(QString::fromLatin1(name))->text(), QString::fromUtf8(caption));

    EXPECT_EQ(entries(), (QStringList{QStringLiteral("体育"), QStringLiteral("科技")}));
    EXPECT_EQ(text1->text(), QStringLiteral("上次"));
    EXPECT_EQ(runtime.currentArticleType, QStringLiteral("上次"));

    select(QStringLiteral("科技"));
    EXPECT_EQ(text1->text(), QStringLiteral("科技")) << "choosing an entry copies it";
}

TEST_F(ArticleTypeDialogTest, CreateCleansTheNameAndAddsItOnce)
{
    show();
    // Creating trims the name, removes the inner blank and makes it lower case, and the text box
    // shows the result.
    text1->setText(QStringLiteral("  My News  "));
    press("Command3");
    EXPECT_EQ(text1->text(), QStringLiteral("mynews"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("mynews")});

    // Cleaned, this becomes mynews again, so the list must stay at one entry.
    text1->setText(QStringLiteral("My News"));
    press("Command3");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("mynews")});
    EXPECT_TRUE(watcher.messages.empty()) << "an existing name is passed over silently";
}

TEST_F(ArticleTypeDialogTest, EmptyTypesAreRefused)
{
    addTypes({QStringLiteral("mynews")});
    show();
    // Confirming and creating both refuse blanks. With the quotes below that makes three messages.
    for (const char* command : {"Command1", "Command3"}) {
        text1->setText(QStringLiteral("   "));
        press(command);
    }
    text1->setText(QStringLiteral("\" '"));  // nothing left once cleaned
    press("Command3");
    ASSERT_EQ(watcher.messages.size(), 3u);
    for (const auto& m : watcher.messages) {
        EXPECT_EQ(m.text, QStringLiteral("文章类型不能为空!"));
        EXPECT_EQ(m.icon, QMessageBox::Critical);
    }
    EXPECT_EQ(entries(), QStringList{QStringLiteral("mynews")});
    EXPECT_TRUE(form->isVisible());
}

TEST_F(ArticleTypeDialogTest, ConfirmTakesAnExistingTypeAsTyped)
{
    addTypes({QStringLiteral("mynews")});
    // Built here rather than with show(), because the result of exec() is needed. The handler
    // works in the dialog while exec() waits.
    Form_SelArticalType dialog(db, runtime);
    watcher.onDialog = [&](QDialog* shown) {
        ASSERT_EQ(shown, &dialog);
        auto* text = dialog.findChild<QLineEdit*>(QStringLiteral("Text1"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("Command1"));
        // Only a part of mynews, so it must not match. The dialog reports this and stays open for
        // a second try.
        text->setText(QStringLiteral("news"));
        ok->click();
        EXPECT_TRUE(dialog.isVisible());
        // The blanks are trimmed and the case is ignored when comparing, but the typed capitals
        // are what gets stored, not the table's spelling.
        text->setText(QStringLiteral(" MYNEWS "));
        ok->click();
    };
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("没有该文章类型!您可以在此创建.")});
    EXPECT_EQ(runtime.currentArticleType, QStringLiteral("MYNEWS"));
    EXPECT_EQ(settings::read(keys::articleType), QStringLiteral("MYNEWS"));
}

TEST_F(ArticleTypeDialogTest, RenameTakesTheAnswerTrimmedWithItsInnerBlanks)
{
    addTypes({QStringLiteral("mynews"), QStringLiteral("other")});
    show();
    press("Command4");
    EXPECT_TRUE(prompts.isEmpty()) << "nothing selected, nothing asked";

    select(QStringLiteral("mynews"));
    // Unlike creating, renaming keeps capitals and both inner blanks and trims only the ends.
    answerPrompt(QStringLiteral("  My  Own News "));
    press("Command4");
    EXPECT_EQ(prompts, QStringList{QStringLiteral("修改后的文章类型名称为:")});
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("My  Own News"), QStringLiteral("other")}));

    // The null answer cancels the prompt and the blank one accepts it. Neither may change the name
    // or raise a message.
    for (const QString& answer : {QString(), QStringLiteral("   ")}) {
        select(QStringLiteral("other"));
        answerPrompt(answer);
        press("Command4");
    }
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("My  Own News"), QStringLiteral("other")}));
    EXPECT_TRUE(watcher.messages.empty());
}

TEST_F(ArticleTypeDialogTest, DeleteAsksNothingAndReportsAVanishedType)
{
    addTypes({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    show();
    press("Command2");
    // Without a selection the button must do nothing, and above all not delete the first row.
    EXPECT_EQ(entries().size(), 3) << "nothing selected";

    select(QStringLiteral("a"));
    press("Command2");
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(watcher.messages.empty());

    // Another program removes the types while the dialog shows them.
    select(QStringLiteral("b"));
    // c goes as well, although it is not selected. The list can end up empty only if it is read
    // again, not if just the row of b is removed.
    test::execSql(QStringLiteral("DELETE FROM \"Quorvex_文章类型\" WHERE \"文章类型名称\" IN ('b', 'c')"));
    press("Command2");
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].text, QStringLiteral("b不存在!"));
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(entries().isEmpty()) << "the list is read again";
}

TEST_F(ArticleTypeDialogTest, RenameReportsAVanishedType)
{
    addTypes({QStringLiteral("c")});
    show();
    select(QStringLiteral("c"));
    test::execSql(QStringLiteral("DELETE FROM \"Quorvex_文章类型\""));
    answerPrompt(QStringLiteral("d"));
    press("Command4");
    // The message names the old type, the one that could not be found, and not the new name.
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("c不存在!")});
}

TEST_F(ArticleTypeDialogTest, ThereIsNoWayOutWithoutAValidType)
{
    show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the form, so the test does not depend on which window has the focus.
    QApplication::sendEvent(form.get(), &escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    // Rejected is also the value a dialog starts with, so the proof that it stayed open is the
    // visibility above.
    EXPECT_EQ(form->result(), QDialog::Rejected);

    text1->setText(QStringLiteral("新类型"));
    // Confirming does not create a type: the name is unknown, so the form stays. Only after
    // Command3 has added it does the same press succeed.
    press("Command1");
    EXPECT_TRUE(form->isVisible());
    press("Command3");
    press("Command1");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(ArticleTypeDialogTest, WithoutATypeTableTheDialogCanBeLeft)
{
    // Closed before the form is built, so no types can be read. Escape must then work, since no
    // valid type could ever be chosen.
    db.close();
    show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
}
