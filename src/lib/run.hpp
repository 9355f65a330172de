// src/lib/run.hpp: the host's start routine and the pieces the test host shares.
#pragma once

#include <span>
#include <string_view>

#include "context/app_context.hpp"
#include "runtime/application.hpp"

namespace velto {

// Registers the host services in their fixed order and installs the own-command dispatcher.
void configure_host(ApplicationBuilder& builder);

// Builds the application context on a thread of its own with an 8 MiB stack and
// waits for it. Thread creation failing is fatal ("unable to create thread with
// 8MiB stack"); building failing writes a diagnostic and exits with code 101.
AppContext build_context_on_thread(const AssetTable& assets);

// Points the context at a back-end simulator on loopback (VELTO_BACKEND_URL of a
// test): only an http://127.0.0.1:PORT or http://localhost:PORT origin is taken,
// and the page's policy is rebuilt to allow it. False for anything else.
bool use_loopback_backend(AppContext& context, std::string_view url);

// Moves the http scope from the card agent's port to a test's agent simulator
// (VELTO_CARD_AGENT_URL): an http://127.0.0.1:PORT or http://localhost:PORT
// origin, without a path; both loopback names at that port are then allowed
// and port 5000 no longer is. False for anything else.
bool use_loopback_card_agent(AppContext& context, std::string_view url);

// The start routine: services, dispatcher, context, window, event loop. The one
// argument it knows is --automation (a WebDriver server started the process);
// builds without automation refuse it.
int run(std::span<char*> args);

}  // namespace velto
