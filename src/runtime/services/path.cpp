// src/runtime/services/path.cpp: the path service: the host's folders by name,
// and path text work with POSIX rules as the page's path helpers expect them
// (join, normalize, dirname, basename, extname, is_absolute, resolve). Pure text
// work: nothing here touches the file system.
#include <cstdlib>
#include <vector>

#include "runtime/paths.hpp"
#include "runtime/services.hpp"
#include "runtime/call_args.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace velto {
namespace {

// The segments of `path` with "." and ".." worked out; a ".." above the start
// stays only when the path is relative (`keep_above`).
std::string normalize_segments(std::string_view path, bool keep_above) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto seg = path.substr(start, end - start);
    start = end + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!out.empty() && out.back() != "..") out.pop_back();
      else if (keep_above) out.push_back(seg);
      continue;
    }
    out.push_back(seg);
  }
  std::string s;
  for (const auto seg : out) {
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
  if (!s.empty() && path.back() == '/') s += '/';
  return abs ? "/" + s : s;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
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
    resolved = *it + "/" + resolved;
    abs = is_absolute(*it);
  }
  if (!abs) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    resolved = (ec ? std::string("/") : cwd.string()) + "/" + resolved;
  }
  return "/" + normalize_segments(resolved, false);
}

std::string_view strip_trailing_slashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

std::string dirname(std::string_view path) {
  const auto p = strip_trailing_slashes(path);
  const auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  const auto head = strip_trailing_slashes(p.substr(0, slash));
  return head.empty() || head == "/" ? "/" : std::string(head);
}

std::string basename(std::string_view path, std::string_view ext) {
  auto p = strip_trailing_slashes(path);
  if (p == "/") return "";
  std::string base(p.substr(p.rfind('/') == std::string_view::npos ? 0 : p.rfind('/') + 1));
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.resize(base.size() - ext.size());
  return base;
}

// ".pdf" from "cotizacion.pdf"; "" for ".bashrc", "..", or no dot.
std::string extname(std::string_view path) {
  const std::string base = basename(path, {});
  const auto dot = base.rfind('.');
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
    const CallArgs a(args, "path", command);
    if (command == "resolve_directory") co_return resolve_directory(a);
    if (command == "join" || command == "resolve") {
      auto parts = a.text_list("paths");
      if (!parts) co_return std::move(parts).error();
      co_return json(command == "join" ? join(*parts) : resolve(*parts));
    }
    if (command == "normalize" || command == "dirname" || command == "basename" || command == "extname" ||
        command == "is_absolute") {
      auto path = a.text("path");
      if (!path) co_return std::move(path).error();
      if (command == "normalize") co_return json(normalize(*path));
      if (command == "dirname") co_return json(dirname(*path));
      if (command == "extname") co_return json(extname(*path));
      if (command == "is_absolute") co_return json(is_absolute(*path));
      auto ext = a.optional_text("ext");
      if (!ext) co_return std::move(ext).error();
      co_return json(basename(*path, ext->value_or("")));
    }
    co_return unknown_service_command("path", command);
  }

 private:
  Result<json> resolve_directory(const CallArgs& a) {
    auto dir = a.text("directory");
    if (!dir) return std::move(dir).error();
    fs::path base;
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
    return json(sub->has_value() && !(*sub)->empty() ? join({b, **sub}) : normalize(b));
  }

  ServiceEnv& env_;
};

}  // namespace

std::unique_ptr<HostService> make_path_service(ServiceEnv& env) { return std::make_unique<PathService>(env); }

}  // namespace velto
