// src/runtime/services/path.cpp: the path service: the host's folders by name,
// and path text work with POSIX rules as the page's path helpers expect them
// (join, normalize, dirname, basename, extname, is_absolute, resolve). Pure text
// work: nothing here touches the file system.
#include <cstdlib>
#include <vector>

#include "runtime/paths.hpp"
#include "runtime/service_table.hpp"
#include "runtime/services.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace velto {
namespace {

// The segments of `path` with "." and ".." worked out; a ".." above the start
// stays only when the path is relative (`keep_above`).
std::string normalize_segments(std::string_view path, bool keep_above) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The bound is inclusive because start moves to end + 1: for "a/b" it takes 0, 2, then 4, past
  // the size of 3. A trailing "/" gives one last empty segment, skipped below.
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto seg = path.substr(start, end - start);
    start = end + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // A ".." removes only a real name before it. In a relative "../../a" the first ".." is
      // itself in out, so the second is kept as well; in "/../a" nothing is left to remove and the
      // ".." is dropped.
      if (!out.empty() && out.back() != "..") out.pop_back();
      else if (keep_above) out.push_back(seg);
      continue;
    }
    out.push_back(seg);
  }
  std::string s;
  for (const auto seg : out) {
    // Slashes go only between segments, so the result never starts or ends with one; callers add
    // the leading "/" of an absolute path themselves.
    if (!s.empty()) s += '/';
    s += seg;
  }
  return s;
}

bool is_absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

// "a//b/./c/.." -> "a/b"; a trailing "/" is kept; "" -> ".".
std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool abs = is_absolute(path);
  std::string s = normalize_segments(path, !abs);
  if (s.empty() && !abs) s = ".";
  // Segments that cancel out leave s empty for an absolute path, and the check keeps "/" and
  // "/../" from becoming "//". A relative "a/../" has already become "." and ends as "./".
  if (!s.empty() && path.back() == '/') s += '/';
  return abs ? "/" + s : s;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    // Skipping empty parts keeps {"", "a"} relative: it gives "a", not "/a". A later absolute part
    // does not start over, unlike in resolve: {"a", "/b"} gives "a/b". With nothing to join the
    // answer is ".".
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return normalize(joined);
}

// Right to left until a part is absolute; the working folder completes the rest.
std::string resolve(const std::vector<std::string>& parts) {
  std::string resolved;
  bool abs = false;
  for (auto it = parts.rbegin(); it != parts.rend() && !abs; ++it) {
    if (it->empty()) continue;
    // Parts are put in front as the walk goes left: {"/a", "b", "../c"} grows from "../c/" to
    // "b/../c/" to "/a/b/../c/", which normalizes to "/a/c". Parts left of the first absolute one
    // found are ignored.
    resolved = *it + "/" + resolved;
    abs = is_absolute(*it);
  }
  // Reached with relative parts only, or with none, when the answer is the working folder itself.
  // If that folder cannot be read, the root stands in, so the result is still absolute.
  if (!abs) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    resolved = (ec ? std::string("/") : cwd.string()) + "/" + resolved;
  }
  return "/" + normalize_segments(resolved, false);
}

// A lone "/" survives, so "///" becomes "/" and the root stays distinct from an empty path.
std::string_view strip_trailing_slashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

std::string dirname(std::string_view path) {
  const auto p = strip_trailing_slashes(path);
  const auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Stripped again because separators may be doubled: "/a//b" is cut to "/a/" and then to "/a".
  // For "/a" the head is empty, which means the root. The text is not normalized otherwise:
  // "a/./b" gives "a/.".
  const auto head = strip_trailing_slashes(p.substr(0, slash));
  return head.empty() || head == "/" ? "/" : std::string(head);
}

std::string basename(std::string_view path, std::string_view ext) {
  auto p = strip_trailing_slashes(path);
  if (p == "/") return "";
  std::string base(p.substr(p.rfind('/') == std::string_view::npos ? 0 : p.rfind('/') + 1));
  // The ending goes only when something remains before it: ".pdf" with ext ".pdf" stays whole. No
  // dot is implied, so "cotizacion.pdf" with "pdf" gives "cotizacion.".
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.resize(base.size() - ext.size());
  return base;
}

