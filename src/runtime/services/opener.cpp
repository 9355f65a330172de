// src/runtime/services/opener.cpp: the opener service: links of the allowed
// schemes and files under the Downloads folder, handed to the desktop's default
// program (launcher.hpp). Nothing here starts a shell.
#include <algorithm>
#include <optional>

#include "context/app_context.hpp"
#include "runtime/paths.hpp"
#include "runtime/service_table.hpp"
#include "runtime/services.hpp"
#include "runtime/services/download_scope.hpp"
#include "runtime/services/launcher.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace velto {
namespace {

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":". Lower-cased.
// No leading blank is skipped: " javascript:" has no scheme and is refused.
std::optional<std::string> url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!alpha && !(i > 0 && other)) return std::nullopt;
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return scheme;
}

bool has_control_chars(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

class OpenerService final : public HostService {
 public:
  explicit OpenerService(ServiceEnv& env) : env_(env) {}

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    static const CommandTable<OpenerService> table{
        "opener",
        RunsOn::worker,
        {{"open_url", &OpenerService::open_url},
         {"open_path", &OpenerService::open_path},
         {"reveal_item_in_dir", &OpenerService::reveal_item_in_dir}},
    };
    co_return co_await call_command(*this, table, env_.executor, command, args);
  }

 private:
  Result<json> open_url(const CallArgs& a) {
    auto url = a.text("url");
    if (!url) return std::move(url).error();
    const auto scheme = url_scheme(*url);
    const auto& allowed = env_.context.permissions.opener_url_schemes;
    if (!scheme || has_control_chars(*url) || std::find(allowed.begin(), allowed.end(), *scheme) == allowed.end())
      return fail("Enlace no permitido: " + *url);
    return launch(*url);
  }

  Result<json> open_path(const CallArgs& a) {
    auto p = existing_path(a);
    if (!p) return std::move(p).error();
    return launch(p->string());
  }

  // Revealing shows the folder that holds the item; the Downloads folder itself
  // is shown as it is, its parent being outside the scope.
  Result<json> reveal_item_in_dir(const CallArgs& a) {
    auto p = existing_path(a);
    if (!p) return std::move(p).error();
    const fs::path folder = p->parent_path();
    const bool folder_in_scope = resolve_scoped_path(env_.paths, env_.context.permissions.opener_path_scope,
                                                     folder.string()).ok();
    return launch(folder_in_scope ? folder.string() : p->string());
  }

  // `path`, in the scope and on disk.
  Result<fs::path> existing_path(const CallArgs& a) {
    auto raw = a.text("path");
    if (!raw) return std::move(raw).error();
    auto p = resolve_scoped_path(env_.paths, env_.context.permissions.opener_path_scope, *raw);
    if (!p) return p;
    std::error_code ec;
    if (!fs::exists(*p, ec)) return fail("No existe el archivo: " + *raw);
    return p;
  }

  static Result<json> launch(const std::string& target) {
    if (auto r = open_with_default_handler(target); !r) return std::move(r).error();
    return json(nullptr);
  }

  ServiceEnv& env_;
};

}  // namespace

std::unique_ptr<HostService> make_opener_service(ServiceEnv& env) { return std::make_unique<OpenerService>(env); }

}  // namespace velto
