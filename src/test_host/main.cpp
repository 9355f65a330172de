// src/test_host/main.cpp: the test host's start: the same application as the
// window (services, dispatcher, packed page), a headless window, and the HTTP
// transport instead of WebKitGTK. Only the URL line goes to standard output.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lib/run.hpp"
#include "runtime/headless_window.hpp"
#include "test_host/http_server.hpp"

namespace {

// VELTO_TEST_HOST_PORT when set (1..65535), else 0: any free port.
bool port_from_environment(std::uint16_t& port) {
  const char* text = std::getenv("VELTO_TEST_HOST_PORT");
  port = 0;
  if (!text || !*text) return true;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value == 0 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

// VELTO_BACKEND_URL: the back-end simulator a test started for this host.
bool backend_from_environment(velto::AppContext& context) {
  const char* text = std::getenv("VELTO_BACKEND_URL");
  return !text || !*text || velto::use_loopback_backend(context, text);
}

// VELTO_CARD_AGENT_URL: the card-agent simulator a test started; the page's
// requests may go there and no longer to the agent's own port.
bool card_agent_from_environment(velto::AppContext& context) {
  const char* text = std::getenv("VELTO_CARD_AGENT_URL");
  return !text || !*text || velto::use_loopback_card_agent(context, text);
}

// VELTO_UPDATE_ENDPOINT / VELTO_UPDATE_PUBKEY: the update-server simulator and
// the key pair a test made. Read here only: the window's updater takes both from
// the build and nothing else. The endpoint must be loopback http.
bool updater_from_environment(velto::AppContext& context) {
  const char* endpoint = std::getenv("VELTO_UPDATE_ENDPOINT");
  const char* pubkey = std::getenv("VELTO_UPDATE_PUBKEY");
  if (endpoint && *endpoint) {
    const std::string origin = velto::origin_of(endpoint);
    if (origin.rfind("http://127.0.0.1:", 0) != 0 && origin.rfind("http://localhost:", 0) != 0) return false;
    context.updater.endpoints = {endpoint};
  }
  if (pubkey) context.updater.pubkey = pubkey;
  context.updater.launch_installed = false;  // a test binary: restarts run itself again, never an installed build
  return true;
}

}  // namespace

int main() {
  std::uint16_t port = 0;
  if (!port_from_environment(port)) {
    std::fprintf(stderr, "error: VELTO_TEST_HOST_PORT must be a port number (1-65535)\n");
    return 2;
  }

  std::unique_ptr<velto::HeadlessWindow> window;  // outlives the application's threads
  velto::ApplicationBuilder builder;
  velto::configure_host(builder);
  velto::AppContext context = velto::build_context_on_thread(velto::embedded_asset_table());
  if (!backend_from_environment(context)) {
    std::fprintf(stderr, "error: VELTO_BACKEND_URL must be an http://127.0.0.1:PORT or http://localhost:PORT URL\n");
    return 2;
  }
  if (!card_agent_from_environment(context)) {
    std::fprintf(stderr, "error: VELTO_CARD_AGENT_URL must be an http://127.0.0.1:PORT or http://localhost:PORT origin\n");
    return 2;
  }
  if (!updater_from_environment(context)) {
    std::fprintf(stderr, "error: VELTO_UPDATE_ENDPOINT must be an http://127.0.0.1:PORT/... or http://localhost:PORT/... URL\n");
    return 2;
  }
  auto app = builder.build(std::move(context));
  window = std::make_unique<velto::HeadlessWindow>(app->context().window);
  app->attach_window(window.get());

  try {
    velto::test_host::HttpServer server(*app, velto::test_host::random_token(), port);
    asio::signal_set signals(server.io(), SIGINT, SIGTERM);
    signals.async_wait([&server](const asio::error_code& ec, int) {
      if (!ec) server.stop();
    });
    std::fprintf(stdout, "VELTO_TEST_HOST_URL=%s\n", server.url().c_str());
    std::fflush(stdout);
    server.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: the test host could not serve on 127.0.0.1:%u: %s\n", port, e.what());
    return 1;
  }
  return 0;
}
