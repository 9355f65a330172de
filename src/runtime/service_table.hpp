// src/runtime/service_table.hpp: the one shape of a host service's dispatch. A
// static table names each command and the member function that answers it from
// the call's arguments (CallArgs); a name not in the table is "not found". A
// service whose work blocks (files, network, processes) runs its handlers on a
// blocking worker; the others answer on the call's own task.
#pragma once

#include <asio.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "runtime/call_args.hpp"
#include "runtime/executor.hpp"
#include "runtime/result.hpp"
#include "runtime/service.hpp"

namespace velto {

enum class RunsOn { task, worker };

template <class Service>
using CommandHandler = Result<nlohmann::json> (Service::*)(const CallArgs&);

template <class Service>
struct CommandTable {
  std::string_view service;  // "store": names the call in refusals
  RunsOn runs;
  std::map<std::string_view, CommandHandler<Service>> handlers;
};

template <class Service>
asio::awaitable<Result<nlohmann::json>> call_command(Service& service, const CommandTable<Service>& table,
                                                     Executor& executor, std::string_view command,
                                                     const nlohmann::json& args) {
  const auto it = table.handlers.find(command);
  if (it == table.handlers.end()) co_return unknown_service_command(table.service, command);
  const CallArgs a(args, table.service, command);
  const CommandHandler<Service> handler = it->second;
  if (table.runs == RunsOn::task) co_return (service.*handler)(a);
  auto work = [&service, handler, &a] { return (service.*handler)(a); };
  co_return co_await executor.on_worker(work);
}

}  // namespace velto
