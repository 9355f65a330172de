// src/runtime/services/process_exec.hpp: replacing this process with a program
// (a restart, or the start of an installed update) without handing it our open
// descriptors. Linux in process_exec_linux.cpp; Windows starts a new process
// instead and has no equivalent of these calls.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/result.hpp"

namespace velto {

// The arguments this process was started with (argv[0] included).
std::vector<std::string> own_arguments();

// Marks every descriptor from `first` up close-on-exec: sockets still listening
// and pos.db must close when the process image is replaced, or the old port keeps
// accepting and the database is open twice. Tries close_range(2) and falls back
// to walking /proc/self/fd.
Result<void> mark_descriptors_close_on_exec(int first = 3);

// The walk over /proc/self/fd alone (the fallback of the call above; kernels
// before 5.11 have no CLOSE_RANGE_CLOEXEC).
Result<void> mark_listed_descriptors_close_on_exec(int first = 3);

// Marks the descriptors, then replaces this process with `program`, passing
// `arguments` and this environment with `extra_env` set (name, value) on top.
// Returns only when that failed; the error says why (errno in the diagnostic).
HostError exec_replacing_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 const std::vector<std::pair<std::string, std::string>>& extra_env = {});

}  // namespace velto
