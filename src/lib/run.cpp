// src/lib/run.cpp: the pieces of the start shared by the window and the test
// host: services in their fixed order, the dispatcher, the context. run() itself
// is in run_window.cpp, so that linking these does not pull in the web view.
#include "lib/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "lib/dispatch.hpp"
#include "runtime/services.hpp"

namespace velto {
namespace {

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "fatal: %s\n", what);
  std::abort();
}

struct ContextJob {
  const AssetTable* assets;
  std::optional<Result<AppContext>> result;
};

void* build_context_thread(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  job->result.emplace(build_app_context(*job->assets));
  return nullptr;
}

}  // namespace

void configure_host(ApplicationBuilder& builder) {
  builder.service("opener", make_opener_service)
      .service("fs", make_fs_service)
      .service("shell", make_shell_service)
      .service("updater", make_updater_service)
      .service("process", make_process_service)
      .service("http", make_http_service)
      .service("store", make_store_service)
      .service("sql", make_sql_service(pos_db_migrations()))  // last: the migration list of pos.db
      // The runtime's own services.
      .service("app", make_app_service)
      .service("event", make_event_service)
      .service("path", make_path_service)
      .service("window", make_window_service)
      .service("webview", make_webview_service);
  builder.commands([](Application& app) { return make_command_dispatcher(app); });
}

namespace {

// The port of an http://127.0.0.1:PORT or http://localhost:PORT origin; 0 for anything else.
int loopback_port(std::string_view origin) {
  std::string_view port;
  for (const std::string_view prefix : {"http://127.0.0.1:", "http://localhost:"})
    if (origin.rfind(prefix, 0) == 0) port = origin.substr(prefix.size());
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  const int value = std::stoi(std::string(port));
  return value <= 65535 ? value : 0;
}

}  // namespace

bool use_loopback_backend(AppContext& context, std::string_view url) {
  const std::string origin = origin_of(url);
  if (loopback_port(origin) == 0) return false;
  context.backend_origin = origin;
  context.content_security_policy = content_security_policy_for(origin, context.card_agent_port);
  return true;
}

bool use_loopback_card_agent(AppContext& context, std::string_view url) {
  const std::string origin = origin_of(url);
  const int port = loopback_port(origin);
  if (port == 0 || (url != origin && url != origin + "/")) return false;
  context.card_agent_port = port;
  context.permissions.http_scope = page_permission_set(port).http_scope;
  context.content_security_policy = content_security_policy_for(context.backend_origin, port);
  return true;
}

AppContext build_context_on_thread(const AssetTable& assets) {
  constexpr std::size_t kStack = 8u * 1024u * 1024u;  // building the context needs a deep stack
  ContextJob job{&assets, std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kStack) != 0 ||
      pthread_create(&thread, &attr, build_context_thread, &job) != 0)
    fatal("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.result || !job.result->ok()) {
    const HostError e = job.result ? job.result->error() : fail("sin contexto");
    std::fprintf(stderr, "error: no se pudo construir el contexto de la aplicación: %s (%s)\n",
                 e.operator_text.c_str(), e.diagnostic.c_str());
    std::exit(101);
  }
  return std::move(*job.result).value();
}

}  // namespace velto
