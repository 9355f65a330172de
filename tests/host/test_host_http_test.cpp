// The test host's HTTP transport over a real loopback socket: page files, the
// token/origin/host checks on /ipc, bridge round trips, malformed requests and
// the /events stream, against the real application and its services.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "context/app_context.hpp"
#include "deep_calls.hpp"
#include "lib/run.hpp"
#include "runtime/application.hpp"
#include "test_host/http_server.hpp"

namespace velto {
// The fixture passes this table to build_app_context. The page-file test compares what it serves
// with the files under tests/host/fixtures/page, so table and folder must stay in step.
const AssetTable& test_asset_table();
}

namespace velto::test_host {
namespace {

namespace fs = std::filesystem;
using asio::ip::tcp;
using nlohmann::json;

// If a response repeats a header, the last value wins. Tests look headers up by lower-case name,
// whatever case the server writes.
struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

// A blocking HTTP/1.1 client: one connection, requests written raw so that the
// malformed ones can be written too.
class Client {
 public:
  // Connects at once. A refused connection throws, which gtest reports as a failure of the running
  // test.
  explicit Client(std::uint16_t port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  }
  void send(std::string_view raw) { asio::write(socket_, asio::buffer(raw)); }

  // Reads exactly one response and leaves later bytes in buffer_, so that several answers can be
  // read in turn from one connection. Pass head_only for the answer to a HEAD request.
  Answer read_answer(bool head_only = false) {
    Answer a;
    // read_until may receive more than the head. n counts only the bytes up to and including the
    // blank line, and the surplus stays in buffer_ as the start of the body.
    const std::size_t n = asio::read_until(socket_, asio::dynamic_buffer(buffer_), "\r\n\r\n");
    std::istringstream head(buffer_.substr(0, n));
    buffer_.erase(0, n);
    std::string line;
    std::getline(head, line);
    // In "HTTP/1.1 200 OK" the code starts after nine characters, so substr(9, 3) gives "200".
    a.status = std::stoi(line.substr(9, 3));
    // getline drops the "\n" but keeps the "\r", so the blank line that ends the head arrives as
    // "\r".
    while (std::getline(head, line) && line != "\r") {
      const auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      // The cast to unsigned char is needed because std::tolower is undefined for the negative
      // values a plain char can hold.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Expects one space after the colon and a trailing "\r". For "Content-Length: 42\r" the
      // colon is at 14 and the size is 19, so this takes 2 characters from position 16: "42".
      a.headers[name] = line.substr(colon + 2, line.size() - colon - 3);
    }
    // A HEAD answer announces the length of a body that is not sent, and waiting for it would
    // block. An answer without Content-Length is taken to have an empty body.
    const std::size_t length = head_only || !a.headers.count("content-length")
                                   ? 0
                                   : std::stoul(a.headers["content-length"]);
    // Part of the body may have come in with the head. With a length of 100 and 30 bytes buffered,
    // only the missing 70 are read; asking for all 100 would block or eat into the next answer.
    if (buffer_.size() < length)
      asio::read(socket_, asio::dynamic_buffer(buffer_), asio::transfer_exactly(length - buffer_.size()));
    a.body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return a;
  }

  // For event streams, whose text has no announced end. The result includes the delimiter, and
  // whatever came after it waits in buffer_ for the next call.
  std::string read_until(std::string_view delimiter) {
    const std::size_t n = asio::read_until(socket_, asio::dynamic_buffer(buffer_), delimiter);
    std::string out = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return out;
  }

  // True when the server closed the connection with nothing more to read.
  // Blocks on a connection that stays open: ask only when a close is due.
  bool closed_by_server() {
    // Bytes already received but not yet consumed count as something more to read.
    if (!buffer_.empty()) return false;
    char c;
    asio::error_code ec;
    // The error_code overload turns the close into a value to test instead of an exception. If a
    // byte does arrive, ec stays clear and the result is false.
    socket_.read_some(asio::buffer(&c, 1), ec);
    // A reset counts as a close too: TCP sends one when a server closes a socket that still holds
    // unread input, as can happen when a request is refused before it is read whole.
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }

