// src/runtime/services/download_scope.cpp
#include "runtime/services/download_scope.hpp"

namespace fs = std::filesystem;

namespace velto {
namespace {

// Turns a path text from the page into a normalised path, or a refusal that quotes the text as
// given. resolve_scoped_path expands the variable, normalises, then requires both containment in
// the download folder and a matching pattern, so patterns can narrow the scope but never widen it.
constexpr std::string_view kDownload = "$DOWNLOAD";

// "$DOWNLOAD" or "$DOWNLOAD/..." expanded; any other form must be absolute.
bool expand(const HostPaths& paths, std::string_view raw, fs::path& out) {
  if (raw.rfind(kDownload, 0) == 0) {
    const auto rest = raw.substr(kDownload.size());
    if (!rest.empty() && rest.front() != '/') return false;  // "$DOWNLOADS/x" is no variable of ours
    // relative_path drops the leading slash of "/a.pdf"; joined as an absolute path it would
    // replace download_dir.
    out = paths.download_dir / fs::path(std::string(rest)).relative_path();
    return true;
  }
  out = fs::path(std::string(raw));
  return out.is_absolute();
}

bool matches(const std::vector<std::string>& patterns, const fs::path& root, const fs::path& p) {
  for (const auto& pattern : patterns) {
    if (pattern == kDownload && p == root) return true;
    if (pattern == "$DOWNLOAD/**" && p != root && path_within(root, p)) return true;
  }
  return false;
}

}  // namespace

HostError path_refused(std::string_view raw) { return fail("Ruta no permitida: " + std::string(raw)); }

Result<fs::path> resolve_scoped_path(const HostPaths& paths, const std::vector<std::string>& patterns,
                                     std::string_view raw) {
  fs::path expanded;
  // A NUL would end the name early in a system call, making it differ from the one checked here.
  if (raw.empty() || raw.find('\0') != std::string_view::npos || !expand(paths, raw, expanded))
    return path_refused(raw);
  const fs::path root = normalize_path(paths.download_dir);
  const fs::path p = normalize_path(expanded);
  // path_within also follows links of the nearest existing ancestor.
  if (!path_within(root, p) || !matches(patterns, root, p)) return path_refused(raw);
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(p, ec)) && !fs::exists(fs::status(p, ec))) return path_refused(raw);
  return p;
}

}  // namespace velto
