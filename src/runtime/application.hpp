// src/runtime/application.hpp: our web-view application. The builder takes the
// host services in their registration order and the own-command dispatcher; the
// application owns the executor, the services and the bridge. A transport (the
// WebKitGTK window, or the test host's HTTP listener) then runs it.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "context/app_context.hpp"
#include "runtime/bridge.hpp"
#include "runtime/events.hpp"
#include "runtime/executor.hpp"
#include "runtime/paths.hpp"
#include "runtime/service.hpp"

namespace velto {

class Application;

// Makes the own-command dispatcher once the application (executor, services) exists.
using DispatcherFactory = std::function<CommandDispatcher(Application&)>;

class ApplicationBuilder {
 public:
  // Services are created in the order they are registered.
  ApplicationBuilder& service(std::string name, ServiceFactory make);
  ApplicationBuilder& commands(DispatcherFactory make);
  ApplicationBuilder& paths(HostPaths p);  // default: resolved from the identifier
  std::unique_ptr<Application> build(AppContext context);

 private:
  std::vector<std::pair<std::string, ServiceFactory>> services_;
  DispatcherFactory dispatcher_;
  std::optional<HostPaths> paths_;
};

class Application {
 public:
  ~Application();
  const AppContext& context() const { return context_; }
  const HostPaths& paths() const { return paths_; }
  Executor& executor() { return executor_; }
  EventHub& events() { return events_; }
  Bridge& bridge() { return *bridge_; }
  HostService* service(std::string_view name);

  // The transport hands over its window once it exists (null: none).
  void attach_window(WindowControl* w) { window_ = w; }
  WindowControl* window() const { return window_; }

 private:
  friend class ApplicationBuilder;
  Application(AppContext context, HostPaths paths);

  AppContext context_;
  HostPaths paths_;
  Executor executor_;
  EventHub events_;
  std::atomic<WindowControl*> window_{nullptr};
  std::unique_ptr<ServiceEnv> env_;
  std::map<std::string, std::unique_ptr<HostService>, std::less<>> services_;
  std::unique_ptr<Bridge> bridge_;
};

}  // namespace velto
