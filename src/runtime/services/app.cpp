// src/runtime/services/app.cpp: the app service: who this application is, from
// the context. Listener registration is accepted and answered with ids; the
// runtime sends no application-level events to listen for.
#include <atomic>

#include "context/app_context.hpp"
#include "runtime/services.hpp"
#include "runtime/call_args.hpp"

using nlohmann::json;

namespace velto {
namespace {

class AppService final : public HostService {
 public:
  explicit AppService(ServiceEnv& env) : env_(env) {}

  bool answers_at_once() const override { return true; }

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    const auto& id = env_.context.identity;
    if (command == "version") co_return json(id.version);
    if (command == "name") co_return json(id.product_name);
    if (command == "identifier") co_return json(id.identifier);
    if (command == "bundle_type") co_return json("deb");
    if (command == "runtime_version") co_return json("velto-runtime 1");
    if (command == "register_listener") co_return json(next_id_++);
    if (command == "remove_listener") {
      auto listener = CallArgs(args, "app", command).integer("id");
      if (!listener) co_return std::move(listener).error();
      co_return json(nullptr);
    }
    co_return unknown_service_command("app", command);
  }

 private:
  ServiceEnv& env_;
  std::atomic<std::int64_t> next_id_{1};
};

}  // namespace

std::unique_ptr<HostService> make_app_service(ServiceEnv& env) { return std::make_unique<AppService>(env); }

}  // namespace velto
