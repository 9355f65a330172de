// src/printing/raw_print.hpp: the receipt printer's two own commands over the
// three transports. Each call opens its port, socket or queue and closes it
// again: nothing is kept between calls. Blocking: call from a worker.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "printing/spooler.hpp"
#include "runtime/result.hpp"

namespace velto::printing {

// `mode` is "serial", "network" or "printer" (exact); any other answers
// "Modo de salida desconocido: {mode}". The transport's failure is passed on
// unchanged.
Result<void> raw_print(const std::string& mode, const std::string& target, std::span<const std::uint8_t> data,
                       Spooler& spooler);

// The queues' names in the spooler's order; never fails (empty instead).
std::vector<std::string> list_printers(Spooler& spooler);

}  // namespace velto::printing
