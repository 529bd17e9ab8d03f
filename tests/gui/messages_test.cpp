#include "DialogWatcher.h"
#include "gui/common/Messages.h"

#include <gtest/gtest.h>

using namespace quorvex;

// What a box says may come from outside (a link's name, a server's words, a file's name): it is
// shown as it is, whatever markup it looks like.
TEST(MessagesTest, ABoxShowsItsTextAsItIs)
{
    test::DialogWatcher watcher;
    const QString texts[] = {QStringLiteral("<b>坏</b>的链接"), QStringLiteral("<img src=\"/etc/x.png\">")};
    for (const QString& text : texts)
        messages::warning(nullptr, text);
    messages::refusedLinks(nullptr, {texts[0]});
    ASSERT_EQ(watcher.messages.size(), 3u);
    for (const auto& m : watcher.messages)
        EXPECT_FALSE(m.markup) << m.text.toStdString();
    EXPECT_EQ(watcher.messages[0].text, texts[0]);
}
