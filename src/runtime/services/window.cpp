// src/runtime/services/window.cpp: the window service: every command of the one
// list (context/window_commands.hpp), forwarded to the one window. The window
// marshals to its UI thread and may wait for it, so calls go from a blocking
// worker, never from a task thread.
#include "context/window_commands.hpp"
#include "runtime/executor.hpp"
#include "runtime/service_table.hpp"
#include "runtime/services.hpp"
#include "runtime/window_control.hpp"

using nlohmann::json;

namespace velto {
namespace {

// Turns window commands into calls on the WindowControl that env_.window supplies. Three commands
// have handlers of their own in the table; other names of kWindowCommands share get, which passes
// the command name on as the key. Arguments are checked before the window is fetched, so a bad one
// is reported even when there is no window. Actions without a value end in done, which turns
// success into JSON null and passes an error through.
Result<json> done(Result<void> r) {
  if (!r) return std::move(r).error();
  return json(nullptr);
}

// Integers and fractions both pass and become double; a string such as "12" is refused.
Result<double> coordinate(const CallArgs& a, std::string_view key) {
  const json* v = a.find(key);
  if (!v) return a.invalid(key, "falta el valor requerido.");
  if (!v->is_number()) return a.invalid(key, "se esperaba un número.");
  return v->get<double>();
}

class WindowService final : public HostService {
 public:
  explicit WindowService(ServiceEnv& env) : env_(env) {}

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    co_return co_await call_command(*this, table(), env_.executor, command, args);
  }

 private:
  static const CommandTable<WindowService>& table() {
    // Filled inside the initialiser, so the loop runs once, before any caller sees the table. A
    // name added to kWindowCommands becomes a getter by default; one that acts or takes arguments
    // needs its own entry in the braces.
    static const CommandTable<WindowService> table = [] {
      CommandTable<WindowService> t{"window",
                                    RunsOn::worker,
                                    {{"set_fullscreen", &WindowService::set_fullscreen},
                                     {"internal_toggle_maximize", &WindowService::toggle_maximize},
                                     {"monitor_from_point", &WindowService::monitor_from_point}}};
      // The rest of the list are getters without arguments (emplace keeps the above).
      for (const std::string_view name : kWindowCommands) t.handlers.emplace(name, &WindowService::get);
      return t;
    }();
    return table;
  }

  Result<WindowControl*> window() const {
    WindowControl* w = env_.window ? env_.window() : nullptr;
    if (!w) return fail("La ventana no está disponible.");
    return w;
  }

  Result<json> get(const CallArgs& a) {
    auto w = window();
    if (!w) return std::move(w).error();
    return w.value()->get(a.command());
  }

  Result<json> monitor_from_point(const CallArgs& a) {
    // With both coordinates bad, only x is reported.
    auto x = coordinate(a, "x");
    if (!x) return std::move(x).error();
    auto y = coordinate(a, "y");
    if (!y) return std::move(y).error();
    auto w = window();
    if (!w) return std::move(w).error();
    return w.value()->monitor_from_point(x.value(), y.value());
  }

  Result<json> set_fullscreen(const CallArgs& a) {
    const json* v = a.find("value");
    if (!v) return a.invalid("value", "falta el valor requerido.");
    // Only a JSON boolean passes: 1 or "true" is refused, so get<bool> below cannot meet another
    // type.
    if (!v->is_boolean()) return a.invalid("value", "se esperaba true o false.");
    auto w = window();
    if (!w) return std::move(w).error();
    return done(w.value()->set_fullscreen(v->get<bool>()));
  }

  Result<json> toggle_maximize(const CallArgs&) {
    auto w = window();
    if (!w) return std::move(w).error();
    return done(w.value()->toggle_maximize());
  }

  ServiceEnv& env_;
};

}  // namespace

std::unique_ptr<HostService> make_window_service(ServiceEnv& env) { return std::make_unique<WindowService>(env); }

}  // namespace velto
