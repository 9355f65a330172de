// src/hka_native/port_lister.cpp: the choice between the ports file and the
// platform's listing, made on every listing, and the file's reader.
#include "hka_native/port_lister.hpp"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace velto::hka {
namespace {

using Json = nlohmann::json;

// A text: null or absent is empty. False when it is something else.
bool read_text(const Json& entry, const char* key, std::string& out) {
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A USB id: null or absent is none. False for anything but 0..65535.
bool read_id(const Json& entry, const char* key, bool& present, std::uint16_t& out) {
  const auto it = entry.find(key);
  present = false;
  if (it == entry.end() || it->is_null()) return true;
  if (!it->is_number_integer()) return false;
  const auto v = it->get<std::int64_t>();
  if (v < 0 || v > 0xFFFF) return false;
  present = true;
  out = static_cast<std::uint16_t>(v);
  return true;
}

std::optional<ListedPort> port_from_entry(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto name = entry.find("puerto");
  if (name == entry.end() || !name->is_string() || name->get<std::string>().empty()) return std::nullopt;
  const auto usb = entry.find("usb");
  if (usb != entry.end() && !usb->is_boolean() && !usb->is_null()) return std::nullopt;
  ListedPort usb_port;
  bool has_vid = false, has_pid = false;
  if (!read_id(entry, "vid", has_vid, usb_port.vid) || !read_id(entry, "pid", has_pid, usb_port.pid) ||
      !read_text(entry, "fabricante", usb_port.manufacturer) || !read_text(entry, "producto", usb_port.product))
    return std::nullopt;

  // A port that is not USB keeps no ids or texts, whatever the file says.
  if (usb == entry.end() || !usb->is_boolean() || !usb->get<bool>()) {
    ListedPort plain;
    plain.name = name->get<std::string>();
    return plain;
  }
  usb_port.name = name->get<std::string>();
  usb_port.transport = PortTransport::usb;
  usb_port.has_usb_ids = has_vid && has_pid;
  if (!usb_port.has_usb_ids) usb_port.vid = usb_port.pid = 0;
  return usb_port;
}

class EnvironmentPortLister final : public PortLister {
 public:
  std::vector<ListedPort> list() override {
    const char* file = std::getenv(std::string(kSerialPortsFileVariable).c_str());
    if (file != nullptr && *file != '\0') return read_ports_file(file);
    return platform_->list();
  }

 private:
  std::unique_ptr<PortLister> platform_ = make_platform_port_lister();
};

}  // namespace

std::vector<ListedPort> read_ports_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const Json doc = Json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_array()) return {};
  std::vector<ListedPort> out;
  for (const auto& entry : doc) {
    auto port = port_from_entry(entry);
    if (!port) return {};
    out.push_back(std::move(*port));
  }
  return out;
}

std::unique_ptr<PortLister> make_system_port_lister() { return std::make_unique<EnvironmentPortLister>(); }

}  // namespace velto::hka
