// src/lib/run_window.cpp: run(), the window's start: the application in its
// fixed order, then the window's event loop. Kept apart from run.cpp so that the
// test host and the tests link configure_host without the web view.
#include "lib/run.hpp"
#include "runtime/window.hpp"

namespace velto {

int run() {
  ApplicationBuilder builder;
  configure_host(builder);
  auto app = builder.build(build_context_on_thread(embedded_asset_table()));
  return run_window(*app);
}

}  // namespace velto
