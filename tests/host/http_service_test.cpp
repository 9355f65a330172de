// The http service through the real bridge, against a server on loopback: what
// goes on the wire, what the page gets back, what never leaves, and the scope.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <thread>

#include "context/permissions.hpp"
#include "loopback_http_server.hpp"
#include "test_app.hpp"

using nlohmann::json;
using velto::testing::LoopbackHttpServer;

namespace velto {
namespace {

// The application with its http scope moved to `agent_origin`, as the test host does.
struct AgentApp {
  testing_host::TempDir tmp;
  std::unique_ptr<Application> app;

  explicit AgentApp(const std::string& agent_origin) {
    ApplicationBuilder builder;
    configure_host(builder);
    builder.paths(HostPaths{tmp.path() / "config", tmp.path() / "Downloads"});
    AppContext context = testing_host::test_context();
    if (!use_loopback_card_agent(context, agent_origin)) throw std::runtime_error("agent origin refused");
    app = builder.build(std::move(context));
  }
  Result<json> call(std::string_view cmd, json args) { return testing_host::call(*app, cmd, std::move(args)); }
  json ok(std::string_view cmd, json args) {
    auto r = call(cmd, std::move(args));
    EXPECT_TRUE(r.ok()) << cmd << ": " << (r.ok() ? "" : r.error().operator_text);
    return r.ok() ? r.value() : json();
  }
  std::string refused(std::string_view cmd, json args) {
    auto r = call(cmd, std::move(args));
    EXPECT_FALSE(r.ok()) << cmd << " was accepted: " << (r.ok() ? r.value().dump() : "");
    return r.ok() ? std::string() : r.error().operator_text;
  }
  std::int64_t open(json request) { return ok("http|fetch", std::move(request))["rid"].get<std::int64_t>(); }
  json send(std::int64_t rid) { return ok("http|fetch_send", {{"rid", rid}}); }
};

json request(const std::string& url, std::string method = "GET", std::int64_t timeout_ms = 10'000) {
  return {{"method", method}, {"url", url}, {"timeoutMs", timeout_ms}};
}

TEST(HttpService, SendsTheRequestOnceAndAnswersAnyStatus) {
  struct Case {
    std::string name;
    json request;
    std::string reply;
    std::vector<std::string> on_wire;  // pieces the server must have read
    long status;
    json headers;  // a few the page must get, lower-cased
    std::string body;
  };
  const std::string json_body = R"({"opmenu":"1"})";
  const Case cases[] = {
      {"POST with a JSON body",
       {{"method", "POST"}, {"path", "/api/menuTransaccion"}, {"headers", {{"Content-Type", "application/json"}}},
        {"body", json_body}},
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n\r\n{\"codigo\":\"00\"} \n",
       {"POST /api/menuTransaccion HTTP/1.1\r\n", "Content-Type: application/json\r\n", "Content-Length: 14\r\n",
        "\r\n\r\n" + json_body},
       200, {{"content-type", "application/json"}}, "{\"codigo\":\"00\"} \n"},
      {"GET without a body sends no content type",
       {{"method", "get"}, {"path", "/api/estado?x=1"}},
       "HTTP/1.1 404 Not Found\r\nX-Uno: a\r\nX-Uno: b\r\nContent-Length: 3\r\n\r\nno!",
       {"GET /api/estado?x=1 HTTP/1.1\r\n"}, 404, {{"x-uno", "a, b"}}, "no!"},
      {"a redirect is an answer, never followed",
       {{"method", "POST"}, {"path", "/api/ventaTransaccion"}},
       "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/otra\r\nContent-Length: 0\r\n\r\n",
       {"POST /api/ventaTransaccion HTTP/1.1\r\n", "Content-Length: 0\r\n"}, 302,
       {{"location", "http://127.0.0.1:1/otra"}}, ""},
      {"a server error resolves with its body",
       {{"method", "DELETE"}, {"path", "/x"}},
       "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nfallo",
       {"DELETE /x HTTP/1.1\r\n"}, 500, json::object(), "fallo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server(LoopbackHttpServer::Mode::answer, c.reply);
    AgentApp t(server.origin());
    json r = c.request;
    r["url"] = server.origin() + r["path"].get<std::string>();
    r.erase("path");
    r["timeoutMs"] = 10'000;
    const auto rid = t.open(r);
    const json sent = t.send(rid);
    ASSERT_EQ(sent["answered"], true) << sent.dump();
    EXPECT_EQ(sent["status"], c.status);
    for (const auto& [name, value] : c.headers.items()) EXPECT_EQ(sent["headers"][name], value) << name;
    EXPECT_EQ(t.ok("http|fetch_read_body", {{"rid", rid}})["body"], c.body);
    ASSERT_EQ(server.connections(), 1);
    const std::string wire = server.requests().at(0);
    for (const auto& piece : c.on_wire) EXPECT_NE(wire.find(piece), std::string::npos) << piece << " not in\n" << wire;
    if (!r.contains("body")) {
      EXPECT_EQ(wire.find("Content-Type"), std::string::npos) << wire;
    }
    EXPECT_EQ(wire.find("Expect:"), std::string::npos) << wire;
    // Read once: the answer is gone after it was handed over.
    EXPECT_NE(t.refused("http|fetch_read_body", {{"rid", rid}}), "");
  }
}

TEST(HttpService, TellsARequestThatNeverLeftFromOneThatMayHave) {
  struct Case {
    std::string name;
    std::optional<LoopbackHttpServer::Mode> server;  // none: nothing listens
    std::int64_t timeout_ms;
    std::string kind;
    bool sent;
  };
  const Case cases[] = {
      {"connection refused", std::nullopt, 10'000, "not_connected", false},
      {"read, then closed without an answer", LoopbackHttpServer::Mode::close_after_request, 10'000, "dropped", true},
      {"read, then nothing", LoopbackHttpServer::Mode::stall, 300, "timeout", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<LoopbackHttpServer> server;
    if (c.server) server.emplace(*c.server);
    const std::string origin = server ? server->origin() : "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closed_port());
    AgentApp t(origin);
    json r = request(origin + "/api/ventaTransaccion", "POST", c.timeout_ms);
    r["body"] = R"({"monto":"10.00"})";
    const auto rid = t.open(r);
    const json sent = t.send(rid);
    EXPECT_EQ(sent["answered"], false) << sent.dump();
    EXPECT_EQ(sent["kind"], c.kind) << sent.dump();
    EXPECT_EQ(sent["sent"], c.sent) << sent.dump();
    EXPECT_NE(sent["message"].get<std::string>(), "");
    // Never re-sent: one connection, one request, and the id is spent.
    if (server) {
      EXPECT_EQ(server->connections(), 1);
      EXPECT_NE(server->requests().at(0).find(R"({"monto":"10.00"})"), std::string::npos);
    }
    EXPECT_NE(t.refused("http|fetch_send", {{"rid", rid}}), "");
  }
}

TEST(HttpService, ASecondSendOfTheSameRequestIsRefusedNotRepeated) {
  LoopbackHttpServer server(LoopbackHttpServer::Mode::answer);
  AgentApp t(server.origin());
  const auto rid = t.open(request(server.origin() + "/a", "POST"));
  EXPECT_EQ(t.send(rid)["status"], 200);
  EXPECT_EQ(t.refused("http|fetch_send", {{"rid", rid}}), "La solicitud HTTP 1 ya se envió; no se repite.");
  EXPECT_EQ(server.connections(), 1);
}

TEST(HttpService, ACancelBeforeSendingKeepsTheRequestHome) {
  LoopbackHttpServer server(LoopbackHttpServer::Mode::answer);
  AgentApp t(server.origin());
  const auto rid = t.open(request(server.origin() + "/a", "POST"));
  EXPECT_EQ(t.ok("http|fetch_cancel", {{"rid", rid}}), json({{"sent", false}}));
  EXPECT_NE(t.refused("http|fetch_send", {{"rid", rid}}), "");
  EXPECT_EQ(server.connections(), 0);
}

TEST(HttpService, ACancelWhileTheServerHoldsTheRequestSaysItLeft) {
  LoopbackHttpServer server(LoopbackHttpServer::Mode::stall);
  AgentApp t(server.origin());
  const auto rid = t.open(request(server.origin() + "/api/ventaTransaccion", "POST", 60'000));
  auto done = std::make_shared<std::promise<Result<json>>>();
  auto answer = done->get_future();
  t.app->bridge().call("http|fetch_send", {{"rid", rid}}, [done](Result<json> r) { done->set_value(std::move(r)); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (server.requests().empty() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  ASSERT_EQ(server.requests().size(), 1u) << "the server never read the request";
  EXPECT_EQ(t.ok("http|fetch_cancel", {{"rid", rid}}), json({{"sent", true}}));
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto sent = answer.get();
  ASSERT_TRUE(sent.ok());
  EXPECT_EQ(sent.value()["kind"], "cancelled");
  EXPECT_EQ(sent.value()["sent"], true);
  EXPECT_EQ(server.connections(), 1);
}

TEST(HttpService, RefusesEveryAddressOutsideTheAgentsOrigin) {
  LoopbackHttpServer server(LoopbackHttpServer::Mode::answer);
  AgentApp t(server.origin());
  const std::string port = std::to_string(server.port());
  const std::string urls[] = {
      "https://127.0.0.1:" + port + "/",
      "http://127.0.0.1:5000/api/menuTransaccion",  // the agent's own port, moved away by the test
      "http://127.0.0.1:" + std::to_string(server.port() == 65535 ? 1 : server.port() + 1) + "/",
      "http://127.0.0.2:" + port + "/",
      "http://[::1]:" + port + "/",
      "http://ejemplo.test:" + port + "/",
      "http://127.0.0.1:" + port + "@ejemplo.test/",
      "http://usuario@127.0.0.1:" + port + "/",
      "http://usuario:clave@127.0.0.1:" + port + "/",
      "http://127.0.0.1:" + port + "\\@ejemplo.test/",
      "http://ejemplo.test#@127.0.0.1:" + port + "/",
      "http://localhost.:" + port + "/",
      "http://127.0.0.1:" + port + " /",
      "http://127.0.0.1:" + port + "/\r\nX: y",
      "http://127.1:" + port + "/",
      "http://2130706433:" + port + "/",
      "http://127.0.0.1/",
      "file:///etc/passwd",
      "127.0.0.1:" + port + "/",
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    EXPECT_EQ(t.refused("http|fetch", request(url)), "Dirección no permitida: " + url);
  }
  EXPECT_EQ(server.connections(), 0);
  // Both loopback names of the agent's origin are in.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(t.send(t.open(request("http://" + host + ":" + port + "/a")))["status"], 200);
  }
}

TEST(HttpService, ThePageSetAllowsOnlyPort5000OnLoopback) {
  const PermissionSet set = page_permission_set(5000);
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"http://127.0.0.1:5000/api/ventaTransaccion", true},
      {"http://localhost:5000/api/menuTransaccion", true},
      {"http://127.0.0.1:5000", true},
      {"https://127.0.0.1:5000/", false},
      {"http://127.0.0.1:5001/", false},
      {"http://127.0.0.1/", false},
      {"http://127.0.0.1:5000@ejemplo.test/", false},
      {"http://ejemplo.test:5000/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(http_allowed(set, c.url), c.allowed);
  }
}

TEST(HttpService, RefusesHeadersAndMethodsThatWouldBendTheMessage) {
  LoopbackHttpServer server(LoopbackHttpServer::Mode::answer);
  AgentApp t(server.origin());
  const std::string url = server.origin() + "/a";
  struct Case {
    json request;
    std::string refusal;
  };
  const Case cases[] = {
      {{{"method", "POST"}, {"url", url}, {"timeoutMs", 1000}, {"headers", {{"X-A", "1\r\nX-B: 2"}}}},
       "Encabezado HTTP no permitido: X-A"},
      {{{"method", "POST"}, {"url", url}, {"timeoutMs", 1000}, {"headers", {{"Host", "ejemplo.test"}}}},
       "Encabezado HTTP no permitido: Host"},
      {{{"method", "POST"}, {"url", url}, {"timeoutMs", 1000}, {"headers", {{"transfer-encoding", "chunked"}}}},
       "Encabezado HTTP no permitido: transfer-encoding"},
      {{{"method", "POST"}, {"url", url}, {"timeoutMs", 1000}, {"headers", {{"X A", "1"}}}},
       "Encabezado HTTP no permitido: X A"},
      {{{"method", "CONNECT"}, {"url", url}, {"timeoutMs", 1000}}, "Método HTTP no permitido: CONNECT"},
      {{{"method", "GET\r\nX"}, {"url", url}, {"timeoutMs", 1000}}, "Método HTTP no permitido: GET\r\nX"},
      {{{"method", "GET"}, {"url", url}, {"timeoutMs", 0}}, "El tiempo de espera de la solicitud HTTP no es válido."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(t.refused("http|fetch", c.request), c.refusal);
  }
  EXPECT_EQ(server.connections(), 0);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(HttpService, IgnoresTheEnvironmentsProxy) {
  LoopbackHttpServer agent(LoopbackHttpServer::Mode::answer);
  LoopbackHttpServer proxy(LoopbackHttpServer::Mode::answer, "HTTP/1.1 407 Proxy\r\nContent-Length: 0\r\n\r\n");
  const ScopedEnv lower("http_proxy", proxy.origin());
  const ScopedEnv upper("HTTP_PROXY", proxy.origin());
  const ScopedEnv all("ALL_PROXY", proxy.origin());
  const ScopedEnv none("NO_PROXY", "");
  AgentApp t(agent.origin());
  EXPECT_EQ(t.send(t.open(request(agent.origin() + "/a")))["status"], 200);
  EXPECT_EQ(agent.connections(), 1);
  EXPECT_EQ(proxy.connections(), 0);
}

TEST(HttpService, TheTestHostsAgentMustBeALoopbackOrigin) {
  struct Case {
    std::string url;
    bool taken;
  };
  const Case cases[] = {
      {"http://127.0.0.1:41234", true},
      {"http://localhost:41234/", true},
      {"http://127.0.0.1:41234/api", false},
      {"https://127.0.0.1:41234", false},
      {"http://ejemplo.test:41234", false},
      {"http://127.0.0.1:99999", false},
      {"http://127.0.0.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    AppContext context = testing_host::test_context();
    EXPECT_EQ(use_loopback_card_agent(context, c.url), c.taken);
    EXPECT_EQ(http_allowed(context.permissions, "http://127.0.0.1:41234/x"), c.taken);
    EXPECT_EQ(http_allowed(context.permissions, "http://127.0.0.1:5000/x"), !c.taken);
  }
}

}  // namespace
}  // namespace velto
