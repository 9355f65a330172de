// src/lib/run.hpp: the host's start routine and the pieces the test host shares.
#pragma once

#include "context/app_context.hpp"
#include "runtime/application.hpp"

namespace velto {

// Registers the host services in their fixed order and installs the own-command dispatcher.
void configure_host(ApplicationBuilder& builder);

// Builds the application context on a thread of its own with an 8 MiB stack and
// waits for it. Thread creation failing is fatal ("unable to create thread with
// 8MiB stack"); building failing writes a diagnostic and exits with code 101.
AppContext build_context_on_thread(const AssetTable& assets);

// The start routine: services, dispatcher, context, window, event loop.
int run();

}  // namespace velto
