// src/printing/raw_print.cpp
#include "printing/raw_print.hpp"

#include "printing/network_printer.hpp"
#include "printing/serial_printer.hpp"

namespace velto::printing {

// Hands the target and bytes unchanged to the one transport that the mode selects; only the queue
// branch and the listing use the spooler, and an unknown mode fails before any transport is
// called.
Result<void> raw_print(const std::string& mode, const std::string& target, std::span<const std::uint8_t> data,
                       Spooler& spooler) {
  if (mode == "serial") return print_serial(target, data);
  if (mode == "network") return print_network(target, data);
  if (mode == "printer") return print_to_queue(spooler, target, data);
  return fail("Modo de salida desconocido: " + mode);
}

std::vector<std::string> list_printers(Spooler& spooler) { return spooler.printer_names(); }

}  // namespace velto::printing
