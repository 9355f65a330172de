// src/runtime/service.hpp: a host service that the page calls as "service|command".
// The bridge has already checked the permission set; a scoped service checks its
// own scope and refuses with its own message.
#pragma once

#include <asio.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

struct AppContext;
struct HostPaths;
class Executor;
class EventHub;
class WindowControl;

class HostService {
 public:
  virtual ~HostService() = default;
  // Runs as a task on the async runtime; blocking work goes through
  // Executor::on_worker. `args` is always a JSON object.
  virtual asio::awaitable<Result<nlohmann::json>> call(std::string_view command,
                                                        const nlohmann::json& args) = 0;
  // True for a service that answers from memory: its calls never suspend and
  // never block, so the bridge runs them on the caller's thread, not as a task.
  virtual bool answers_at_once() const { return false; }
};

// What a service may use. Lives as long as the application.
struct ServiceEnv {
  const AppContext& context;
  const HostPaths& paths;
  Executor& executor;
  EventHub& events;
  // The one window, once the transport has made it (null before, and in tests).
  std::function<WindowControl*()> window;
};

using ServiceFactory = std::function<std::unique_ptr<HostService>(ServiceEnv&)>;

// The common refusal for a command name a service does not have.
inline HostError unknown_service_command(std::string_view service, std::string_view command) {
  return fail("Command " + std::string(service) + "|" + std::string(command) + " not found");
}

}  // namespace velto
