#pragma once

#include "core/base/Failure.h"

#include <optional>

namespace quorvex {

namespace browser {
class Engine;
}

// The browser engine, its module loaded on the first call; later calls give the same engine.
// nullptr, with the reason in failure, when the engine cannot start or the module cannot be loaded.
// Run as root, the engine starts with its sandbox off: the sandbox cannot start as root.
browser::Engine* browserEngine(std::optional<Failure>* failure = nullptr);

// True when the engine was started with its sandbox off because the program runs as root.
bool browserSandboxTurnedOff();

}  // namespace quorvex
