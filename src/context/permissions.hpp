// src/context/permissions.hpp: the page's permission set. Which host-service
// commands the page may call, and the scopes of the scoped ones. The 13 own
// commands are outside the set and always allowed.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

struct HttpScope {
  std::string scheme;  // "http"
  std::vector<std::string> hosts;  // "localhost", "127.0.0.1"
  int port = 0;
};

class PermissionSet {
 public:
  void grant(std::string service, std::vector<std::string> commands);
  bool allows(std::string_view service, std::string_view command) const;
  const std::map<std::string, std::set<std::string>, std::less<>>& grants() const { return grants_; }

  // fs: path patterns; "$DOWNLOAD" and "$DOWNLOAD/**".
  std::vector<std::string> fs_scope;
  // http: where the page's requests may go (the card agent on loopback).
  std::vector<HttpScope> http_scope;
  // opener: URL schemes that open_url accepts; open_path and reveal_item_in_dir
  // take paths under the fs-style patterns of opener_path_scope.
  std::vector<std::string> opener_url_schemes;
  std::vector<std::string> opener_path_scope;

 private:
  std::map<std::string, std::set<std::string>, std::less<>> grants_;
};

// The page's set of this build.
PermissionSet page_permission_set(int card_agent_port);

// True when `url` (scheme://host:port/path) falls in one of the http scopes.
bool http_allowed(const PermissionSet& set, std::string_view url);

}  // namespace velto
