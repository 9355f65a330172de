// placeholder: replaced by the real service.
#include "runtime/services.hpp"
namespace velto {
namespace {
class Stub final : public HostService {
 public:
  asio::awaitable<Result<nlohmann::json>> call(std::string_view command, const nlohmann::json&) override {
    co_return unknown_service_command("fs", command);
  }
};
}  // namespace
std::unique_ptr<HostService> make_fs_service(ServiceEnv&) { return std::make_unique<Stub>(); }
}  // namespace velto
