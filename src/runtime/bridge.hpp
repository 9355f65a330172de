// src/runtime/bridge.hpp: one page call in, one answer out. "service|command"
// goes to a host service after the permission check; every other name goes to
// the own-command dispatcher. Transports (the window, the test host) only move
// {cmd, args} in and the answer out.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "runtime/result.hpp"
#include "runtime/service.hpp"

namespace velto {

// Called exactly once, from any thread. A rejection carries operator_text only.
using Reply = std::function<void(Result<nlohmann::json>)>;

// Answers false when it does not know `name` (the bridge then rejects with
// "Command {name} not found"); otherwise owns the call and replies later.
using CommandDispatcher = std::function<bool(std::string_view name, nlohmann::json args, Reply reply)>;

class Bridge {
 public:
  Bridge(const AppContext& context, Executor& executor,
         std::map<std::string, std::unique_ptr<HostService>, std::less<>>& services,
         CommandDispatcher dispatcher);

  // Returns at once; the answer comes through `reply`.
  void call(std::string_view cmd, nlohmann::json args, Reply reply);

 private:
  const AppContext& context_;
  Executor& executor_;
  std::map<std::string, std::unique_ptr<HostService>, std::less<>>& services_;
  CommandDispatcher dispatcher_;
};

// Logs the diagnostic of a rejection once and keeps only the operator text.
Reply logging_reply(std::string cmd, Reply reply);

}  // namespace velto
