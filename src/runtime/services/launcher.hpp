// src/runtime/services/launcher.hpp: handing a URL or a file to the desktop's
// default program. Linux (xdg-open) lives in launcher_linux.cpp; the Windows
// version (ShellExecuteExW) slots in beside it with the same function.
#pragma once

#include <string>

#include "runtime/result.hpp"

namespace velto {

// Starts the default handler for `target` (an already checked URL or absolute
// path) detached from the host, and returns once it is started, not finished.
// The target is one argument of an argument vector: no shell ever sees it.
Result<void> open_with_default_handler(const std::string& target);

}  // namespace velto