// ".pdf" from "cotizacion.pdf"; "" for ".bashrc", "..", or no dot.
std::string extname(std::string_view path) {
  const std::string base = basename(path, {});
  const auto dot = base.rfind('.');
  // ".." needs its own test, since its last dot is at 1, not 0. "a.tar.gz" gives ".gz" and "a."
  // gives ".".
  if (dot == std::string::npos || dot == 0 || base == "..") return "";
  return base.substr(dot);
}

std::string home_dir() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

class PathService final : public HostService {
 public:
  explicit PathService(ServiceEnv& env) : env_(env) {}

  bool answers_at_once() const override { return true; }

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    static const CommandTable<PathService> table{
        "path",
        RunsOn::task,
        {{"resolve_directory", &PathService::resolve_directory},
         {"join", &PathService::join_paths},
         {"resolve", &PathService::resolve_paths},
         {"normalize", &PathService::normalize_path_text},
         {"dirname", &PathService::dirname_of},
         {"basename", &PathService::basename_of},
         {"extname", &PathService::extname_of},
         {"is_absolute", &PathService::is_absolute_path}},
    };
    co_return co_await call_command(*this, table, env_.executor, command, args);
  }

 private:
  // `paths` (a list of texts) or `path` (a text), answered through `rule`.
  template <class Rule>
  static Result<json> on_list(const CallArgs& a, Rule rule) {
    auto parts = a.text_list("paths");
    if (!parts) return std::move(parts).error();
    return json(rule(*parts));
  }
  template <class Rule>
  static Result<json> on_path(const CallArgs& a, Rule rule) {
    auto path = a.text("path");
    if (!path) return std::move(path).error();
    return json(rule(*path));
  }

  // The handlers bear other names than the free functions they use: a member called join would
  // hide the free one inside the class.
  Result<json> join_paths(const CallArgs& a) { return on_list(a, join); }
  Result<json> resolve_paths(const CallArgs& a) { return on_list(a, resolve); }
  Result<json> normalize_path_text(const CallArgs& a) { return on_path(a, normalize); }
  Result<json> dirname_of(const CallArgs& a) { return on_path(a, dirname); }
  Result<json> extname_of(const CallArgs& a) { return on_path(a, extname); }
  Result<json> is_absolute_path(const CallArgs& a) { return on_path(a, is_absolute); }
  Result<json> basename_of(const CallArgs& a) {
    auto path = a.text("path");
    if (!path) return std::move(path).error();
    auto ext = a.optional_text("ext");
    if (!ext) return std::move(ext).error();
    // An absent ext becomes "", which basename takes as nothing to remove.
    return json(basename(*path, ext->value_or("")));
  }

  Result<json> resolve_directory(const CallArgs& a) {
    auto dir = a.text("directory");
    if (!dir) return std::move(dir).error();
    fs::path base;
    // Names are matched exactly, case included; an unlisted one is refused rather than mapped to a
    // default folder.
    if (*dir == "Download") base = env_.paths.download_dir;
    else if (*dir == "AppConfig") base = env_.paths.config_dir;
    else if (*dir == "Home") base = home_dir();
    else if (*dir == "Temp") {
      std::error_code ec;
      base = fs::temp_directory_path(ec);
      if (ec) base = "/tmp";
    }
    else return a.invalid("directory", "carpeta desconocida (" + *dir + ").");
    auto sub = a.optional_text("path");
    if (!sub) return std::move(sub).error();
    const std::string b = base.string();
    // The sub-path is added as text, so a leading "/" does not replace the folder as it would with
    // fs::path's operator/: "/tmp" and "/x.pdf" give "/tmp/x.pdf". An empty sub-path counts as
    // absent.
    return json(sub->has_value() && !(*sub)->empty() ? join({b, **sub}) : normalize(b));
  }

  ServiceEnv& env_;
};

}  // namespace

std::unique_ptr<HostService> make_path_service(ServiceEnv& env) { return std::make_unique<PathService>(env); }

}  // namespace velto
