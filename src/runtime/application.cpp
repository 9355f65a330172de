// src/runtime/application.cpp
#include "runtime/application.hpp"

namespace velto {

// Gathers service factories, paths and a dispatcher factory, then builds the application in a
// fixed order: environment, services, dispatcher, bridge. Each stage uses the ones before it, so
// the dispatcher factory can already look up services by name.
ApplicationBuilder& ApplicationBuilder::service(std::string name, ServiceFactory make) {
  services_.emplace_back(std::move(name), std::move(make));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::commands(DispatcherFactory make) {
  dispatcher_ = std::move(make);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::paths(HostPaths p) {
  paths_ = std::move(p);
  return *this;
}

std::unique_ptr<Application> ApplicationBuilder::build(AppContext context) {
  HostPaths paths = paths_ ? *paths_ : resolve_host_paths(context.identity.identifier);
  // The constructor is private and open to the builder as a friend, so make_unique could not call
  // it.
  std::unique_ptr<Application> app(new Application(std::move(context), std::move(paths)));
  app->env_ = std::make_unique<ServiceEnv>(ServiceEnv{
      app->context_, app->paths_, app->executor_, app->events_,
      [a = app.get()] { return a->window(); }});
  // The vector keeps the registration order, which the name-sorted map would lose.
  for (auto& [name, make] : services_) app->services_[name] = make(*app->env_);
  CommandDispatcher dispatcher = dispatcher_ ? dispatcher_(*app) : CommandDispatcher{};
  app->bridge_ = std::make_unique<Bridge>(app->context_, app->executor_, app->services_, std::move(dispatcher));
  return app;
}

Application::Application(AppContext context, HostPaths paths)
    : context_(std::move(context)), paths_(std::move(paths)) {}

// This body runs before any member is destroyed, so the executor is stopped while the services and
// bridge still exist.
Application::~Application() { executor_.stop(); }

HostService* Application::service(std::string_view name) {
  const auto it = services_.find(name);
  return it == services_.end() ? nullptr : it->second.get();
}

}  // namespace velto
