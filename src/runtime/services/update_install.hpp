// src/runtime/services/update_install.hpp: putting a verified update package in
// place for the next start. One function per platform: Linux unpacks beside the
// running build (update_install_linux.cpp); Windows runs the installer in the
// configured mode in a file of its own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

// The marker in `updates_dir` naming the build the launcher starts next:
// {"version": "1.0.9", "dir": "1.0.9"} ("dir" relative to `updates_dir`).
inline constexpr std::string_view kUpdateMarker = "launch.json";

// Installs the package open at `package_fd` (already verified; read from
// offset 0) as `version`. Blocking. `version` is a checked semantic version,
// safe as a folder name. Answers the installed build's folder.
Result<std::filesystem::path> install_update_package(const std::filesystem::path& updates_dir, int package_fd,
                                                     const std::string& version, std::string_view install_mode);

}  // namespace velto
