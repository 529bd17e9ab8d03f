#pragma once

#include "core/list/Cleaning.h"
#include "gui/common/CommandContext.h"

class QWidget;

namespace quorvex {

// The main window's commands that edit the list: "特定打勾", the entries of "清除", "定制网址",
// "网址", "修整链接名称", "修改文件类型" and "名称查找...".
class ListToolsCommands {
public:
    // listView is the list control: a successful find gives it the keyboard focus.
    ListToolsCommands(const CommandContext& context, QWidget* listView) : context_(context), listView_(listView) {}

    void checkSpecially();  // MakeCheck
    void batchOne();        // MakeLinks
    void batchTwo();        // MakeLinks2
    void findByName();      // Find
    // "选中项", "未选中项", "打勾项", "未打勾项": at once, without asking.
    void removeItems(ItemProperty property);
    void removeDuplicates();
    void removeByNameLength();  // DelShuzi
    void removeAll();
    void copyUrl();
    void pasteUrl();
    void openUrl();
    void repairUrl();  // AddressRep
    void updateUrls();  // UpdateAddresses
    void trimNames();  // RepareLinkName
    void changeFileType();

private:
    // Makes the dialog over the window and opens it as every list dialog is opened.
    template <typename Dialog, typename... Args> int open(AfterDialog after, Args&&... args);

    const CommandContext& context_;
    QWidget* listView_;
};

}  // namespace quorvex
