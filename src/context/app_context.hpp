// src/context/app_context.hpp: the fixed description of the application that the
// host builds once at start-up and hands to the runtime. Configuration only: the
// runtime enforces it, nothing here has behaviour of its own.
#pragma once

#include <string>
#include <vector>

#include "context/asset_table.hpp"
#include "context/permissions.hpp"
#include "runtime/result.hpp"

namespace velto {

struct Identity {
  std::string product_name;  // "Diruz Quorvane POS"
  std::string version;       // same as the page's
  std::string identifier;    // also the configuration folder's name
};

struct WindowConfig {
  std::string label;
  std::string url;  // page path in the packed files
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool centered = false, fullscreen = false, maximized = false;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;        // Base64 of the two-line public-key file; a build setting
  std::string install_mode;  // "passive"
  bool launch_installed = true;  // starts and restarts take the installed update; off in the test host
};

struct AppContext {
  Identity identity;
  WindowConfig window;
  UpdaterConfig updater;
  PermissionSet permissions;
  const AssetTable* assets = nullptr;
  std::string backend_origin;           // scheme://host[:port] of the configured back end
  int card_agent_port = 0;              // the card agent's loopback port
  std::string content_security_policy;  // sent with every page file
  bool devtools = false;                // the inspector, development builds only
};

// Builds the context of this build. Fails only on a malformed build setting.
Result<AppContext> build_app_context(const AssetTable& assets);

// "http://127.0.0.1:8787/v1" -> "http://127.0.0.1:8787"; empty when not an http(s) URL.
std::string origin_of(std::string_view url);

// The policy sent with every page file: connections only to the page's own
// origin, the back end and the card agent on loopback.
std::string content_security_policy_for(std::string_view backend_origin, int agent_port);

}  // namespace velto