 private:
  // Declared before socket_, which is built on it and must be destroyed first.
  asio::io_context io_;
  tcp::socket socket_;
  // Bytes received but not yet handed out. Each reading method takes from the front, so they can
  // be mixed on one connection without losing data.
  std::string buffer_;
};

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own application, server, token and folder, so nothing stored or emitted by
// one test reaches another.
class TestHostHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the folders apart when several tests run at the same
    // time in separate processes.
    dir_ = fs::temp_directory_path() / ("velto-test-host-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed run can leave its folder behind and process ids are reused, so the folder is
    // emptied before use.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ApplicationBuilder builder;
    configure_host(builder);
    // Sends configuration and downloads to the temporary folder, where the values written through
    // store|set can't touch the user's own files.
    builder.paths(HostPaths{dir_ / "config", dir_ / "Downloads"});
    auto context = build_app_context(test_asset_table());
    // A failure here leaves SetUp before value() is taken. gtest then skips the test body but
    // still runs TearDown, which copes with the null pointers.
    ASSERT_TRUE(context.ok());
    app_ = builder.build(std::move(context).value());
    token_ = random_token();
    server_ = std::make_unique<HttpServer>(*app_, token_);
    server_->start();
    // The server is given no port, so the tests have to ask it which one it listens on.
    port_ = std::to_string(server_->port());
  }
  void TearDown() override {
    // The server was built on a reference to *app_, so it must go first. The folder goes last,
    // once nothing is left that could write to it.
    server_.reset();
    app_.reset();
    fs::remove_all(dir_);
  }

  std::string own_host() const { return "127.0.0.1:" + port_; }

  // A POST /ipc with the given extra header lines (each ending in CRLF).
  std::string ipc(const json& body, const std::string& extra) const {
    // The text is dumped once, and both the length and the body come from it, so Content-Length
    // matches the bytes sent.
    const std::string text = body.dump();
    return "POST /ipc HTTP/1.1\r\nHost: " + own_host() + "\r\nContent-Type: application/json\r\n" + extra +
           "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
  }
  std::string ipc(const json& body) const { return ipc(body, "X-Velto-Token: " + token_ + "\r\n"); }

  // Uses a new connection for each request, so a server that closes after one answer doesn't
  // affect the next.
  Answer exchange(const std::string& raw) {
    Client c(server_->port());
    c.send(raw);
    return c.read_answer();
  }

