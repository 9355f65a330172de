// src/lib/commands_printing.hpp: the bodies of the receipt printer's two own
// commands; the work (serial port, socket, print queue) runs on a blocking
// worker so no task thread waits on a printer.
#pragma once

#include "lib/dispatch.hpp"

namespace velto {

asio::awaitable<Result<nlohmann::json>> raw_print_command(const Args&, CommandContext&, const CommandSpec&);
asio::awaitable<Result<nlohmann::json>> list_printers_command(const Args&, CommandContext&, const CommandSpec&);

}  // namespace velto
