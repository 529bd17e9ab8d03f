#pragma once

namespace quorvex {

// Makes the program's resources (":/quorvex/...") reachable: they live in a static library, and
// nothing would pull them in otherwise. Every window that uses one calls it; more calls cost nothing.
void loadResources();

}  // namespace quorvex
