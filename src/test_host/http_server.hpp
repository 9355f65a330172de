// src/test_host/http_server.hpp: the test host's transport. It serves the packed
// page and speaks the bridge over HTTP on 127.0.0.1 only: POST /ipc for calls and
// GET /events as Server-Sent Events, both behind a random token. Never shipped.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/application.hpp"
#include "test_host/http_message.hpp"

namespace velto::test_host {

constexpr std::size_t kMaxHeaderBytes = 64u * 1024u;        // request line and fields
constexpr std::size_t kMaxBodyBytes = 64u * 1024u * 1024u;  // beyond this: 413

// 32 random bytes as lower-case hex, from libsodium.
std::string random_token();

// Constant-time in the content; only the length may leak.
bool token_matches(std::string_view given, std::string_view expected);

class HttpServer {
 public:
  // Binds 127.0.0.1:`port` (0: a free port chosen by the system) at once and
  // installs itself as the sink of `app`'s events. Throws std::system_error
  // when the port cannot be bound. `app` must outlive the server.
  HttpServer(Application& app, std::string token, std::uint16_t port = 0);
  ~HttpServer();  // stops and joins; pending bridge replies are then dropped
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT/?token=TOKEN": the page's first address.
  std::string url() const;
  asio::io_context& io() { return io_; }

  // Serves on the calling thread until stop().
  void run();
  // Serves on a thread of its own (tests).
  void start();
  // Any thread: stops accepting and serving; run() returns.
  void stop();

 private:
  struct Stream;
  struct Life;
  asio::awaitable<void> accept_loop();
  asio::awaitable<void> serve_connection(asio::ip::tcp::socket socket);
  asio::awaitable<Response> handle(const RequestHead& request, const std::string& body);
  bool own_authority(std::string_view authority) const;  // "127.0.0.1:PORT" or "localhost:PORT"
  bool own_origin(std::string_view origin) const;        // "http://" and one of those
  // Host (DNS rebinding), Origin, then the token: the refusal to answer, if any.
  std::optional<Response> check_peer(const RequestHead& request, std::optional<std::string> token) const;
  Response serve_page_file(std::string_view path, bool head_only) const;
  asio::awaitable<Response> call_bridge(const std::string& body);
  asio::awaitable<void> serve_events(const std::shared_ptr<asio::ip::tcp::socket>& socket);
  void publish_line(const std::string& line);  // server thread: to every open stream

  asio::io_context io_{1};  // one thread: connections and streams need no locks
  Application& app_;
  std::string token_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::shared_ptr<Life> life_;  // shared with the bridge's replies and the event sink
  std::map<std::uint64_t, std::shared_ptr<Stream>> streams_;  // open /events streams, io thread only
  std::uint64_t next_stream_ = 0;
  std::thread thread_;
};

}  // namespace velto::test_host
