// simulators/card-agent/http_server.hpp: the smallest HTTP/1.1 server the agent
// needs: loopback only, one request per connection (answered with
// "Connection: close"), a thread per connection so a late charge never holds up
// the control interface.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace agent_sim {

struct HttpRequest {
  std::string method;
  std::string path;  // without the query string
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  /** Close the connection without writing anything: the caller never learns the outcome. */
  bool drop = false;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

/** Binds 127.0.0.1:port (0: a free one) and returns the listening socket, or -1. */
int listen_loopback(int port, int& bound_port);

/** Accepts for ever, one thread per connection. */
[[noreturn]] void serve_forever(int listener, const HttpHandler& handle);

}  // namespace agent_sim
