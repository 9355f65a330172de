// src/runtime/bridge.cpp: the permission check and the road of each call: a task
// on the executor, or at once on the caller's thread for a service that answers
// from memory.
#include "runtime/bridge.hpp"

#include "context/app_context.hpp"
#include "runtime/executor.hpp"
#include "runtime/log.hpp"

namespace velto {

namespace {

// A service's answer; an exception escaping the service becomes a rejection.
asio::awaitable<Result<nlohmann::json>> answer_of(HostService* svc, const std::string& command,
                                                  const nlohmann::json& args) {
  Result<nlohmann::json> r = fail("Fallo interno: el servicio no respondió.");
  try {
    r = co_await svc->call(command, args);
  } catch (const std::exception& e) {
    r = fail(std::string("Fallo interno: ") + e.what());
  }
  co_return r;
}

// Runs a call of a service that answers at once to its end on this thread. Such
// a call never suspends, so run() returns as soon as the answer is there.
Result<nlohmann::json> answer_here(HostService* svc, const std::string& command, const nlohmann::json& args) {
  thread_local asio::io_context here;
  Result<nlohmann::json> r = fail("Fallo interno: el servicio no respondió.");
  asio::co_spawn(here, [&]() -> asio::awaitable<void> { r = co_await answer_of(svc, command, args); }, asio::detached);
  here.restart();
  here.run();
  return r;
}

}  // namespace

Bridge::Bridge(const AppContext& context, Executor& executor,
               std::map<std::string, std::unique_ptr<HostService>, std::less<>>& services,
               CommandDispatcher dispatcher)
    : context_(context), executor_(executor), services_(services), dispatcher_(std::move(dispatcher)) {}

Reply logging_reply(std::string cmd, Reply reply) {
  return [cmd = std::move(cmd), reply = std::move(reply)](Result<nlohmann::json> r) {
    if (r.ok()) {
      log_debug("bridge", cmd + " -> ok");
    } else {
      const auto& e = r.error();
      log_debug("bridge", cmd + " -> rejected: " + e.operator_text);
      if (!e.diagnostic.empty()) log_warn("bridge", cmd + ": " + e.diagnostic);
    }
    reply(std::move(r));
  };
}

void Bridge::call(std::string_view cmd, nlohmann::json args, Reply reply) {
  reply = logging_reply(std::string(cmd), std::move(reply));
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) {
    reply(fail("Los argumentos del comando " + std::string(cmd) + " deben ser un objeto."));
    return;
  }
  const auto bar = cmd.find('|');
  if (bar == std::string_view::npos) {
    if (!dispatcher_ || !dispatcher_(cmd, std::move(args), reply))
      reply(fail("Command " + std::string(cmd) + " not found"));
    return;
  }
  const auto service = cmd.substr(0, bar);
  const auto command = cmd.substr(bar + 1);
  if (!context_.permissions.allows(service, command)) {
    reply(fail("Command " + std::string(cmd) + " not allowed by ACL"));
    return;
  }
  const auto it = services_.find(service);
  if (it == services_.end()) {
    reply(fail("Command " + std::string(cmd) + " not found"));
    return;
  }
  HostService* svc = it->second.get();
  // A task costs two thread hops, more than an answer kept in memory.
  if (svc->answers_at_once()) {
    reply(answer_here(svc, std::string(command), args));
    return;
  }
  executor_.spawn([svc, command = std::string(command), args = std::move(args),
                   reply = std::move(reply)]() -> asio::awaitable<void> {
    Result<nlohmann::json> r = co_await answer_of(svc, command, args);
    reply(std::move(r));
  });
}

}  // namespace velto
