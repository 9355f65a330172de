// src/test_host/http_server.cpp: the test host's HTTP/1.1 listener. One thread
// owns every connection and every event stream; bridge replies and events come
// from other threads and are posted to it through Life, which refuses once the
// server has stopped, so nothing reaches a destroyed io_context.
#include "test_host/http_server.hpp"

#include <sodium.h>

#include <array>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "runtime/asset_server.hpp"
#include "runtime/call_nesting.hpp"
#include "runtime/log.hpp"

// g++ 12 mishandles temporaries with destructors inside a co_await expression:
// every argument of an awaited call here is a named object (see executor.hpp).

namespace velto::test_host {
namespace {

using asio::ip::tcp;
using nlohmann::json;
// The longest silence on an event stream; the count starts again after each write.
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
constexpr std::string_view kTag = "test-host";

// Invalid UTF-8 in a value (a file read as text, a device's bytes) must not
// throw while answering: it is replaced, not lost silently in an exception.
std::string dump_json(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

Response json_response(int status, const json& body) {
  Response r;
  r.status = status;
  r.content_type = "application/json";
  r.body = dump_json(body);
  return r;
}

// The {"error": text} shape is the one call_bridge uses for a failed call, so the page can read
// both alike.
Response json_error(int status, std::string message) {
  json body = json::object();
  body["error"] = std::move(message);
  return json_response(status, body);
}

Response text_response(int status, std::string body, bool close = false) {
  Response r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = std::move(body);
  r.close = close;
  return r;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Bytes a client sent that we will not read are dropped by the kernel with a
// reset that can overtake our answer; half-closing first lets the answer land.
void close_gracefully(tcp::socket& socket) {
  asio::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

// Completion handler of the co_spawn calls: asio passes the exception that ended the coroutine, or
// null after a normal return. Catching everything here keeps one failed connection from throwing
// out of io_.run() and ending the rest.
void log_task_end(std::exception_ptr e) {
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    log_error(kTag, std::string("a connection ended with an exception: ") + ex.what());
  } catch (...) {
    log_error(kTag, "a connection ended with an unknown exception");
  }
}

}  // namespace

std::string random_token() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // sodium_bin2hex also writes a terminating NUL: 32 * 2 + 1 = 65 characters, of which pop_back
  // leaves 64.
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  return hex;
}

bool token_matches(std::string_view given, std::string_view expected) {
  // sodium_memcmp reads the same number of bytes from both sides, so the lengths must agree first.
  // An empty expected token matches nothing, not even an empty one.
  if (given.size() != expected.size() || expected.empty()) return false;
  return sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

// Lets other threads reach the server's thread while, and only while, it runs.
struct HttpServer::Life {
  std::mutex mu;
  asio::io_context* io;  // null once stopped

  explicit Life(asio::io_context* i) : io(i) {}
  template <class F>
  void post(F fn) {
    // The lock makes the null test and the post one step, so close() cannot fall between them.
    // asio::post only queues `fn`; it does not run it under the lock.
    std::lock_guard lock(mu);
    if (io) asio::post(*io, std::move(fn));
  }
  // Once this returns, no other thread is still using the context through Life, and later posts
  // are dropped silently.
  void close() {
    std::lock_guard lock(mu);
    io = nullptr;
  }
};

// One open /events stream: events queue here and wake its writer.
struct HttpServer::Stream {
  explicit Stream(const asio::any_io_executor& ex) : wake(ex) {}
  std::deque<std::string> queue;
  // Serves as a condition variable: cancel() means there is something to look at, expiry means the
  // stream has been quiet.
  asio::steady_timer wake;
  bool closed = false;  // the client went away
};

namespace {

// A bridge call in flight: the reply, from any thread, is posted back here.
struct PendingCall {
  explicit PendingCall(const asio::any_io_executor& ex) : wake(ex) {}
  asio::steady_timer wake;
  // Empty until the reply arrives. The waiting loop tests this and not the timer's result.
  std::optional<json> answer;
};

}  // namespace

// The socket is already listening when the constructor returns, so clients may connect before
// run() or start(); they wait in the backlog until io_ runs.
HttpServer::HttpServer(Application& app, std::string token, std::uint16_t port)
    : app_(app), token_(std::move(token)), acceptor_(io_), life_(std::make_shared<Life>(&io_)) {
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  acceptor_.open(endpoint.protocol());
  // Lets a restarted server bind its port again while old connections still linger in TIME_WAIT.
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  // With port 0 the system chooses, so the real number is read back; url() and own_authority()
  // depend on it.
  port_ = acceptor_.local_endpoint().port();

  // The emitter's thread serialises; the server's thread fans out.
  app_.events().set_sink([this, life = life_](const std::string& event, const json& payload) {
    json message = json::object();
    message["event"] = event;
    message["payload"] = payload;
    // The line is built before posting, so `payload` need not outlive this call. JSON dumped
    // without indentation has no raw line breaks, so {"event":"x","payload":1} fits one "data:"
    // line, and the blank line ends the message.
    life->post([this, line = "data: " + dump_json(message) + "\n\n"] { publish_line(line); });
  });
  asio::co_spawn(io_, accept_loop(), log_task_end);
}

// stop() makes Life refuse late replies and events, then the join waits until the server's thread
// has left the members alone. After run() there is no thread to join, so the caller must have
// returned from it first. Must not run on the server's own thread, which cannot join itself.
HttpServer::~HttpServer() {
  stop();
  if (thread_.joinable()) thread_.join();
  app_.events().set_sink(nullptr);
}

// The token goes in without percent-encoding, which suits the hex from random_token().
std::string HttpServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

void HttpServer::run() { io_.run(); }

void HttpServer::start() {
  thread_ = std::thread([this] { io_.run(); });
}

// Life closes first, so nothing more is queued on a stopping context. Coroutines suspended at that
// moment are not resumed; they are destroyed with io_.
void HttpServer::stop() {
  life_->close();
  io_.stop();
}

// Only queues and wakes; serve_events does the writing, so a slow client does not hold up the
// others. If a writer is in the middle of a write, the cancel finds no wait, but the writer checks
// its queue again afterwards. Nothing here suspends, so streams_ cannot change during the loop.
void HttpServer::publish_line(const std::string& line) {
  for (auto& [id, stream] : streams_) {
    stream->queue.push_back(line);
    stream->wake.cancel();
  }
}

asio::awaitable<void> HttpServer::accept_loop() {
  for (;;) {
    asio::error_code ec;
    tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) co_return;
    if (ec) {
      // Out of descriptors, most likely: pause instead of spinning.
      log_warn(kTag, "accept failed: " + ec.message());
      asio::steady_timer pause(io_, std::chrono::milliseconds(100));
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    // Each connection runs in a coroutine of its own, whose frame owns the socket, and this loop
    // returns to accepting at once.
    asio::co_spawn(io_, serve_connection(std::move(socket)), log_task_end);
  }
}

// Takes the requests of one connection strictly in turn: head, checks, body, answer. The next head
// is not parsed until the answer is sent, which keeps pipelined answers in order. A plain
// co_return leaves closing to the socket's destructor.
asio::awaitable<void> HttpServer::serve_connection(tcp::socket socket) {
  std::string buffer;  // bytes read but not yet consumed (pipelined requests)
  // The closure must outlive each call, because the coroutine reaches `socket` through it; as a
  // named local it does. `head` and `r` must likewise last until the write completes. Gives false
  // when the write failed.
  auto send = [&socket](const Response& r) -> asio::awaitable<bool> {
    const std::string head = serialize_head(r);
    const std::array<asio::const_buffer, 2> parts{asio::buffer(head),
                                                  r.head_only ? asio::const_buffer() : asio::buffer(r.body)};
    asio::error_code ec;
    co_await asio::async_write(socket, parts, asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  };

  for (;;) {
    asio::error_code ec;
    // head_end counts up to and including the blank line. The buffer may hold more than that: a
    // body, or the start of the next request.
    const std::size_t head_end = co_await asio::async_read_until(
        socket, asio::dynamic_buffer(buffer, kMaxHeaderBytes), "\r\n\r\n",
        asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::not_found) {
      log_info(kTag, "request head over " + std::to_string(kMaxHeaderBytes) + " bytes refused");
      const Response refusal = text_response(431, "request head too large\n", true);
      co_await send(refusal);
      close_gracefully(socket);
      co_return;
    }
    if (ec) co_return;  // closed by the client, between or inside requests

    HeadError error{};
    // The 4 is the length of "\r\n\r\n": for "GET / HTTP/1.1\r\nHost: a\r\n\r\n" head_end is 27
    // and the parser gets 23 bytes. The request holds copies, so the erase below does not disturb
    // it.
    auto request = parse_request_head(std::string_view(buffer).substr(0, head_end - 4), error);
    buffer.erase(0, head_end);
    if (!request) {
      log_info(kTag, "malformed request refused: " + error.reason);
      const Response refusal = text_response(error.status, "malformed request\n", true);
      co_await send(refusal);
      close_gracefully(socket);
      co_return;
    }
    // Tested before any of the body is awaited. Exactly 64 MiB passes; a length too large for
    // size_t arrives as its maximum and ends here too. The connection must close, or the unread
    // body would be parsed as the next head.
    if (request->content_length > kMaxBodyBytes) {
      log_info(kTag, "request body of " + std::to_string(request->content_length) + " bytes refused");
      Response refusal = request->path() == "/ipc"
                             ? json_error(413, "El cuerpo de la solicitud es demasiado grande.")
                             : text_response(413, "request body too large\n");
      refusal.close = true;
      co_await send(refusal);
      close_gracefully(socket);
      co_return;
    }

    std::string body;
    const std::size_t length = request->content_length;
    // The body came in with the head. With 120 bytes buffered and a length of 100, the last 20
    // stay for the next request.
    if (buffer.size() >= length) {
      body = buffer.substr(0, length);
      buffer.erase(0, length);
    } else {
      // Such a client holds its body back until told to go on, so without this line both sides
      // would wait. Not needed when the body is already here.
      if (lower_ascii(request->header("expect").value_or("")) == "100-continue") {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        co_await asio::async_write(socket, asio::buffer(kContinue), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
      }
      // All the buffered bytes belong to this body, since they are fewer than its length. clear()
      // is needed because a moved-from string has unspecified contents.
      body = std::move(buffer);
      buffer.clear();
      // Reads the missing part and not a byte more: a length of 1000 with 300 buffered reads 700,
      // leaving the next request in the socket.
      co_await asio::async_read(socket, asio::dynamic_buffer(body), asio::transfer_exactly(length - body.size()),
                                asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
    }

    // Taken before handle() because the stream keeps the connection for good. The token comes from
    // the query, as a browser's EventSource cannot set headers of its own.
    if (request->path() == "/events" && request->method == "GET") {
      auto refusal = check_peer(*request, query_param(request->query(), "token"));
      if (refusal) {
        refusal->close = true;
        co_await send(*refusal);
        close_gracefully(socket);
        co_return;
      }
      // Shared because serve_events reads and writes the socket from two coroutines, and either
      // may finish last.
      auto shared = std::make_shared<tcp::socket>(std::move(socket));
      co_await serve_events(shared);
      co_return;
    }

    Response response = co_await handle(*request, body);
    // Set before sending, so that the head itself says "Connection: close".
    if (!request->keep_alive) response.close = true;
    if (!co_await send(response)) co_return;
    if (response.close) {
      close_gracefully(socket);
      co_return;
    }
  }
}

// The two names of this server, "127.0.0.1:PORT" and "localhost:PORT": a Host
// it answers to is an Origin it accepts, and no other.
bool HttpServer::own_authority(std::string_view authority) const {
  // On port 8080 "LOCALHOST:8080" matches, while "localhost" without the port does not. A missing
  // Host arrives as an empty string and fails.
  const std::string given = lower_ascii(authority);
  const std::string port = std::to_string(port_);
  return given == "127.0.0.1:" + port || given == "localhost:" + port;
}

bool HttpServer::own_origin(std::string_view origin) const {
  constexpr std::string_view kScheme = "http://";
  return origin.size() > kScheme.size() && lower_ascii(origin.substr(0, kScheme.size())) == kScheme &&
         own_authority(origin.substr(kScheme.size()));
}

// nullopt means the request may go on. A request without Origin passes that step, since browsers
// leave the header out of many same-origin requests; the Host and the token are still required.
std::optional<Response> HttpServer::check_peer(const RequestHead& request, std::optional<std::string> token) const {
  if (!own_authority(request.header("host").value_or(""))) {
    log_info(kTag, "refused a request for another host name (DNS rebinding?)");
    return json_error(403, "Host no permitido.");
  }
  if (const auto origin = request.header("origin"); origin && !own_origin(*origin)) {
    log_info(kTag, "refused a request from another origin");
    return json_error(403, "Origen no permitido.");
  }
  if (!token || !token_matches(*token, token_)) {
    log_info(kTag, std::string("refused a request with ") + (token ? "a wrong" : "no") + " token");
    return json_error(401, "Falta el token del anfitrión de pruebas o no es válido.");
  }
  return std::nullopt;
}

asio::awaitable<Response> HttpServer::handle(const RequestHead& request, const std::string& body) {
  const std::string_view path = request.path();
  const std::string_view method = request.method;

  // No CORS at all: a preflight from another origin is refused outright.
  if (method == "OPTIONS") {
    // An absent or own Origin gets a plain 204 with Allow and no Access-Control fields.
    if (const auto origin = request.header("origin"); origin && !own_origin(*origin))
      co_return json_error(403, "Origen no permitido.");
    Response r;
    r.status = 204;
    r.headers.emplace_back("Allow", path == "/ipc" ? "POST, OPTIONS" : "GET, HEAD, OPTIONS");
    co_return r;
  }

  if (path == "/ipc") {
    if (method != "POST") {
      Response r = json_error(405, "Use POST.");
      r.headers.emplace_back("Allow", "POST, OPTIONS");
      co_return r;
    }
    const auto token = request.header("x-velto-token");
    // A missing header stays nullopt instead of becoming an empty string, so the log can tell "no
    // token" from "a wrong token".
    if (auto refusal = check_peer(request, token ? std::optional<std::string>(*token) : std::nullopt))
      co_return *refusal;
    co_return co_await call_bridge(body);
  }

  if (method == "GET" || method == "HEAD") co_return serve_page_file(path, method == "HEAD");

  Response r = text_response(405, "method not allowed\n");
  r.headers.emplace_back("Allow", "GET, HEAD, OPTIONS");
  co_return r;
}

// A missing table and an unknown path give the same 404; the diagnostic goes to the log alone.
// Success keeps the default status 200.
Response HttpServer::serve_page_file(std::string_view path, bool head_only) const {
  const AssetTable* table = app_.context().assets;
  if (!table) return text_response(404, "not found\n");
  auto asset = serve_asset(*table, path);
  if (!asset) {
    log_debug(kTag, "no page file for a request: " + asset.error().diagnostic);
    return text_response(404, "not found\n");
  }
  Response r;
  r.content_type = asset->mime;
  r.body = std::move(asset->body);
  r.head_only = head_only;
  if (const auto& csp = app_.context().content_security_policy; !csp.empty())
    r.headers.emplace_back("Content-Security-Policy", csp);
  return r;
}

// Suspends only this connection until the reply comes; the thread goes on serving others. A call
// that reached the bridge is answered with 200 even when it fails: the body says {"ok": ...} or
// {"error": ...}.
asio::awaitable<Response> HttpServer::call_bridge(const std::string& body) {
  // A refused call, not a malformed request: answered as the bridge answers, unparsed.
  if (call_nesting_exceeds(body)) {
    const std::string cmd = read_call_head(body).cmd;
    const HostError refusal = too_deeply_nested(cmd, body.size());
    log_warn("bridge", cmd + ": " + refusal.diagnostic);
    co_return json_error(200, refusal.operator_text);
  }
  // The `false` turns exceptions off, so bad JSON comes back as a discarded value to test for.
  json request = json::parse(body, nullptr, false);
  if (request.is_discarded()) co_return json_error(400, "El cuerpo no es JSON válido.");
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string())
    co_return json_error(400, "Falta el nombre del comando (\"cmd\", texto).");
  const std::string cmd = request["cmd"].get<std::string>();
  json args = request.contains("args") ? std::move(request["args"]) : json::object();

  const asio::any_io_executor here = co_await asio::this_coro::executor;
  const auto pending = std::make_shared<PendingCall>(here);
  // The callback holds the call weakly. If the connection's coroutine is gone, lock() fails and
  // the answer is dropped. A strong reference could leave the timer to be destroyed on a bridge
  // thread, after its io_context.
  app_.bridge().call(cmd, std::move(args),
                     [life = life_, weak = std::weak_ptr<PendingCall>(pending)](Result<json> result) {
                       json answer = json::object();
                       if (result.ok())
                         answer["ok"] = std::move(result).value();
                       else
                         answer["error"] = result.error().operator_text;
                       life->post([weak, answer = std::move(answer)]() mutable {
                         if (const auto p = weak.lock()) {
                           p->answer = std::move(answer);
                           p->wake.cancel();
                         }
                       });
                     });
  // The reply is always posted, never run inline, so it cannot slip in between
  // the check and the wait on this one thread.
  while (!pending->answer) {
    // With no expiry in reach, the wait ends through the cancel() in the reply. That shows up as
    // an error in `ec`, which is ignored: the loop condition decides.
    pending->wake.expires_at(asio::steady_timer::time_point::max());
    asio::error_code ec;
    co_await pending->wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  co_return json_response(200, *pending->answer);
}

// Two coroutines share the socket and the stream: this one writes, the one spawned below only
// reads to notice the client leaving. They meet through `closed` and `wake`, and the shared
// pointers keep both objects alive until the later one ends.
asio::awaitable<void> HttpServer::serve_events(const std::shared_ptr<tcp::socket>& socket) {
  const auto stream = std::make_shared<Stream>(socket->get_executor());
  // Ids count up and are not handed out again, so the erase at the end removes this stream's entry
  // alone.
  const std::uint64_t id = next_stream_++;
  // Registered before the head goes out: a client that has the head gets every later event.
  streams_.emplace(id, stream);

  // The client never speaks again; a read ending means it has gone.
  asio::co_spawn(
      io_,
      [socket, stream]() -> asio::awaitable<void> {
        std::array<char, 512> sink{};
        asio::error_code ec;
        while (!ec) co_await socket->async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
        // Set before the cancel, so the woken writer finds it when it tests the loop condition.
        stream->closed = true;
        stream->wake.cancel();
      },
      log_task_end);

  // There is no Content-Length: the answer lasts until the connection closes.
  static constexpr std::string_view kHead =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
  asio::error_code ec;
  co_await asio::async_write(*socket, asio::buffer(kHead), asio::redirect_error(asio::use_awaitable, ec));
  while (!ec && !stream->closed) {
    // The queue is looked at before waiting, so lines that arrived during a write go out at once
    // instead of waiting for the next wake.
    if (!stream->queue.empty()) {
      std::string out;
      // Empties the queue into one string before suspending; lines published during the write
      // collect for the next round.
      for (; !stream->queue.empty(); stream->queue.pop_front()) out += stream->queue.front();
      co_await asio::async_write(*socket, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    stream->wake.expires_after(kKeepAliveEvery);
    asio::error_code waited;
    co_await stream->wake.async_wait(asio::redirect_error(asio::use_awaitable, waited));
    // No error means the timer ran out. A cancelled wait reports one and goes back to check
    // `closed` and the queue.
    if (!waited) {
      // A line starting with a colon is a comment in an event stream, which the client ignores. A
      // failed write sets `ec` and ends the loop, so a broken connection is noticed even without
      // events.
      static constexpr std::string_view kKeepAlive = ": keep-alive\n\n";
      co_await asio::async_write(*socket, asio::buffer(kKeepAlive), asio::redirect_error(asio::use_awaitable, ec));
    }
  }
  // From here publish_line no longer queues for this stream. Closing the socket then ends the
  // reader's pending read, so that coroutine finishes and drops its references.
  streams_.erase(id);
  close_gracefully(*socket);
}

}  // namespace velto::test_host
