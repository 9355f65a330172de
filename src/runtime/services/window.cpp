// src/runtime/services/window.cpp: the window service: the read-only getters,
// full screen on and off, and the maximise toggle, forwarded to the one window.
// The window marshals to its UI thread and may wait for it, so calls go from a
// blocking worker, never from a task thread.
#include <set>

#include "runtime/executor.hpp"
#include "runtime/services.hpp"
#include "runtime/call_args.hpp"
#include "runtime/window_control.hpp"

using nlohmann::json;

namespace velto {
namespace {

const std::set<std::string_view, std::less<>> kGetters = {
    "get_all_windows", "scale_factor",    "inner_position", "outer_position",     "inner_size",
    "outer_size",      "is_fullscreen",   "is_minimized",   "is_maximized",       "is_focused",
    "is_decorated",    "is_resizable",    "is_maximizable", "is_minimizable",     "is_closable",
    "is_visible",      "is_enabled",      "title",          "current_monitor",    "primary_monitor",
    "monitor_from_point", "available_monitors", "cursor_position", "theme",       "is_always_on_top",
};

Result<json> done(Result<void> r) {
  if (!r) return std::move(r).error();
  return json(nullptr);
}

class WindowService final : public HostService {
 public:
  explicit WindowService(ServiceEnv& env) : env_(env) {}

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    const CallArgs a(args, "window", command);
    const bool getter = kGetters.contains(command);
    if (!getter && command != "set_fullscreen" && command != "internal_toggle_maximize")
      co_return unknown_service_command("window", command);
    bool fullscreen = false;
    if (command == "set_fullscreen") {
      const json* v = a.find("value");
      if (!v) co_return a.invalid("value", "falta el valor requerido.");
      if (!v->is_boolean()) co_return a.invalid("value", "se esperaba true o false.");
      fullscreen = v->get<bool>();
    }
    WindowControl* w = env_.window ? env_.window() : nullptr;
    if (!w) co_return fail("La ventana no está disponible.");
    const std::string name(command);
    auto work = [w, name, getter, fullscreen]() -> Result<json> {
      if (getter) return w->get(name);
      if (name == "set_fullscreen") return done(w->set_fullscreen(fullscreen));
      return done(w->toggle_maximize());
    };
    co_return co_await env_.executor.on_worker(work);
  }

 private:
  ServiceEnv& env_;
};

}  // namespace

std::unique_ptr<HostService> make_window_service(ServiceEnv& env) { return std::make_unique<WindowService>(env); }

}  // namespace velto
