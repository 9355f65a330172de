// src/pinpad/pinpad_ports.hpp: the machine's serial ports as the page sees them,
// with the pin pad recognised among them. The listing itself is the port lister's
// (src/hka_native/port_lister.hpp). Blocking: call from a worker.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "hka_native/port_lister.hpp"

namespace velto::pinpad {

// The pin pads' USB vendor: recognised without looking at the texts.
inline constexpr std::uint16_t kPinpadVendorId = 0x1753;

// A USB descriptor text cut at its first NUL, then trimmed.
std::string limpiar_texto(std::string_view raw);

// Vendor 0x1753, else "{fabricante} {producto}" lower-cased holding one of the
// known names. Texts already cleaned.
bool es_pinpad(std::uint16_t vid, bool has_ids, std::string_view fabricante, std::string_view producto);

// {"puertos": [{puerto, usb, vid, pid, fabricante, producto, pinpad}, ...]} in
// the listing's order; a failed listing is an empty array.
nlohmann::json listar_puertos_json(hka::PortLister& lister);

}  // namespace velto::pinpad
