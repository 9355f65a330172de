// src/runtime/services/opener.cpp: the opener service: links of the allowed
// schemes and files under the Downloads folder, handed to the desktop's default
// program (launcher.hpp). Nothing here starts a shell.
#include <algorithm>
#include <optional>

#include "context/app_context.hpp"
#include "runtime/executor.hpp"
#include "runtime/paths.hpp"
#include "runtime/services.hpp"
#include "runtime/services/download_scope.hpp"
#include "runtime/services/launcher.hpp"
#include "runtime/call_args.hpp"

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
    const CallArgs a(args, "opener", command);
    if (command == "open_url") {
      auto url = a.text("url");
      if (!url) co_return std::move(url).error();
      const auto scheme = url_scheme(*url);
      const auto& allowed = env_.context.permissions.opener_url_schemes;
      if (!scheme || has_control_chars(*url) || std::find(allowed.begin(), allowed.end(), *scheme) == allowed.end())
        co_return fail("Enlace no permitido: " + *url);
      co_return co_await launch(*url);
    }
    if (command == "open_path" || command == "reveal_item_in_dir") {
      auto raw = a.text("path");
      if (!raw) co_return std::move(raw).error();
      const bool reveal = command == "reveal_item_in_dir";
      const auto& scope = env_.context.permissions.opener_path_scope;
      auto check = [&]() -> Result<fs::path> {
        auto p = resolve_scoped_path(env_.paths, scope, *raw);
        if (!p) return p;
        std::error_code ec;
        if (!fs::exists(*p, ec)) return fail("No existe el archivo: " + *raw);
        // Revealing shows the folder that holds the item; the Downloads folder
        // itself is shown as it is, its parent being outside the scope.
        const fs::path folder = p->parent_path();
        if (reveal && resolve_scoped_path(env_.paths, scope, folder.string())) return folder;
        return p;
      };
      auto target = co_await env_.executor.on_worker(check);
      if (!target) co_return std::move(target).error();
      co_return co_await launch(target->string());
    }
    co_return unknown_service_command("opener", command);
  }

 private:
  asio::awaitable<Result<json>> launch(std::string target) {
    auto start = [t = std::move(target)]() -> Result<json> {
      if (auto r = open_with_default_handler(t); !r) return std::move(r).error();
      return json(nullptr);
    };
    co_return co_await env_.executor.on_worker(start);
  }

  ServiceEnv& env_;
};

}  // namespace

std::unique_ptr<HostService> make_opener_service(ServiceEnv& env) { return std::make_unique<OpenerService>(env); }

}  // namespace velto
