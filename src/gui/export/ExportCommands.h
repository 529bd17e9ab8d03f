#pragma once

namespace quorvex {

struct CommandContext;

// The main window's export command: "输出清单到文件" under "所有打勾项".
class ExportCommands {
public:
    explicit ExportCommands(const CommandContext& context) : context_(context) {}

    // Opens the format dialog over the checked items; with none checked, warns instead.
    void exportList();

private:
    const CommandContext& context_;
};

}  // namespace quorvex
