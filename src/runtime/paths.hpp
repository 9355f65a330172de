// src/runtime/paths.hpp: the folders the host works in. Linux follows XDG here;
// the Windows version resolves the roaming application-data and Downloads
// folders in a file of its own beside paths_linux.cpp.
#pragma once

#include <filesystem>
#include <string_view>

namespace velto {

// What the host itself keeps in config_dir beside the page's store files; the
// store refuses these names (and SQLite's companions of the database, named
// after it with "-wal", "-shm", "-journal").
inline constexpr std::string_view kPosDbFileName = "pos.db";
inline constexpr std::string_view kUpdatesFolderName = "updates";  // installed builds, the launch marker

struct HostPaths {
  std::filesystem::path config_dir;    // $XDG_CONFIG_HOME/<identifier>: pos.db and the store files
  std::filesystem::path download_dir;  // the user's Downloads folder
};

// Resolves (does not create) the folders for the application `identifier`.
HostPaths resolve_host_paths(std::string_view identifier);

// Lexically normalised absolute form of `p` ("a/./b/../c" -> "a/c"); no file system access.
std::filesystem::path normalize_path(const std::filesystem::path& p);

// True when `p` (already normalised) is `root` or lies below it. When the nearest
// existing ancestor of `p` resolves through a symbolic link outside `root`, false.
bool path_within(const std::filesystem::path& root, const std::filesystem::path& p);

}  // namespace velto
