// src/lib/run_window.cpp: run(), the window's start: the installed update when
// there is a newer one, else the application in its fixed order, then the
// window's event loop. Kept apart from run.cpp so that the test host and the
// tests link configure_host without the web view (and never take updates).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/run.hpp"
#include "runtime/services/update_launch.hpp"
#include "runtime/window.hpp"

namespace velto {
namespace {

// Adds one parameter to the page's start address.
void add_start_parameter(AppContext& context, std::string_view name, std::string_view value) {
  std::string& url = context.window.url;
  url += url.find('?') == std::string::npos ? '?' : '&';
  url.append(name).append("=").append(value);
}

// Under automation (test builds only) a test names its own back-end simulator
// in VELTO_BACKEND_URL and its own card-agent simulator in VELTO_CARD_AGENT_URL;
// the page learns them from its start address, as on the test host. A test
// binary never hands over to an installed update.
bool prepare_automation(AppContext& context) {
  context.updater.launch_installed = false;
  const char* backend = std::getenv("VELTO_BACKEND_URL");
  if (backend && *backend) {
    if (!use_loopback_backend(context, backend)) {
      std::fprintf(stderr, "error: VELTO_BACKEND_URL must be an http://127.0.0.1:PORT or http://localhost:PORT URL\n");
      return false;
    }
    add_start_parameter(context, "backend", context.backend_origin);
  }
  const char* agent = std::getenv("VELTO_CARD_AGENT_URL");
  if (agent && *agent) {
    if (!use_loopback_card_agent(context, agent)) {
      std::fprintf(stderr, "error: VELTO_CARD_AGENT_URL must be an http://127.0.0.1:PORT or http://localhost:PORT origin\n");
      return false;
    }
    add_start_parameter(context, "agente", origin_of(agent));
  }
  return true;
}

}  // namespace

int run(std::span<char*> args) {
  bool automation = false;
  for (const char* arg : args.subspan(args.empty() ? 0 : 1))
    if (arg && std::string_view(arg) == "--automation") automation = true;
  // A release build opens the till as always and allows no session: the WebDriver
  // server that started it is refused ("session not created") and ends it.
  if (automation && !window_accepts_automation()) {
    std::fprintf(stderr, "warning: --automation ignored: this build does not accept automation\n");
    automation = false;
  }

  AppContext context = build_context_on_thread(embedded_asset_table());
  if (automation && !prepare_automation(context)) return 2;
  // Before anything opens a port or pos.db: an exec here hands over a clean process.
  if (context.updater.launch_installed)
    start_installed_build(resolve_host_paths(context.identity.identifier).config_dir / kUpdatesFolderName,
                          context.identity.version);

  ApplicationBuilder builder;
  configure_host(builder);
  auto app = builder.build(std::move(context));
  return run_window(*app, automation);
}

}  // namespace velto