  fs::path dir_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<HttpServer> server_;
  std::string token_, port_;
};

// Pins the form of the URL: the loopback address, the real port and the token as a query
// parameter.
TEST_F(TestHostHttp, TokenIsFreshAndUrlNamesLoopback) {
  EXPECT_EQ(token_.size(), 64u);
  EXPECT_NE(random_token(), token_);
  EXPECT_EQ(server_->url(), "http://127.0.0.1:" + port_ + "/?token=" + token_);
}

TEST_F(TestHostHttp, ServesPageFilesWithMimeAndPolicy) {
  Client c(server_->port());
  // Keep-alive: GET, then HEAD and a page route on the same connection.
  c.send("GET /assets/app-Fx12.js HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n");
  const Answer js = c.read_answer();
  EXPECT_EQ(js.status, 200);
  EXPECT_NE(js.headers.at("content-type").find("javascript"), std::string::npos);
  EXPECT_EQ(js.headers.at("content-security-policy"), app_->context().content_security_policy);
  EXPECT_EQ(js.headers.at("x-content-type-options"), "nosniff");
  EXPECT_EQ(js.headers.at("cache-control"), "no-store");
  EXPECT_EQ(js.body, read_file(fs::path(VELTO_SOURCE_DIR) / "tests/host/fixtures/page/assets/app-Fx12.js"));

  c.send("HEAD /assets/app-Fx12.js HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n");
  // Body bytes sent by mistake after a HEAD would remain in the stream and spoil the next answer
  // read on this connection.
  const Answer head = c.read_answer(/*head_only=*/true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers.at("content-length"), std::to_string(js.body.size()));

  // A client-side route (with a query the page reads) falls back to index.html.
  c.send("GET /ventas/nueva?token=abc HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n");
  const Answer route = c.read_answer();
  EXPECT_EQ(route.status, 200);
  EXPECT_NE(route.headers.at("content-type").find("text/html"), std::string::npos);
  EXPECT_EQ(route.headers.at("content-security-policy"), app_->context().content_security_policy);
  EXPECT_EQ(route.body, read_file(fs::path(VELTO_SOURCE_DIR) / "tests/host/fixtures/page/index.html"));
}

// Sends one request per case, most of them a valid call with one thing wrong. A bad or absent
// token must give 401, a foreign Host or Origin 403; the accepted calls at the end show that the
// refusals come from that one difference.
TEST_F(TestHostHttp, RefusesForeignCallers) {
  const json body = {{"cmd", "app|version"}, {"args", json::object()}};
  const std::string token = "X-Velto-Token: " + token_ + "\r\n";
  struct Case {
    std::string name, raw;
    int status;
  };
  std::string wrong = token_;
  // Changes one character and keeps the length: 'a' becomes 'b', anything else becomes 'a', so the
  // result always differs from the real token.
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  const Case cases[] = {
      {"no token", ipc(body, ""), 401},
      {"wrong token", ipc(body, "X-Velto-Token: " + wrong + "\r\n"), 401},
      {"short token", ipc(body, "X-Velto-Token: " + token_.substr(0, 10) + "\r\n"), 401},
      {"foreign origin", ipc(body, token + "Origin: http://evil.example\r\n"), 403},
      {"origin on another port", ipc(body, token + "Origin: http://127.0.0.1:1\r\n"), 403},
      {"foreign host",
       "POST /ipc HTTP/1.1\r\nHost: evil.example:" + port_ + "\r\n" + token + "Content-Length: 2\r\n\r\n{}", 403},
      {"preflight from another origin",
       "OPTIONS /ipc HTTP/1.1\r\nHost: " + own_host() +
           "\r\nOrigin: http://evil.example\r\nAccess-Control-Request-Method: POST\r\n\r\n",
       403},
      {"events without token", "GET /events HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n", 401},
      {"events with a wrong token", "GET /events?token=" + wrong + " HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n",
       401},
      {"events for a foreign host",
       "GET /events?token=" + token_ + " HTTP/1.1\r\nHost: rebound.example:" + port_ + "\r\n\r\n", 403},
      {"localhost origin on another port", ipc(body, token + "Origin: http://localhost:1\r\n"), 403},
      {"localhost origin over https", ipc(body, token + "Origin: https://localhost:" + port_ + "\r\n"), 403},
      {"look-alike of localhost", ipc(body, token + "Origin: http://localhost.evil.example:" + port_ + "\r\n"), 403},
      {"look-alike after the port", ipc(body, token + "Origin: http://localhost:" + port_ + ".evil.example\r\n"), 403},
      {"opaque origin", ipc(body, token + "Origin: null\r\n"), 403},
      // The same call as the page makes it is answered, under either name of this host.
      {"own origin", ipc(body, token + "Origin: http://127.0.0.1:" + port_ + "\r\n"), 200},
      {"localhost", "POST /ipc HTTP/1.1\r\nHost: localhost:" + port_ + "\r\n" + token + "Content-Length: " +
                        std::to_string(body.dump().size()) + "\r\n\r\n" + body.dump(),
       200},
      {"localhost origin", ipc(body, token + "Origin: http://localhost:" + port_ + "\r\n"), 200},
      {"localhost origin and host",
       "POST /ipc HTTP/1.1\r\nHost: localhost:" + port_ + "\r\n" + token + "Origin: http://localhost:" + port_ +
           "\r\nContent-Length: " + std::to_string(body.dump().size()) + "\r\n\r\n" + body.dump(),
       200},
      {"preflight from localhost",
       "OPTIONS /ipc HTTP/1.1\r\nHost: localhost:" + port_ + "\r\nOrigin: http://localhost:" + port_ +
           "\r\nAccess-Control-Request-Method: POST\r\n\r\n",
       204},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = exchange(c.raw);
    EXPECT_EQ(a.status, c.status);
    // Holds for the accepted requests as well, including the 204 preflight: no answer grants
    // another origin the right to read it.
    EXPECT_EQ(a.headers.count("access-control-allow-origin"), 0u);
    // A 204 has no body to parse, and for the refusals only the status is pinned.
    if (c.status == 200) {
      EXPECT_EQ(json::parse(a.body), json({{"ok", app_->context().identity.version}}));
    }
  }
}

// A call nested 100,000 levels deep is refused unparsed, as the bridge refuses
// a call, and the host goes on answering on the same connection.
TEST_F(TestHostHttp, RefusesDeeplyNestedCallsAndStaysUp) {
  Client c(server_->port());
  for (const auto& call : velto::testing_host::deep_calls()) {
    SCOPED_TRACE(call.cmd);
    // Joined as text, so the test never builds a JSON value of that depth itself.
    const std::string body = R"({"cmd":")" + call.cmd + R"(","args":)" + call.args + "}";
    // 100,000 levels need an opening and a closing character each, which is 200,000 before the
    // rest of the call. This guards against a helper that returns something shallower.
    ASSERT_GT(body.size(), 200'000u);
    c.send("POST /ipc HTTP/1.1\r\nHost: " + own_host() + "\r\nX-Velto-Token: " + token_ +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    const Answer a = c.read_answer();
    // The refusal belongs to the call, not to HTTP: the status is 200 and the body carries the
    // error.
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(json::parse(a.body), json({{"error", velto::testing_host::deep_refusal(call.cmd)}}));
    // An ordinary call on the same connection shows that the server consumed the whole deep body.
    // Leftover bytes would be read as the start of this request.
    c.send(ipc({{"cmd", "app|version"}}));
    EXPECT_EQ(json::parse(c.read_answer().body), json({{"ok", app_->context().identity.version}}));
  }
  // At the limit, a value is kept and handed back whole.
  const std::string value = velto::testing_host::nested_arrays(255);
  const std::string set = R"({"cmd":"store|set","args":{"path":"a.dat","key":"k","value":)" + value + "}}";
  c.send("POST /ipc HTTP/1.1\r\nHost: " + own_host() + "\r\nX-Velto-Token: " + token_ +
         "\r\nContent-Length: " + std::to_string(set.size()) + "\r\n\r\n" + set);
  EXPECT_EQ(json::parse(c.read_answer().body), json({{"ok", nullptr}}));
  c.send(ipc({{"cmd", "store|get"}, {"args", {{"path", "a.dat"}, {"key", "k"}}}}));
  // dump() writes compact text, so equal strings mean that each level came back.
  EXPECT_EQ(json::parse(c.read_answer().body).at("ok").at("value").dump(), value);
}

TEST_F(TestHostHttp, RoundTripsBridgeCalls) {
  Client c(server_->port());
  c.send(ipc({{"cmd", "hka_statuz"}, {"args", json::object()}}));
  Answer a = c.read_answer();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.headers.at("content-type"), "application/json");
  // An unknown command is still a successful HTTP exchange. The page tells failure from success by
  // the key, "error" or "ok".
  EXPECT_EQ(json::parse(a.body), json({{"error", "Command hka_statuz not found"}}));

  // A service call is answered from the executor's threads; args may be left out.
  c.send(ipc({{"cmd", "app|name"}}));
  a = c.read_answer();
  EXPECT_EQ(json::parse(a.body), json({{"ok", app_->context().identity.product_name}}));

  c.send(ipc({{"cmd", "sql|drop_everything"}, {"args", json::object()}}));
  a = c.read_answer();
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(json::parse(a.body).contains("error"));
}

TEST_F(TestHostHttp, ServesManyConnectionsAndPipelinedRequests) {
  // Client holds an io_context, which can be neither copied nor moved, so the vector keeps
  // pointers.
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 32; ++i) clients.push_back(std::make_unique<Client>(server_->port()));
  // Every connection has its call in flight before any answer is read.
  for (auto& c : clients) c->send(ipc({{"cmd", "app|identifier"}}) + ipc({{"cmd", "hka_statuz"}}));
  // On each connection the answers must come in the order of the requests, even if the unknown
  // command is refused before the service call has finished.
  for (auto& c : clients) {
    EXPECT_EQ(json::parse(c->read_answer().body), json({{"ok", app_->context().identity.identifier}}));
    EXPECT_EQ(json::parse(c->read_answer().body), json({{"error", "Command hka_statuz not found"}}));
  }
}

// Separates two kinds of fault. A bad JSON body inside a well-formed request gets 400 and the
// connection goes on; a bad or refused HTTP request ends the connection after the answer.
TEST_F(TestHostHttp, RefusesMalformedRequests) {
  struct Case {
    std::string name, raw;
    int status;
    bool closes;
  };
  const std::string tok = "X-Velto-Token: " + token_ + "\r\n";
  const std::string h = "Host: " + own_host() + "\r\n";
  // Sends the body as given with its true length and a valid token, so the JSON is the only thing
  // wrong.
  auto ipc_raw = [&](const std::string& body) {
    return "POST /ipc HTTP/1.1\r\n" + h + tok + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  // 64 MiB is 67,108,864 bytes, so the announced 67,108,865 is one too many. No body follows it,
  // which means the 413 has to come from the header alone. The large head carries 71,680 bytes in
  // one header.
  const Case cases[] = {
      {"body is not JSON", ipc_raw("{\"cmd\": "), 400, false},
      {"cmd missing", ipc_raw("{\"args\": {}}"), 400, false},
      {"cmd not a string", ipc_raw("{\"cmd\": 7}"), 400, false},
      {"body is an array", ipc_raw("[\"app|name\"]"), 400, false},
      {"garbage request line", "HELLO\r\n\r\n", 400, true},
      {"absolute-form target", "GET http://127.0.0.1/ HTTP/1.1\r\n" + h + "\r\n", 400, true},
      {"header without colon", "GET / HTTP/1.1\r\n" + h + "Broken header\r\n\r\n", 400, true},
      {"folded header", "GET / HTTP/1.1\r\n" + h + "X-A: 1\r\n  continued\r\n\r\n", 400, true},
      {"conflicting lengths", "POST /ipc HTTP/1.1\r\n" + h + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400,
       true},
      {"non-numeric length", "POST /ipc HTTP/1.1\r\n" + h + "Content-Length: -1\r\n\r\n", 400, true},
      {"missing Host", "GET / HTTP/1.1\r\n\r\n", 400, true},
      {"chunked body", "POST /ipc HTTP/1.1\r\n" + h + tok + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501, true},
      {"body over 64 MiB", "POST /ipc HTTP/1.1\r\n" + h + tok + "Content-Length: 67108865\r\n\r\n", 413, true},
      {"head too large", "GET / HTTP/1.1\r\n" + h + "X-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n", 431, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(server_->port());
    client.send(c.raw);
    const Answer a = client.read_answer();
    EXPECT_EQ(a.status, c.status);
    if (a.headers.count("content-type") && a.headers.at("content-type") == "application/json") {
      EXPECT_TRUE(json::parse(a.body).contains("error"));
    }
    // closed_by_server would block on an open connection, so it is asked only where a close is
    // due.
    if (c.closes) {
      EXPECT_TRUE(client.closed_by_server());
    } else {  // the connection still serves
      client.send("GET / HTTP/1.1\r\n" + h + "\r\n");
      EXPECT_EQ(client.read_answer().status, 200);
    }
  }
}

TEST_F(TestHostHttp, StreamsHubEventsToOpenStreams) {
  Client first(server_->port()), second(server_->port());
  for (Client* c : {&first, &second}) {
    c->send("GET /events?token=" + token_ + " HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n");
    // Both heads are read before anything is emitted, so both streams are open by then. The head
    // is matched as raw text, so the case of the header name matters here, unlike in read_answer.
    const std::string head = c->read_until("\r\n\r\n");
    ASSERT_NE(head.find("200 OK"), std::string::npos);
    ASSERT_NE(head.find("Content-Type: text/event-stream"), std::string::npos);
  }
  // An event from the hub (any thread) and one the page emits through the bridge.
  app_->events().emit("venta:registrada", json{{"id", 7}, {"total", "12.50"}});
  const Answer emitted = exchange(ipc({{"cmd", "event|emit"}, {"args", {{"event", "caja"}, {"payload", "abierta"}}}}));
  EXPECT_EQ(json::parse(emitted.body), json({{"ok", nullptr}}));

  for (Client* c : {&first, &second}) {
    std::string line = c->read_until("\n\n");
    // The payload starts after the six characters of "data: ". The two newlines left at the end
    // are whitespace to the JSON parser.
    ASSERT_EQ(line.rfind("data: ", 0), 0u);
    EXPECT_EQ(json::parse(line.substr(6)),
              json({{"event", "venta:registrada"}, {"payload", {{"id", 7}, {"total", "12.50"}}}}));
    // The hub's event was emitted first, so each stream must deliver the bridge's event second.
    line = c->read_until("\n\n");
    EXPECT_EQ(json::parse(line.substr(6)), json({{"event", "caja"}, {"payload", "abierta"}}));
  }
}

TEST_F(TestHostHttp, StreamThatWentAwayDoesNotDisturbOthers) {
  const std::string open = "GET /events?token=" + token_ + " HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n";
  // Held by pointer so that the connection can be closed in the middle of the test. Its head is
  // read first, so that it leaves as an open stream and not as a pending request.
  auto gone = std::make_unique<Client>(server_->port());
  gone->send(open);
  gone->read_until("\r\n\r\n");
  gone.reset();
  Client kept(server_->port());
  kept.send(open);
  kept.read_until("\r\n\r\n");
  // A write to a connection whose peer has gone can succeed at first and fail only later, so a
  // single event might not meet the failure. The kept stream must receive all three in order.
  for (int i = 0; i < 3; ++i) app_->events().emit("tick", i);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(json::parse(kept.read_until("\n\n").substr(6)), json({{"event", "tick"}, {"payload", i}}));
}

}  // namespace
}  // namespace velto::test_host
