// src/context/app_context.cpp: every value of the application context that this
// program sets. Built once, on the context thread (see lib/run.cpp).
#include "context/app_context.hpp"

#include <charconv>

#include "build_settings.hpp"

namespace velto {

std::string origin_of(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return {};
  const auto scheme = url.substr(0, sep);
  if (scheme != "http" && scheme != "https") return {};
  const auto rest = url.substr(sep + 3);
  const auto end = rest.find_first_of("/?#");
  const auto authority = rest.substr(0, end);
  if (authority.empty() || authority.find_first_of("@ \t'\";") != std::string_view::npos) return {};
  return std::string(scheme) + "://" + std::string(authority);
}

// The page holds a bridge to devices, files and processes: no injected script
// may run in it, and it talks only to its own origin, the back end and the
// card agent. Styles inline because the component library injects them.
std::string content_security_policy_for(std::string_view backend_origin, int agent_port) {
  const std::string agent = std::to_string(agent_port);
  return "default-src 'self'; script-src 'self'; object-src 'none'; base-uri 'none'; "
         "frame-ancestors 'none'; form-action 'none'; "
         "connect-src 'self' " + std::string(backend_origin) + " http://127.0.0.1:" + agent + " http://localhost:" + agent + "; "
         "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
         "worker-src 'self' blob:";
}

Result<AppContext> build_app_context(const AssetTable& assets) {
  AppContext ctx;
  ctx.identity = {"Diruz Quorvane POS", build::kVersion, "com.quorvane.pos"};
  ctx.window = WindowConfig{.label = "main",
                            .url = "/",
                            .title = "Farmacia La Quorvane — POS",
                            .width = 1440,
                            .height = 900,
                            .min_width = 1280,
                            .min_height = 800,
                            .centered = true,
                            .fullscreen = true,
                            .maximized = true};
  ctx.updater = UpdaterConfig{{build::kUpdateEndpoint}, build::kUpdatePubkey, "passive"};

  const std::string_view port_text = build::kCardAgentPort;
  int agent_port = 0;
  const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), agent_port);
  if (ec != std::errc{} || end != port_text.data() + port_text.size() || agent_port <= 0 || agent_port > 65535)
    return fail("Configuración de la compilación inválida.", "cardAgentPort is not a port: " + std::string(port_text));
  ctx.permissions = page_permission_set(agent_port);

  ctx.backend_origin = origin_of(build::kBackendUrl);
  if (ctx.backend_origin.empty())
    return fail("Configuración de la compilación inválida.", "backendUrl is not an http(s) URL: " + std::string(build::kBackendUrl));

  if (assets.find("/index.html") == nullptr)
    return fail("La página no está empaquetada.", "the asset table has no /index.html");
  ctx.assets = &assets;

  ctx.card_agent_port = agent_port;
  ctx.content_security_policy = content_security_policy_for(ctx.backend_origin, agent_port);
#ifdef VELTO_DEVTOOLS
  ctx.devtools = true;
#endif
  return ctx;
}

}  // namespace velto
