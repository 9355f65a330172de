// src/runtime/services.hpp: the factories of the host services, one file each
// under src/runtime/services/. run() registers them in its fixed order.
#pragma once

#include <chrono>
#include <memory>
#include <span>

#include "runtime/service.hpp"
#include "runtime/sql/migration.hpp"

namespace velto {

std::unique_ptr<HostService> make_opener_service(ServiceEnv& env);
std::unique_ptr<HostService> make_fs_service(ServiceEnv& env);
// Programs started by the host itself (the fiscal companion); the page has no grant.
std::unique_ptr<HostService> make_shell_service(ServiceEnv& env);
// Signed updates from the build's endpoint, verified against the build's key.
std::unique_ptr<HostService> make_updater_service(ServiceEnv& env);
std::unique_ptr<HostService> make_process_service(ServiceEnv& env);
// The page's requests to the card agent, inside the permission set's http scope.
std::unique_ptr<HostService> make_http_service(ServiceEnv& env);
std::unique_ptr<HostService> make_store_service(ServiceEnv& env);
// "sqlite:pos.db" in the configuration folder, brought to the end of `migrations` at the first load.
struct SqlOptions {
  // Longer than any statement the till runs (a catalogue search over 100,000
  // products takes under 0.2 s); tests shorten it.
  std::chrono::milliseconds statement_deadline = std::chrono::seconds(30);
};
ServiceFactory make_sql_service(std::span<const Migration> migrations, SqlOptions options = {});

// Core services of the runtime itself.
std::unique_ptr<HostService> make_app_service(ServiceEnv& env);
std::unique_ptr<HostService> make_event_service(ServiceEnv& env);
std::unique_ptr<HostService> make_path_service(ServiceEnv& env);
std::unique_ptr<HostService> make_window_service(ServiceEnv& env);
std::unique_ptr<HostService> make_webview_service(ServiceEnv& env);

}  // namespace velto
