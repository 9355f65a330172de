// src/context/permissions.cpp: the page's permission set: the least the page
// needs, plus the runtime's defaults for app, event, path and window getters.
#include "context/permissions.hpp"

#include <charconv>

#include "context/window_commands.hpp"

namespace velto {

// Adds to what the service already has: a second grant for the same name merges into the first,
// and repeated commands collapse in the set.
void PermissionSet::grant(std::string service, std::vector<std::string> commands) {
  auto& set = grants_[std::move(service)];
  for (auto& c : commands) set.insert(std::move(c));
}

// An unknown service and an ungranted command both give false, and the match is exact, case
// included. The map's std::less<> lets the service be looked up as a view, while the inner set has
// the default comparator and needs a real string.
bool PermissionSet::allows(std::string_view service, std::string_view command) const {
  const auto it = grants_.find(service);
  return it != grants_.end() && it->second.contains(std::string(command));
}

PermissionSet page_permission_set(int card_agent_port) {
  PermissionSet set;
  set.grant("app", {"version", "name", "identifier", "bundle_type", "runtime_version",
                    "register_listener", "remove_listener"});
  set.grant("event", {"listen", "unlisten", "emit", "emit_to"});
  set.grant("path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                     "basename", "is_absolute"});
  // An iterator range over the shared list, so a command added there is granted here without
  // another edit.
  set.grant("webview", {kWebviewCommands.begin(), kWebviewCommands.end()});
  set.grant("window", {kWindowCommands.begin(), kWindowCommands.end()});
  set.grant("fs", {"copy_file", "create", "ftruncate", "mkdir", "open", "remove", "rename",
                   "truncate", "write", "write_file", "write_text_file"});
  set.fs_scope = {"$DOWNLOAD", "$DOWNLOAD/**"};
  set.grant("http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"});
  set.http_scope = {HttpScope{"http", {"localhost", "127.0.0.1"}, card_agent_port}};
  set.grant("opener", {"open_path", "open_url", "reveal_item_in_dir"});
  set.opener_url_schemes = {"mailto", "tel", "http", "https"};
  // The page only opens the PDFs it saved.
  set.opener_path_scope = {"$DOWNLOAD", "$DOWNLOAD/**"};
  set.grant("process", {"exit", "restart"});
  set.grant("sql", {"batch", "close", "execute", "load", "select"});
  set.grant("store", {"load", "get_store", "set", "get", "has", "delete", "clear", "reset", "keys",
                      "values", "entries", "length", "reload", "save"});
  set.grant("updater", {"check", "download", "download_and_install", "install"});
  // No shell grant: the host starts the fiscal companion program itself.
  return set;
}

bool http_allowed(const PermissionSet& set, std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  const auto scheme = url.substr(0, sep);
  auto rest = url.substr(sep + 3);
  // Cut before looking for '@' and ':', so those characters in a path or query don't count. With
  // no path the result is npos and the authority is the whole rest.
  const auto path_at = rest.find_first_of("/?#");
  const auto authority = rest.substr(0, path_at);
  if (authority.find('@') != std::string_view::npos) return false;  // no user info
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;  // the agent's port is never the default
  const auto host = authority.substr(0, colon);
  const auto port_text = authority.substr(colon + 1);
  int port = 0;
  const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars stops at the first character that is not part of a number, so the end check is what
  // refuses "8787x". Empty or overflowing text sets ec.
  if (ec != std::errc{} || end != port_text.data() + port_text.size()) return false;
  for (const auto& s : set.http_scope) {
    // Scheme, port and host must all match within one scope; a host from one scope is never
    // combined with the port of another.
    if (s.scheme != scheme || s.port != port) continue;
    for (const auto& h : s.hosts)
      if (h == host) return true;
  }
  return false;
}

}  // namespace velto
