// src/lib/commands_hka.cpp: the eight fiscal own commands: decode the arguments
// in the protocol's order, then hand over to src/hka_native: its serial reads
// on a blocking worker, its companion program through the shell service.
#include "lib/commands_hka.hpp"

#include "hka_native/detect.hpp"
#include "hka_native/fiscal_reading.hpp"
#include "hka_native/hka_companion.hpp"

namespace velto {
namespace {

using Json = nlohmann::json;
using Body = asio::awaitable<Result<Json>>;

}  // namespace

// The work handed to a blocking worker captures only pointers to the arguments,
// which live in this task's frame until the worker is done: with g++ 12 a
// coroutine lambda that owns a std::string was freed twice (heap corruption).

Body hka_run_command(const Args& a, CommandContext& ctx, const CommandSpec&) {
  VELTO_CO_TRY(port, a.text("port"));
  VELTO_CO_TRY(cmd, a.optional_text("cmd"));
  const CompanionRequest req{CompanionMode::run, std::move(port), std::move(cmd), {}};
  co_return co_await run_companion(ctx.app, req);
}

Body hka_emit_command(const Args& a, CommandContext& ctx, const CommandSpec&) {
  VELTO_CO_TRY(port, a.text("port"));
  VELTO_CO_TRY(commands, a.text_list("commands"));
  const CompanionRequest req{CompanionMode::emit, std::move(port), {}, std::move(commands)};
  co_return co_await run_companion(ctx.app, req);
}

Body hka_config_command(const Args& a, CommandContext& ctx, const CommandSpec&) {
  VELTO_CO_TRY(port, a.text("port"));
  VELTO_CO_TRY(commands, a.text_list("commands"));
  const CompanionRequest req{CompanionMode::config, std::move(port), {}, std::move(commands)};
  co_return co_await run_companion(ctx.app, req);
}

Body hka_close_z_command(const Args& a, CommandContext& ctx, const CommandSpec&) {
  VELTO_CO_TRY(port, a.text("port"));
  const CompanionRequest req{CompanionMode::close_z, std::move(port), {}, {}};
  co_return co_await run_companion(ctx.app, req);
}

Body hka_print_x_command(const Args& a, CommandContext& ctx, const CommandSpec&) {
  VELTO_CO_TRY(port, a.text("port"));
  const CompanionRequest req{CompanionMode::print_x, std::move(port), {}, {}};
  co_return co_await run_companion(ctx.app, req);
}

Body hka_report_command(const Args& a, CommandContext& ctx, const CommandSpec& self) {
  VELTO_CO_TRY(port, a.text("port"));
  VELTO_CO_TRY(kind, a.optional_text("kind"));
  auto work = [port, kind]() -> Result<Json> { return hka::read_fiscal_report(port, kind); };
  co_return co_await run_on_worker(ctx, self, work);
}

Body hka_status_command(const Args& a, CommandContext& ctx, const CommandSpec& self) {
  VELTO_CO_TRY(port, a.text("port"));
  auto work = [port]() -> Result<Json> { return hka::read_fiscal_status(port); };
  co_return co_await run_on_worker(ctx, self, work);
}

Body hka_detect_ports_command(const Args& a, CommandContext& ctx, const CommandSpec& self) {
  VELTO_CO_TRY(target, a.optional_text("targetSerial"));
  auto work = [target]() -> Result<Json> {
    auto lister = hka::make_system_port_lister();
    return hka::detect_fiscal_ports(*lister, target);
  };
  co_return co_await run_on_worker(ctx, self, work);
}

}  // namespace velto
