// src/hka_native/detect.hpp: the search for the serial port on which a fiscal
// printer answers, USB ports first, stopping at the one that carries the till's
// bound serial. Answers the JSON object of `hka_detect_ports`. Blocking. Each
// port is examined in its own turn, as every other exchange with the printer.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "hka_native/fiscal_port.hpp"
#include "hka_native/port_lister.hpp"

namespace velto::hka {

struct DetectTimings {
  std::chrono::milliseconds probe{1000};   // the answer to ENQ
  std::chrono::milliseconds status{1200};  // "S1" on a port that answered the probe
  // Waiting for a port that another exchange holds: one port's examination.
  std::chrono::milliseconds turn{2400};
};

// Stable: USB ports first, each group in the lister's order.
void sort_ports_usb_first(std::vector<ListedPort>& ports);
// "USB · {product}", "USB {vid}:{pid}", "PCI", "Bluetooth" or "Desconocido".
std::string port_kind_label(const ListedPort& port);

// How a listed port is opened; tests stand in for failures that root never sees.
using PortOpener = std::function<Result<FiscalPort>(const std::string& name, Deadline give_up_at)>;

nlohmann::json detect_fiscal_ports(PortLister& lister, const std::optional<std::string>& target_serial,
                                   const DetectTimings& t = {}, const PortOpener& open = FiscalPort::open);

}  // namespace velto::hka
