// src/runtime/services/app.cpp: the app service: who this application is, from
// the context. Listener registration is accepted and answered with ids; the
// runtime sends no application-level events to listen for.
#include <atomic>

#include "context/app_context.hpp"
#include "runtime/service_table.hpp"
#include "runtime/services.hpp"

using nlohmann::json;

namespace velto {
namespace {

// Answers questions about the application's identity through a static command table that
// call_command searches by name. Version, name and identifier are read from the shared context at
// each call, while the bundle type and runtime version are constants. The only state that changes
// is the counter behind listener ids, and no listener is stored.
class AppService final : public HostService {
 public:
  explicit AppService(ServiceEnv& env) : env_(env) {}

  // Holds because the table says RunsOn::task and the handlers touch only memory; one that blocked
  // would stall the caller's thread.
  bool answers_at_once() const override { return true; }

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    static const CommandTable<AppService> table{
        "app",
        RunsOn::task,
        {{"version", &AppService::version},
         {"name", &AppService::name},
         {"identifier", &AppService::identifier},
         {"bundle_type", &AppService::bundle_type},
         {"runtime_version", &AppService::runtime_version},
         {"register_listener", &AppService::register_listener},
         {"remove_listener", &AppService::remove_listener}},
    };
    co_return co_await call_command(*this, table, env_.executor, command, args);
  }

 private:
  Result<json> version(const CallArgs&) { return json(env_.context.identity.version); }
  Result<json> name(const CallArgs&) { return json(env_.context.identity.product_name); }
  Result<json> identifier(const CallArgs&) { return json(env_.context.identity.identifier); }
  Result<json> bundle_type(const CallArgs&) { return json("deb"); }
  Result<json> runtime_version(const CallArgs&) { return json("velto-runtime 1"); }
  // The atomic post-increment gives simultaneous calls different ids, starting at 1.
  Result<json> register_listener(const CallArgs&) { return json(next_id_++); }
  Result<json> remove_listener(const CallArgs& a) {
    // The id is read only to reject a bad argument; an unknown or repeated one is still answered
    // with null.
    auto listener = a.integer("id");
    if (!listener) return std::move(listener).error();
    return json(nullptr);
  }

  ServiceEnv& env_;
  std::atomic<std::int64_t> next_id_{1};
};

}  // namespace

std::unique_ptr<HostService> make_app_service(ServiceEnv& env) { return std::make_unique<AppService>(env); }

}  // namespace velto
