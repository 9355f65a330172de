// src/runtime/paths_linux.cpp: XDG configuration and download folders.
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/paths.hpp"

namespace fs = std::filesystem;

namespace velto {
namespace {

// Works out the host's two folders from the environment and the desktop's user-dirs.dirs file, and
// supplies the path comparison that scope checks build on. resolve_host_paths only computes names,
// so either folder may not exist yet. path_within asks twice, first on the normalised text and
// then with links resolved, and both answers must be yes.
fs::path home_dir() {
  const char* home = std::getenv("HOME");
  return home && *home ? fs::path(home) : fs::path("/");
}

fs::path config_home() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && *x && fs::path(x).is_absolute()) return fs::path(x);
  return home_dir() / ".config";
}

// XDG_DOWNLOAD_DIR="$HOME/Descargas" in user-dirs.dirs, as xdg-user-dirs writes it.
fs::path download_home() {
  std::ifstream in(config_home() / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOWNLOAD_DIR=\"";
  while (std::getline(in, line)) {
    // The size test rejects a line that is only the key, whose opening quote would otherwise pass
    // for the closing one.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // "$HOME/Descargas" is cut at 6, past the slash, because joining "/Descargas" would discard
    // home_dir(); a bare "$HOME" is cut at 5 and leaves nothing.
    if (value.rfind("$HOME", 0) == 0) return normalize_path(home_dir() / value.substr(value.size() > 5 ? 6 : 5));
    if (fs::path(value).is_absolute()) return normalize_path(value);
  }
  return home_dir() / "Downloads";
}

}  // namespace

HostPaths resolve_host_paths(std::string_view identifier) {
  return HostPaths{config_home() / std::string(identifier), download_home()};
}

fs::path normalize_path(const fs::path& p) {
  fs::path abs = p.is_absolute() ? p : fs::current_path() / p;
  fs::path out = abs.lexically_normal();
  // "/a/b/" normalises to "/a/b/" with an empty last element: drop it.
  if (!out.has_filename() && out != out.root_path()) out = out.parent_path();
  return out;
}

bool path_within(const fs::path& root, const fs::path& p) {
  const fs::path r = normalize_path(root);
  const fs::path n = normalize_path(p);
  auto lexically_under = [](const fs::path& base, const fs::path& x) {
    auto bi = base.begin(), xi = x.begin();
    // Compares whole elements, so "/a/bc" is not under "/a/b" although the text begins the same.
    for (; bi != base.end(); ++bi, ++xi)
      if (xi == x.end() || *bi != *xi) return false;
    return true;
  };
  if (!lexically_under(r, n)) return false;
  // Follow links: the nearest existing ancestor must still resolve under the root.
  std::error_code ec;
  const fs::path real_root = fs::exists(r, ec) ? fs::canonical(r, ec) : r;
  fs::path probe = n;
  // symlink_status looks at the link itself, so the climb stops at a link even when its target is
  // missing.
  while (!fs::exists(fs::symlink_status(probe, ec)) && probe.has_parent_path() && probe != probe.root_path())
    probe = probe.parent_path();
  const fs::path real_probe = fs::weakly_canonical(probe, ec);
  if (ec) return false;
  return lexically_under(real_root, real_probe) || (!fs::exists(r, ec) && lexically_under(r, real_probe));
}

}  // namespace velto
