// src/hka_native/port_lister_libserialport.cpp: the system's port list through
// libserialport. Only names, transport and USB data are read; no port is opened.
#include <libserialport.h>

#include "hka_native/port_lister.hpp"

namespace velto::hka {
namespace {

class SerialPortLister final : public PortLister {
 public:
  std::vector<ListedPort> list() override {
    std::vector<ListedPort> out;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK || ports == nullptr) return out;
    for (sp_port** p = ports; *p != nullptr; ++p) {
      ListedPort lp;
      if (const char* n = sp_get_port_name(*p)) lp.name = n;
      switch (sp_get_port_transport(*p)) {
        case SP_TRANSPORT_USB: {
          lp.transport = PortTransport::usb;
          int vid = 0, pid = 0;
          if (sp_get_port_usb_vid_pid(*p, &vid, &pid) == SP_OK) {
            lp.has_usb_ids = true;
            lp.vid = static_cast<std::uint16_t>(vid);
            lp.pid = static_cast<std::uint16_t>(pid);
          }
          if (const char* prod = sp_get_port_usb_product(*p)) lp.product = prod;
          if (const char* maker = sp_get_port_usb_manufacturer(*p)) lp.manufacturer = maker;
          break;
        }
        case SP_TRANSPORT_BLUETOOTH:
          lp.transport = PortTransport::bluetooth;
          break;
        default:  // native ports: the library does not say whether they sit on PCI
          lp.transport = PortTransport::other;
          break;
      }
      if (!lp.name.empty()) out.push_back(std::move(lp));
    }
    sp_free_port_list(ports);
    return out;
  }
};

}  // namespace

std::unique_ptr<PortLister> make_platform_port_lister() { return std::make_unique<SerialPortLister>(); }

}  // namespace velto::hka
