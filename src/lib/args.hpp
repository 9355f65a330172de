// src/lib/args.hpp: own commands decode their arguments like the host services do.
#pragma once

#include "runtime/call_args.hpp"

namespace velto {
using Args = CallArgs;
}  // namespace velto
