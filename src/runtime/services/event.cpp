// src/runtime/services/event.cpp: the event service: the page's own events go
// out through the event hub to the transport; listen/unlisten keep ids so that
// the page's bookkeeping has something to hold.
#include <algorithm>
#include <map>
#include <mutex>

#include "runtime/events.hpp"
#include "runtime/services.hpp"
#include "runtime/call_args.hpp"

using nlohmann::json;

namespace velto {
namespace {

// Letters, digits, "-", "/", ":" and "_": the names reach the page's listeners
// and the logs as they are. ASCII only, whatever the locale.
bool valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

class EventService final : public HostService {
 public:
  explicit EventService(ServiceEnv& env) : env_(env) {}

  bool answers_at_once() const override { return true; }

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    const CallArgs a(args, "event", command);
    if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to")
      co_return unknown_service_command("event", command);
    auto event = a.text("event");
    if (!event) co_return std::move(event).error();
    if (!valid_event_name(*event)) co_return fail("Nombre de evento no válido: " + *event);

    if (command == "listen") {
      std::lock_guard lock(mu_);
      const std::int64_t id = next_id_++;
      listeners_.emplace(id, *event);
      co_return json(id);
    }
    if (command == "unlisten") {
      auto id = a.integer("id");
      if (!id) co_return std::move(id).error();
      std::lock_guard lock(mu_);
      listeners_.erase(*id);
      co_return json(nullptr);
    }
    if (command == "emit_to") {
      // One window: any target names it, but the target must be there.
      const json* target = a.find("target");
      if (!target) co_return a.invalid("target", "falta el valor requerido.");
      if (!target->is_string() && !target->is_object())
        co_return a.invalid("target", "se esperaba un texto o un objeto.");
    }
    const json* payload = a.find("payload");
    env_.events.emit(*event, payload ? *payload : json(nullptr));
    co_return json(nullptr);
  }

 private:
  ServiceEnv& env_;
  std::mutex mu_;  // guards listeners_ and next_id_
  std::map<std::int64_t, std::string> listeners_;
  std::int64_t next_id_ = 1;
};

}  // namespace

std::unique_ptr<HostService> make_event_service(ServiceEnv& env) { return std::make_unique<EventService>(env); }

}  // namespace velto
