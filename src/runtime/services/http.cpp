// src/runtime/services/http.cpp: the http service, the page's road to the card
// agent on loopback. `fetch` checks and keeps a request, `fetch_send` sends it
// once on a blocking worker, `fetch_read_body` hands its answer over; the
// transfer itself is http_exchange.cpp.
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "context/app_context.hpp"
#include "runtime/call_args.hpp"
#include "runtime/executor.hpp"
#include "runtime/log.hpp"
#include "runtime/services.hpp"
#include "runtime/services/http_exchange.hpp"

using nlohmann::json;

namespace velto {
namespace {

// Answers the page never read are dropped, oldest first, past this many.
constexpr std::size_t kMaxOpen = 64;

class HttpService final : public HostService {
 public:
  explicit HttpService(ServiceEnv& env) : env_(env) {}

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    const CallArgs a(args, "http", command);
    if (command == "fetch") co_return open(a);
    if (command == "fetch_send") co_return co_await send(a);
    if (command == "fetch_read_body") co_return read_body(a);
    if (command == "fetch_cancel_body") co_return cancel_body(a);
    if (command == "fetch_cancel") co_return cancel(a);
    co_return unknown_service_command("http", command);
  }

 private:
  using Exchange = std::shared_ptr<HttpExchange>;

  Result<json> open(const CallArgs& a) {
    HttpRequestSpec spec;
    auto method = a.text("method");
    if (!method) return std::move(method).error();
    auto url = a.text("url");
    if (!url) return std::move(url).error();
    auto timeout = a.integer("timeoutMs");
    if (!timeout) return std::move(timeout).error();
    auto body = a.optional_text("body");
    if (!body) return std::move(body).error();
    if (const json* headers = a.find("headers")) {
      if (!headers->is_object()) return a.invalid("headers", "must be an object of texts");
      for (const auto& [name, value] : headers->items()) {
        if (!value.is_string()) return a.invalid("headers", "must be an object of texts");
        spec.headers[name] = value.get<std::string>();
      }
    }
    spec.method = std::move(*method);
    spec.url = std::move(*url);
    spec.timeout_ms = *timeout;
    spec.body = std::move(*body);
    auto checked = check_http_request(env_.context.permissions, std::move(spec));
    if (!checked) return std::move(checked).error();

    std::lock_guard lock(mutex_);
    if (open_.size() >= kMaxOpen && !drop_oldest_answered())
      return fail("Hay demasiadas solicitudes HTTP abiertas; espere a que terminen.", "http: 64 requests open");
    const std::int64_t rid = next_rid_++;
    open_.emplace(rid, std::make_shared<HttpExchange>(std::move(*checked)));
    return json{{"rid", rid}};
  }

  // Invariant 1 of http_exchange.hpp: a request is handed to the network once,
  // so a second send of the same id is refused, not repeated.
  asio::awaitable<Result<json>> send(const CallArgs& a) {
    auto rid = a.integer("rid");
    if (!rid) co_return std::move(rid).error();
    Exchange exchange;
    {
      std::lock_guard lock(mutex_);
      const auto it = open_.find(*rid);
      if (it == open_.end()) co_return unknown(*rid);
      if (!sending_.insert(*rid).second)
        co_return fail("La solicitud HTTP " + std::to_string(*rid) + " ya se envió; no se repite.");
      exchange = it->second;
    }
    auto work = [exchange] {
      exchange->perform();
      return true;
    };
    co_await env_.executor.on_worker(work);

    if (const auto& f = exchange->failure()) {
      log_warn("http", f->diagnostic + (f->sent ? " (after sending)" : " (nothing sent)"));
      forget(*rid);
      co_return json{{"answered", false}, {"sent", f->sent}, {"kind", http_failure_name(f->kind)}, {"message", f->message}};
    }
    if (exchange->cancelled()) forget(*rid);  // answered after the page gave up: nobody reads it
    const HttpAnswer& answer = *exchange->answer();
    co_return json{{"answered", true}, {"status", answer.status}, {"headers", answer.headers}};
  }

  Result<json> read_body(const CallArgs& a) {
    auto rid = a.integer("rid");
    if (!rid) return std::move(rid).error();
    Exchange exchange = find(*rid);
    if (!exchange) return unknown(*rid);
    if (!exchange->answered()) return fail("La solicitud HTTP " + std::to_string(*rid) + " todavía no tiene respuesta.");
    forget(*rid);
    // Invalid UTF-8 reaches the page as U+FFFD: both transports write JSON with replacement.
    return json{{"body", exchange->take_body()}};
  }

  Result<json> cancel_body(const CallArgs& a) {
    auto rid = a.integer("rid");
    if (!rid) return std::move(rid).error();
    Exchange exchange = find(*rid);
    if (exchange && exchange->answered()) forget(*rid);
    return json(nullptr);
  }

  // Answers whether the request may have left; an id the service no longer
  // holds (finished and read, or never opened) counts as sent, the safe side.
  Result<json> cancel(const CallArgs& a) {
    auto rid = a.integer("rid");
    if (!rid) return std::move(rid).error();
    std::lock_guard lock(mutex_);
    const auto it = open_.find(*rid);
    if (it == open_.end()) return json{{"sent", true}};
    const bool sent = it->second->cancel();
    if (!sending_.contains(*rid) || it->second->finished()) {
      sending_.erase(*rid);
      open_.erase(it);
    }
    return json{{"sent", sent}};
  }

  Exchange find(std::int64_t rid) {
    std::lock_guard lock(mutex_);
    const auto it = open_.find(rid);
    return it == open_.end() ? nullptr : it->second;
  }

  void forget(std::int64_t rid) {
    std::lock_guard lock(mutex_);
    open_.erase(rid);
    sending_.erase(rid);
  }

  // Called with the lock held.
  bool drop_oldest_answered() {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      if (it->second->answered()) {
        sending_.erase(it->first);
        open_.erase(it);
        return true;
      }
    }
    return false;
  }

  static HostError unknown(std::int64_t rid) {
    return fail("La solicitud HTTP " + std::to_string(rid) + " no existe o ya terminó.");
  }

  ServiceEnv& env_;
  std::mutex mutex_;
  std::int64_t next_rid_ = 1;
  std::map<std::int64_t, Exchange> open_;  // by id, oldest first
  std::set<std::int64_t> sending_;
};

}  // namespace

std::unique_ptr<HostService> make_http_service(ServiceEnv& env) { return std::make_unique<HttpService>(env); }

}  // namespace velto
