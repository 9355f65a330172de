// src/runtime/services/webview.cpp: the web-view service: the commands of
// kWebviewCommands (context/window_commands.hpp) about the one web view, which
// fills the one window. Asked of the window, so calls go from a blocking worker.
#include "context/window_commands.hpp"
#include "runtime/executor.hpp"
#include "runtime/service_table.hpp"
#include "runtime/services.hpp"
#include "runtime/window_control.hpp"

using nlohmann::json;

namespace velto {
namespace {

// Finds each command in one static table and runs its handler through call_command on
// env_.executor. The size and the devtools toggle are forwarded to the WindowControl that window()
// fetches, while the list of labels and the position are constants answered here. Handlers that
// need the window stop with its error when there is none.
class WebviewService final : public HostService {
 public:
  explicit WebviewService(ServiceEnv& env) : env_(env) {}

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    co_return co_await call_command(*this, table(), env_.executor, command, args);
  }

 private:
  static const CommandTable<WebviewService>& table() {
    static const CommandTable<WebviewService> table{"webview",
                                                    RunsOn::worker,
                                                    {{"get_all_webviews", &WebviewService::all},
                                                     {"internal_toggle_devtools", &WebviewService::toggle_devtools},
                                                     {"webview_position", &WebviewService::position},
                                                     {"webview_size", &WebviewService::size}}};
    return table;
  }

  // An unset env_.window and a null pointer from it end in the same error, so a handler past its
  // check holds a non-null pointer. It is fetched per call and not stored.
  Result<WindowControl*> window() const {
    WindowControl* w = env_.window ? env_.window() : nullptr;
    if (!w) return fail("La ventana no está disponible.");
    return w;
  }

  Result<json> all(const CallArgs&) { return json::array({"main"}); }

  // Nothing is measured, but the window is still checked, so a missing one gives an error instead
  // of 0,0.
  Result<json> position(const CallArgs&) {
    if (auto w = window(); !w) return std::move(w).error();
    return json{{"x", 0}, {"y", 0}};
  }

  // The window's inner size stands for the view's only as long as the view fills it.
  Result<json> size(const CallArgs&) {
    auto w = window();
    if (!w) return std::move(w).error();
    return w.value()->get("inner_size");
  }

  Result<json> toggle_devtools(const CallArgs&) {
    auto w = window();
    if (!w) return std::move(w).error();
    if (auto r = w.value()->toggle_devtools(); !r) return std::move(r).error();
    return json(nullptr);
  }

  ServiceEnv& env_;
};

}  // namespace

std::unique_ptr<HostService> make_webview_service(ServiceEnv& env) { return std::make_unique<WebviewService>(env); }

}  // namespace velto
