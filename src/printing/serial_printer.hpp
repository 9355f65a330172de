// src/printing/serial_printer.hpp: raw bytes to a receipt printer on a serial
// port (19200 baud, 8N1, no flow control, DTR left as it is). Nothing is read
// back. Blocking: call from a worker, not the event loop.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace velto::printing {

// The Windows device-namespace rule: a name without a leading backslash gets
// "\\.\" in front (so COM10 opens as well as COM4); one with it is kept.
std::string windows_device_path(std::string_view name);

// Opens `port` exclusively (a second print to a port in use fails instead of
// mixing two receipts), writes every byte within 5 s, closes. Here the port
// must be a character device under /dev: a path to an ordinary file is refused
// before anything is opened or written.
// Failures: "No se pudo abrir el puerto {port}: {cause}",
//           "Error al enviar por {port}: {cause}".
Result<void> print_serial(const std::string& port, std::span<const std::uint8_t> bytes);

}  // namespace velto::printing
