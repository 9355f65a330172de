// src/pinpad/pinpad_ports.cpp
#include "pinpad/pinpad_ports.hpp"

#include <array>

#include "pinpad/text.hpp"

namespace velto::pinpad {

using Json = nlohmann::json;

std::string limpiar_texto(std::string_view raw) {
  // The cut comes before decoding and trimming, so bytes after the terminator can't reach the
  // page: "PPC930 \0xyz" becomes "PPC930".
  const auto nul = raw.find('\0');
  if (nul != std::string_view::npos) raw = raw.substr(0, nul);
  // Texts come from outside: keep the JSON answer valid UTF-8 whatever they hold.
  return std::string(trim_white_space(decode_leniently(raw)));
}

// The vendor id counts only with has_ids; otherwise vid is ignored and the texts decide.
bool es_pinpad(std::uint16_t vid, bool has_ids, std::string_view fabricante, std::string_view producto) {
  if (has_ids && vid == kPinpadVendorId) return true;
  // The needles are ASCII, so ASCII folding finds what full case folding would.
  const std::string both = ascii_lower(std::string(fabricante) + " " + std::string(producto));
  // Matched as substrings of the joined, lower-cased text: "Gertec" and "PPC930" give "gertec
  // ppc930", which holds two of them. The joining space also lets "pin pad" match across the two
  // texts.
  constexpr std::array<std::string_view, 6> kNames{"pinpad", "pin pad", "gertec", "ppc", "ingenico", "verifone"};
  for (auto name : kNames)
    if (both.find(name) != std::string::npos) return true;
  return false;
}

Json listar_puertos_json(hka::PortLister& lister) {
  Json puertos = Json::array();
  for (const auto& port : lister.list()) {
    // The defaults are the whole answer for a port that isn't USB, so the page finds the same keys
    // in each entry.
    Json p{{"puerto", decode_leniently(port.name)}, {"usb", false}, {"vid", nullptr}, {"pid", nullptr},
           {"fabricante", ""}, {"producto", ""}, {"pinpad", false}};
    if (port.transport == hka::PortTransport::usb) {
      const std::string fabricante = limpiar_texto(port.manufacturer);
      const std::string producto = limpiar_texto(port.product);
      p["usb"] = true;
      // Without ids, vid and pid stay null rather than showing a meaningless number.
      if (port.has_usb_ids) {
        p["vid"] = port.vid;
        p["pid"] = port.pid;
      }
      p["fabricante"] = fabricante;
      p["producto"] = producto;
      p["pinpad"] = es_pinpad(port.vid, port.has_usb_ids, fabricante, producto);
    }
    puertos.push_back(std::move(p));
  }
  return Json{{"puertos", std::move(puertos)}};
}

}  // namespace velto::pinpad
