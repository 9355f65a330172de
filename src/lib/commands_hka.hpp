// src/lib/commands_hka.hpp: the bodies of the eight fiscal own commands. The
// serial ones (status, report, detection) run on a blocking worker; the five
// companion ones start `hka-sidecar` through the shell service.
#pragma once

#include "lib/dispatch.hpp"

namespace velto {

asio::awaitable<Result<nlohmann::json>> hka_run_command(const Args&, CommandContext&, const CommandSpec&);
asio::awaitable<Result<nlohmann::json>> hka_emit_command(const Args&, CommandContext&, const CommandSpec&);
asio::awaitable<Result<nlohmann::json>> hka_config_command(const Args&, CommandContext&, const CommandSpec&);
asio::awaitable<Result<nlohmann::json>> hka_close_z_command(const Args&, CommandContext&, const CommandSpec&);
asio::awaitable<Result<nlohmann::json>> hka_print_x_command(const Args&, CommandContext&, const CommandSpec&);
asio::awaitable<Result<nlohmann::json>> hka_report_command(const Args&, CommandContext&, const CommandSpec&);
asio::awaitable<Result<nlohmann::json>> hka_status_command(const Args&, CommandContext&, const CommandSpec&);
asio::awaitable<Result<nlohmann::json>> hka_detect_ports_command(const Args&, CommandContext&, const CommandSpec&);

}  // namespace velto
