// src/hka_native/port_lister.hpp: the serial ports of the machine with their
// USB ids and texts. The platform lister uses libserialport (listing only: it
// refuses to open pseudo-terminals); a ports file named by the environment
// stands in for it (simulated devices); tests inject their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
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
  std::string manufacturer = {};  // USB manufacturer text as the descriptor has it (NULs too), may be empty
};

class PortLister {
 public:
  virtual ~PortLister() = default;
  // In the library's order; a failed listing is an empty list.
  virtual std::vector<ListedPort> list() = 0;
};

// Names a JSON file listed instead of the system's ports, read again on every
// listing: an array of {"puerto", "usb", "vid", "pid", "fabricante", "producto"}
// with the texts raw. Simulators and demos set it; an unreadable or malformed
// file is a failed listing.
inline constexpr std::string_view kSerialPortsFileVariable = "VELTO_SERIAL_PORTS_FILE";

// The ports of the file above, in its order; empty when it cannot be read or
// any entry is out of shape.
std::vector<ListedPort> read_ports_file(const std::filesystem::path& file);

// The ports file when the variable names one, else the platform's lister.
std::unique_ptr<PortLister> make_system_port_lister();
// The operating system's listing alone: one per platform file.
std::unique_ptr<PortLister> make_platform_port_lister();

}  // namespace velto::hka
