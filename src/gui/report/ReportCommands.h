#pragma once

#include "gui/common/CommandContext.h"

namespace quorvex {

// The main window's commands over the reports of its runs: "查看下载报告".
class ReportCommands {
public:
    explicit ReportCommands(const CommandContext& context) : context_(context) {}

    void viewReport();

private:
    const CommandContext& context_;
};

}  // namespace quorvex
