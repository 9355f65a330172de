// src/hka_native/port_lister.hpp: the serial ports of the machine with their
// USB ids and texts. The system lister uses libserialport (listing only: it
// refuses to open pseudo-terminals); tests inject their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velto::hka {

enum class PortTransport { usb, pci, bluetooth, other };

struct ListedPort {
  std::string name;
  PortTransport transport = PortTransport::other;
  bool has_usb_ids = false;
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  std::string product;  // USB product text, may be empty
};

class PortLister {
 public:
  virtual ~PortLister() = default;
  // In the library's order; a failed listing is an empty list.
  virtual std::vector<ListedPort> list() = 0;
};

std::unique_ptr<PortLister> make_system_port_lister();

}  // namespace velto::hka
