// src/hka_native/detect.cpp
#include "hka_native/detect.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "hka_native/fiscal_port.hpp"
#include "hka_native/fiscal_reading.hpp"
#include "hka_protocol/frame.hpp"

namespace velto::hka {
namespace {

// Brings serials to one form for comparison; an all-blank text becomes empty. The casts matter
// because isspace and toupper are undefined for negative char values.
std::string trimmed_upper(std::string_view s) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Open failures carry the system's message inside a longer sentence, so this searches for
// fragments, in lower case, instead of comparing the whole text.
bool is_permission_failure(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* needle : {"permission denied", "os error 13", "access is denied", "permiso"})
    if (text.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace

void sort_ports_usb_first(std::vector<ListedPort>& ports) {
  // True only for USB against non-USB, so two ports of the same group count as equal and keep
  // their order: PCI a, USB b, PCI c, USB d becomes b, d, a, c.
  std::stable_sort(ports.begin(), ports.end(), [](const ListedPort& a, const ListedPort& b) {
    return (a.transport == PortTransport::usb) && (b.transport != PortTransport::usb);
  });
}

std::string port_kind_label(const ListedPort& port) {
  switch (port.transport) {
    case PortTransport::usb: {
      if (!port.product.empty()) return "USB · " + port.product;
      char ids[16];
      // Zero-padded to four hex digits each: vid 0x67b with pid 0x2303 reads "067b:2303".
      std::snprintf(ids, sizeof ids, "%04x:%04x", port.vid, port.pid);
      return std::string("USB ") + ids;
    }
    case PortTransport::pci:
      return "PCI";
    case PortTransport::bluetooth:
      return "Bluetooth";
    case PortTransport::other:
      break;
  }
  return "Desconocido";
}

// Examines the ports one at a time: open, send ENQ, expect a valid frame, then ask S1 for the
// serial. A failing port only leaves its entry non-fiscal or without a serial, and the search goes
// on. "ok" is false only when no port was listed at all.
nlohmann::json detect_fiscal_ports(PortLister& lister, const std::optional<std::string>& target_serial,
                                   const DetectTimings& t, const PortOpener& open) {
  using nlohmann::json;
  std::vector<ListedPort> ports = lister.list();
  if (ports.empty())
    return {{"ok", false},
            {"ports", json::array()},
            {"recommended", nullptr},
            {"message",
             "No se encontraron puertos serie. Verifique que la impresora esté conectada y encendida; en Linux "
             "confirme que su driver creó /dev/ttyUSB* o /dev/ttyACM* (revise con `dmesg | grep tty`)."}};
  sort_ports_usb_first(ports);

  std::optional<std::string> target;
  // A blank bound serial counts as none; kept as an empty target, it would match a printer that
  // reports an empty serial.
  if (target_serial) {
    auto t_up = trimmed_upper(*target_serial);
    if (!t_up.empty()) target = std::move(t_up);
  }

  json entries = json::array();
  std::vector<std::string> fiscal;
  bool permission_seen = false;
  bool busy_seen = false;
  for (const auto& lp : ports) {
    json entry = {{"name", lp.name}, {"kind", port_kind_label(lp)}, {"is_fiscal", false},
                  {"serial", nullptr}, {"rif", nullptr}};
    std::optional<std::string> serial;
    {
      // Each deadline starts from the current time, so a slow port takes nothing from the next
      // one. The default turn of 2400 ms outlasts the 1000 ms probe plus the 1200 ms status read
      // of another search holding the port.
      auto port = open(lp.name, Clock::now() + t.turn);
      if (!port) {
        if (port.error().operator_text == port_busy_text(lp.name)) busy_seen = true;
        if (is_permission_failure(port.error().operator_text)) permission_seen = true;
      } else if (port->write_byte(kEnq)) {
        auto frame = port->read_frame(Clock::now() + t.probe);
        // Three separate conditions: the read did not fail, a frame arrived (silence or EOT gives
        // an empty optional), and its contents parse. Stray bytes from some other device therefore
        // don't make it a printer.
        if (frame && frame.value() && parse_frame(*frame.value()).ok()) {
          entry["is_fiscal"] = true;
          // Asked after is_fiscal is set: a printer that answers ENQ but fails S1 is still listed
          // as fiscal, with a null serial, and cannot match the target.
          auto s = query_status_s1(port.value(), Clock::now() + t.status);
          if (s) {
            entry["serial"] = s->serial;
            entry["rif"] = s->rif;
            serial = s->serial;
          }
        }
      }
    }  // the port closes before the next one is examined
    // Read before the next line moves the entry away.
    const bool is_fiscal = entry["is_fiscal"].get<bool>();
    entries.push_back(std::move(entry));
    if (is_fiscal) fiscal.push_back(lp.name);
    // Returning here leaves the remaining ports unopened and absent from "ports".
    if (target && serial && trimmed_upper(*serial) == *target)
      return {{"ok", true}, {"ports", std::move(entries)}, {"recommended", lp.name},
              {"message", "Impresora fiscal vinculada encontrada."}};
  }

  json recommended = nullptr;
  std::string message;
  // Also reached when a bound serial was given but not found: a single printer with another serial
  // is still recommended, under this different message. With two or more, recommended stays null.
  // The busy and permission flags matter only when no printer answered, busy first.
  if (fiscal.size() == 1) {
    recommended = fiscal.front();
    message = "Impresora fiscal detectada.";
  } else if (fiscal.size() >= 2) {
    message = "Se detectaron " + std::to_string(fiscal.size()) + " impresoras fiscales; elija el puerto.";
  } else if (busy_seen) {
    // Most likely the printer itself, in another exchange: a later search finds it.
    message = "Un puerto serie está ocupado con otra operación y no se pudo examinar. Intente detectar de nuevo en "
              "unos segundos.";
  } else if (permission_seen) {
    message =
        "Se encontraron puertos serie pero no se pudieron abrir (permiso denegado). En Linux, agregue el usuario al "
        "grupo 'dialout' y reinicie sesión — el instalador .deb ya lo hace, así que cierre sesión y vuelva a entrar.";
  } else {
    message = "No se detectó ninguna impresora fiscal en los puertos disponibles.";
  }
  return {{"ok", true}, {"ports", std::move(entries)}, {"recommended", std::move(recommended)}, {"message", message}};
}

}  // namespace velto::hka
