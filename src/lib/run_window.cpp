// src/lib/run_window.cpp: run(), the window's start: the installed update when
// there is a newer one, else the application in its fixed order, then the
// window's event loop. Kept apart from run.cpp so that the test host and the
// tests link configure_host without the web view (and never take updates).
#include "lib/run.hpp"
#include "runtime/services/update_launch.hpp"
#include "runtime/window.hpp"

namespace velto {

int run() {
  AppContext context = build_context_on_thread(embedded_asset_table());
  // Before anything opens a port or pos.db: an exec here hands over a clean process.
  if (context.updater.launch_installed)
    start_installed_build(resolve_host_paths(context.identity.identifier).config_dir / kUpdatesFolderName,
                          context.identity.version);

  ApplicationBuilder builder;
  configure_host(builder);
  auto app = builder.build(std::move(context));
  return run_window(*app);
}

}  // namespace velto
