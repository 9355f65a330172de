// src/lib/dispatch.hpp: the host's own commands, found by exact name. Each call
// becomes a task of its own; its arguments are decoded before any work starts.
// The work of each command lives in its own file under src/lib/commands_*.cpp.
#pragma once

#include <asio.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "lib/args.hpp"
#include "printing/spooler.hpp"
#include "runtime/application.hpp"
#include "runtime/bridge.hpp"

namespace velto {

struct CommandContext {
  Application& app;
  Executor& executor;
  // The print queues of this platform; tests put a fake spooler here.
  std::function<std::unique_ptr<printing::Spooler>()> make_spooler = printing::make_system_spooler;
};

enum class AnswerForm {
  json_text,  // the body's JSON object, sent as a string holding its JSON text
  plain,      // the body's value as it is ("ok", a path, a list of names)
};

struct CommandSpec {
  std::string_view name;
  AnswerForm form;
  // Prefix of the answer when the blocking worker itself fails ("Fallo interno").
  std::string_view internal_failure;
  asio::awaitable<Result<nlohmann::json>> (*run)(const Args& args, CommandContext& ctx,
                                                  const CommandSpec& self);
};

// The 13 commands of this build.
std::span<const CommandSpec> own_commands();

// Finds `name` in `table` (exact: length, then bytes). Unknown: false, nothing
// started. Known: a task is spawned and true is returned at once.
bool dispatch_command(std::span<const CommandSpec> table, CommandContext& ctx, std::string_view name,
                      nlohmann::json args, Reply reply);

// The dispatcher that run() installs: dispatch_command over own_commands().
CommandDispatcher make_command_dispatcher(Application& app,
                                          std::span<const CommandSpec> table = own_commands());

// Runs blocking `work` (returning Result<json>) on a worker; an exception there
// answers "{self.internal_failure}: {cause}". `work` is a named callable (see
// Executor::on_worker on why no temporaries sit inside a co_await).
template <class F>
asio::awaitable<Result<nlohmann::json>> run_on_worker(CommandContext& ctx, const CommandSpec& self, F& work) {
  std::string cause;
  try {
    co_return co_await ctx.executor.on_worker(work);
  } catch (const std::exception& e) {
    cause = e.what();
  } catch (...) {
    cause = "error desconocido";
  }
  co_return fail(std::string(self.internal_failure) + ": " + cause);
}

// Until a command's work is built into this build, it says so; never a made-up answer.
HostError command_not_available(std::string_view name);

}  // namespace velto
