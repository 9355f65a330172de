// src/runtime/services/event.cpp: the event service: the page's own events go
// out through the event hub to the transport; listen/unlisten keep ids so that
// the page's bookkeeping has something to hold.
#include <algorithm>
#include <map>
#include <mutex>

#include "runtime/events.hpp"
#include "runtime/service_table.hpp"
#include "runtime/services.hpp"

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
    static const CommandTable<EventService> table{
        "event",
        RunsOn::task,
        {{"listen", &EventService::listen},
         {"unlisten", &EventService::unlisten},
         {"emit", &EventService::emit},
         {"emit_to", &EventService::emit_to}},
    };
    co_return co_await call_command(*this, table, env_.executor, command, args);
  }

 private:
  static Result<std::string> event_name(const CallArgs& a) {
    auto event = a.text("event");
    if (!event) return event;
    if (!valid_event_name(*event)) return fail("Nombre de evento no válido: " + *event);
    return event;
  }

  Result<json> listen(const CallArgs& a) {
    auto event = event_name(a);
    if (!event) return std::move(event).error();
    std::lock_guard lock(mu_);
    const std::int64_t id = next_id_++;
    listeners_.emplace(id, std::move(*event));
    return json(id);
  }

  Result<json> unlisten(const CallArgs& a) {
    auto event = event_name(a);
    if (!event) return std::move(event).error();
    auto id = a.integer("id");
    if (!id) return std::move(id).error();
    std::lock_guard lock(mu_);
    listeners_.erase(*id);
    return json(nullptr);
  }

  Result<json> emit(const CallArgs& a) {
    auto event = event_name(a);
    if (!event) return std::move(event).error();
    const json* payload = a.find("payload");
    env_.events.emit(*event, payload ? *payload : json(nullptr));
    return json(nullptr);
  }

  // One window: any target names it, but the target must be there.
  Result<json> emit_to(const CallArgs& a) {
    auto event = event_name(a);
    if (!event) return std::move(event).error();
    const json* target = a.find("target");
    if (!target) return a.invalid("target", "falta el valor requerido.");
    if (!target->is_string() && !target->is_object()) return a.invalid("target", "se esperaba un texto o un objeto.");
    return emit(a);
  }

  ServiceEnv& env_;
  std::mutex mu_;  // guards listeners_ and next_id_
  std::map<std::int64_t, std::string> listeners_;
  std::int64_t next_id_ = 1;
};

}  // namespace

std::unique_ptr<HostService> make_event_service(ServiceEnv& env) { return std::make_unique<EventService>(env); }

}  // namespace velto
