#pragma once

namespace quorvex {

// The long work of the window: a download run and a link analysis. Sorting, exiting and closing
// are refused while either is going; each one watches its own flag as its stop request.
struct Activity {
    bool isDownloading = false;
    bool stopAnalysis = true;  // true when no analysis runs
    bool busy() const { return isDownloading || !stopAnalysis; }
};

}  // namespace quorvex
