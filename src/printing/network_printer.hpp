// src/printing/network_printer.hpp: raw bytes to a receipt printer on a TCP port
// (9100 unless the target names one). Nothing is read back. Blocking: call from
// a worker, not the event loop.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace velto::printing {

// The target as given when it holds a colon anywhere, else with ":9100".
std::string network_address(std::string_view target);

// Connects within 5 s, sends every byte within 5 s, closes without reading.
// Failures: "No se pudo conectar a {address}: {cause}",
//           "Error al enviar a {address}: {cause}" (the address as used).
Result<void> print_network(std::string_view target, std::span<const std::uint8_t> bytes);

}  // namespace velto::printing
