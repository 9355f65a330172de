// src/lib/commands_pinpad.hpp: the bodies of the pin pad's three own commands;
// the work (port listing, process look-up, ini rewrite and restart) runs on a
// blocking worker.
#pragma once

#include "lib/dispatch.hpp"

namespace velto {

asio::awaitable<Result<nlohmann::json>> pinpad_puertos_command(const Args&, CommandContext&, const CommandSpec&);
asio::awaitable<Result<nlohmann::json>> sitef_agente_command(const Args&, CommandContext&, const CommandSpec&);
asio::awaitable<Result<nlohmann::json>> sitef_corregir_puerto_command(const Args&, CommandContext&, const CommandSpec&);

}  // namespace velto
