// src/lib/commands_pinpad.cpp: decode, then hand over to src/pinpad on a
// blocking worker. Fresh listers and process tables per call: nothing is kept.
#include "lib/commands_pinpad.hpp"

#include "pinpad/pinpad_ports.hpp"
#include "pinpad/sitef_agent.hpp"

namespace velto {

using Json = nlohmann::json;
using Body = asio::awaitable<Result<Json>>;

// The work captures references to this task's locals, which live until the
// worker is done (see commands_hka.cpp on owning captures under g++ 12).
Body pinpad_puertos_command(const Args&, CommandContext& ctx, const CommandSpec& self) {
  auto work = []() -> Result<Json> {
    const auto lister = hka::make_system_port_lister();
    return pinpad::listar_puertos_json(*lister);
  };
  co_return co_await run_on_worker(ctx, self, work);
}

Body sitef_agente_command(const Args& a, CommandContext& ctx, const CommandSpec& self) {
  VELTO_CO_TRY(conocido, a.optional_text("conocido"));
  auto work = [&conocido]() -> Result<Json> {
    const auto processes = pinpad::make_system_agent_processes();
    return pinpad::buscar_agente_json(*processes, conocido);
  };
  co_return co_await run_on_worker(ctx, self, work);
}

Body sitef_corregir_puerto_command(const Args& a, CommandContext& ctx, const CommandSpec& self) {
  VELTO_CO_TRY(ini, a.text("ini"));
  VELTO_CO_TRY(ejecutable, a.text("ejecutable"));
  VELTO_CO_TRY(puerto, a.text("puerto"));
  const std::filesystem::path downloads = ctx.app.paths().download_dir;
  auto work = [&ini, &ejecutable, &puerto, &downloads]() -> Result<Json> {
    const auto processes = pinpad::make_system_agent_processes();
    auto backup = pinpad::corregir_y_reiniciar(*processes, ini, ejecutable, puerto, downloads);
    if (!backup) return std::move(backup).error();
    return Json(std::move(backup).value());
  };
  co_return co_await run_on_worker(ctx, self, work);
}

}  // namespace velto
