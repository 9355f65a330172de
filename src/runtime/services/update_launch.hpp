// src/runtime/services/update_launch.hpp: which build a start or a restart runs:
// the installed update named by updates/launch.json when it is newer than the
// running build, else the running one. The marker is read in update_launch.cpp
// (pure); the folder checks and the exec are Linux's (update_launch_linux.cpp).
// On Windows the installer already replaced the program: there is no launch step.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

// The host executable's name at the root of an installed build.
inline constexpr std::string_view kUpdateExecutable = "velto";

// Set on the build started from updates/, holding its version: a build that
// finds the marker naming the version it was itself started as runs, even when
// it misreports its own version (so a bad package cannot exec itself forever).
inline constexpr const char* kLaunchedBuildVariable = "VELTO_LAUNCHED_BUILD";

struct InstalledBuild {
  std::string version;
  std::filesystem::path executable;  // <updates_dir>/<version>/velto
};

// Pure. The version the marker `text` names when the running build should hand
// over to it: the marker is {"version", "dir"} with a semantic version strictly
// newer than `running`, "dir" exactly that version (or <updates_dir>/<version>
// spelled out), and not `launched_as`. Otherwise the error's diagnostic is the
// one line to log.
Result<std::string> marked_newer_version(std::string_view text, const std::filesystem::path& updates_dir,
                                         std::string_view running, std::string_view launched_as);

// Reads updates_dir/launch.json and checks the build's folder: updates_dir and
// <version> are real folders (no links) of this user that nobody else may write,
// holding a regular executable `velto` of the same kind. nullopt when no update
// was ever installed; an error (to log, never to stop the start) otherwise.
Result<std::optional<InstalledBuild>> choose_installed_build(const std::filesystem::path& updates_dir,
                                                             std::string_view running, std::string_view launched_as);

// The start's launch step: execs the installed build with this process's
// arguments when there is one to take, after logging which. Returns when the
// running build goes on (one log line says why, unless nothing was installed).
void start_installed_build(const std::filesystem::path& updates_dir, std::string_view running);

// This process's `launched_as`: the value of kLaunchedBuildVariable, or empty.
std::string launched_build_version();

}  // namespace velto
