#pragma once

namespace quorvex {

// Raises the soft limit of open files to the hard one, as far as the system lets a process go: a
// run with many items and segments at once needs more descriptors than a session's usual 1024.
// Called first thing by both programs.
void raiseOpenFileLimit();

}  // namespace quorvex
