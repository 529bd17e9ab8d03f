#pragma once

#include "core/base/Failure.h"

#include <optional>

namespace quorvex {

namespace browser {
class Engine;
}

// The browser engine, its module loaded on the first call; later calls give the same engine.
// nullptr, with the reason in failure, when the module cannot be loaded.
browser::Engine* browserEngine(std::optional<Failure>* failure = nullptr);

}  // namespace quorvex
