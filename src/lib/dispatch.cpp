// src/lib/dispatch.cpp
#include "lib/dispatch.hpp"

#include <memory>

namespace velto {

// Looks a command up by name and runs it as its own task, which sends the outcome through the
// reply. An unknown name returns false without touching the reply, leaving the answer to the
// caller.
HostError command_not_available(std::string_view name) {
  return fail("El comando " + std::string(name) + " no está disponible en esta versión de VELTO.");
}

bool dispatch_command(std::span<const CommandSpec> table, CommandContext& ctx, std::string_view name,
                      nlohmann::json args, Reply reply) {
  const CommandSpec* spec = nullptr;
  for (const auto& s : table)
    if (s.name.size() == name.size() && s.name == name) {
      spec = &s;
      break;
    }
  if (spec == nullptr) return false;

  // The task outlives this call, so it owns the arguments and the reply but only points to the
  // spec and context; table and context must stay alive until it ends.
  ctx.executor.spawn([spec, &ctx, args = std::move(args), reply = std::move(reply)]() -> asio::awaitable<void> {
    Result<nlohmann::json> r = fail("Fallo interno: el comando no respondió.");
    try {
      const Args decoded(args, std::string(spec->name));
      r = co_await spec->run(decoded, ctx, *spec);
    } catch (const std::exception& e) {
      r = fail(std::string(spec->internal_failure) + ": " + e.what());
    }
    // Only successes are turned into JSON text; errors pass to the reply unchanged.
    if (r.ok() && spec->form == AnswerForm::json_text) r = nlohmann::json(r.value().dump());
    reply(std::move(r));
  });
  return true;
}

CommandDispatcher make_command_dispatcher(Application& app, std::span<const CommandSpec> table) {
  auto ctx = std::make_shared<CommandContext>(CommandContext{app, app.executor()});
  return [ctx, table](std::string_view name, nlohmann::json args, Reply reply) {
    return dispatch_command(table, *ctx, name, std::move(args), std::move(reply));
  };
}

}  // namespace velto
