// Detection of the fiscal printer's port: USB first, stop at the bound serial,
// and the six outcomes, against simulated printers on real pseudo-terminals
// listed by an injected lister (pseudo-terminals are not USB devices).
#include <gtest/gtest.h>

#include <future>

#include "hka_native/detect.hpp"
#include "hka_native/fiscal_reading.hpp"
#include "hka_sim.hpp"

namespace velto::hka {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using velto::testing::FiscalPrinterSim;
using velto::testing::SilentPort;

// Gives detection a fixed list of ports in the order the test chose. list() returns a copy, so
// sorting or consuming the result leaves ports_ intact and one lister can serve several searches,
// as the busy test does.
class ListedPorts final : public PortLister {
 public:
  explicit ListedPorts(std::vector<ListedPort> ports) : ports_(std::move(ports)) {}
  std::vector<ListedPort> list() override { return ports_; }

 private:
  std::vector<ListedPort> ports_;
};

// A USB port with vendor and product ids. Passing an empty product makes the label fall back to
// those ids.
ListedPort usb(const std::string& name, std::string product = "FT232R USB UART") {
  return ListedPort{name, PortTransport::usb, true, 0x0403, 0x6001, std::move(product)};
}
// A port with no USB identity: it sorts behind the USB ones and is labelled "Desconocido".
ListedPort native(const std::string& name) { return ListedPort{name, PortTransport::other, false, 0, 0, ""}; }

// Short limits keep the tests fast where a port stays silent or held. A test in which detection
// must queue behind other exchanges needs longer ones.
constexpr DetectTimings kQuick{300ms, 400ms, 300ms};

// Port names in the order of the answer, which shows both which ports were examined and in what
// sequence.
std::vector<std::string> names(const json& j) {
  std::vector<std::string> out;
  for (const auto& p : j["ports"]) out.push_back(p["name"]);
  return out;
}

TEST(HkaDetect, KindLabelsAndUsbFirst) {
  EXPECT_EQ(port_kind_label(usb("a")), "USB · FT232R USB UART");
  // Without a product text the ids are printed as four hex digits each, zero-padded: 0x0403 and
  // 0x6001 give 0403:6001.
  EXPECT_EQ(port_kind_label(usb("a", "")), "USB 0403:6001");
  EXPECT_EQ(port_kind_label(ListedPort{"b", PortTransport::pci, false, 0, 0, ""}), "PCI");
  EXPECT_EQ(port_kind_label(ListedPort{"c", PortTransport::bluetooth, false, 0, 0, ""}), "Bluetooth");
  EXPECT_EQ(port_kind_label(native("d")), "Desconocido");

  // The two kinds are interleaved to show that sorting only moves USB ahead: u1 stays before u2,
  // and n1 before n2.
  std::vector<ListedPort> ports = {native("n1"), usb("u1"), native("n2"), usb("u2")};
  sort_ports_usb_first(ports);
  std::vector<std::string> order;
  for (const auto& p : ports) order.push_back(p.name);
  EXPECT_EQ(order, (std::vector<std::string>{"u1", "u2", "n1", "n2"}));
}

TEST(HkaDetect, StopsAtTheBoundSerialMatchedTrimmedAndUpperCased) {
  FiscalPrinterSim other({"--serial", "ZPA0000001"});
  FiscalPrinterSim bound;
  // The trailing carriage return makes the printer's side need trimming too, while the target
  // below brings spaces and lower case. Both sides reduce to ABC123.
  bound.control("set serial ABC123\r");
  FiscalPrinterSim after({"--serial", "ZPA0000003"});
  // The native port is listed first but sorted last, so the search meets the other printer, then
  // the bound one, and ends there.
  ListedPorts lister({native(after.port()), usb(other.port()), usb(bound.port())});

  const auto j = detect_fiscal_ports(lister, std::string("  abc123 "), kQuick);
  EXPECT_EQ(names(j), (std::vector<std::string>{other.port(), bound.port()}));  // the native port is never examined
  EXPECT_EQ(j["recommended"], bound.port());
  EXPECT_EQ(j["message"], "Impresora fiscal vinculada encontrada.");
  EXPECT_EQ(j["ok"], true);
  // Trimming and upper-casing serve the comparison only; the answer carries the serial as the
  // printer sent it.
  EXPECT_EQ(j["ports"][1]["serial"], "ABC123\r");
  // In the raw literal, \r is a backslash and a letter: the control character must leave escaped
  // in the JSON text.
  EXPECT_NE(j.dump().find(R"("serial":"ABC123\r")"), std::string::npos);
  EXPECT_EQ(j["ports"][0]["kind"], "USB · FT232R USB UART");
}

// Covers the outcomes other than the bound printer being found, which the test above checks.
TEST(HkaDetect, Outcomes) {
  FiscalPrinterSim printer({"--serial", "ZPA0000001", "--rif", "J-1"});
  FiscalPrinterSim no_status;
  // With this fault the printer still counts as fiscal, but its serial and rif come back null, as
  // the end of this test asserts.
  no_status.control("fault nos1");
  SilentPort silent;
  const std::string denied = "/dev/velto-denied";
  // Root opens every device: stand in for the operating system's refusal.
  const PortOpener open = [&](const std::string& name, Deadline give_up_at) -> Result<FiscalPort> {
    // Only this name is refused. Others reach the real open, so /dev/velto-missing fails for a
    // different reason and must not yield the permission message.
    if (name == denied) return fail("No se pudo abrir el puerto " + name + ": Permission denied");
    return FiscalPort::open(name, give_up_at);
  };

  // recommended is json so that one field can hold either a port name or null. ok is false only
  // for the empty list; finding no printer is still a completed search.
  struct Case {
    const char* name;
    std::vector<ListedPort> ports;
    std::optional<std::string> target;
    bool ok;
    json recommended;
    std::string message;
  };
  const Case cases[] = {
      {"no ports", {}, std::nullopt, false, nullptr,
       "No se encontraron puertos serie. Verifique que la impresora esté conectada y encendida; en Linux confirme "
       "que su driver creó /dev/ttyUSB* o /dev/ttyACM* (revise con `dmesg | grep tty`)."},
      {"one printer, no target", {native(silent.port()), native(printer.port())}, std::nullopt, true, printer.port(),
       "Impresora fiscal detectada."},
      {"one printer, other target", {native(printer.port())}, std::string("OTRA"), true, printer.port(),
       "Impresora fiscal detectada."},
      {"two fiscal, one without status", {native(printer.port()), native(no_status.port())}, std::nullopt, true,
       nullptr, "Se detectaron 2 impresoras fiscales; elija el puerto."},
      {"permission only", {native(denied), native(silent.port())}, std::nullopt, true, nullptr,
       "Se encontraron puertos serie pero no se pudieron abrir (permiso denegado). En Linux, agregue el usuario al "
       "grupo 'dialout' y reinicie sesión — el instalador .deb ya lo hace, así que cierre sesión y vuelva a entrar."},
      {"nothing fiscal", {native(silent.port()), native("/dev/velto-missing")}, std::nullopt, true, nullptr,
       "No se detectó ninguna impresora fiscal en los puertos disponibles."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListedPorts lister(c.ports);
    const auto j = detect_fiscal_ports(lister, c.target, kQuick, open);
    EXPECT_EQ(j["ok"], c.ok);
    EXPECT_EQ(j["recommended"], c.recommended);
    EXPECT_EQ(j["message"], c.message);
    // Without a match to stop at, each listed port appears in the answer, including those that
    // could not be opened or are not fiscal.
    EXPECT_EQ(j["ports"].size(), c.ports.size());
  }

  ListedPorts both({native(printer.port()), native(no_status.port())});
  const auto j = detect_fiscal_ports(both, std::nullopt, kQuick, open);
  EXPECT_EQ(j["ports"][0], (json{{"name", printer.port()}, {"kind", "Desconocido"}, {"is_fiscal", true},
                                 {"serial", "ZPA0000001"}, {"rif", "J-1"}}));
  EXPECT_EQ(j["ports"][1]["is_fiscal"], true);
  // j is const, and indexing a const json requires the key to exist, so a printer without status
  // must carry serial and rif as explicit nulls.
  EXPECT_EQ(j["ports"][1]["serial"], nullptr);
  EXPECT_EQ(j["ports"][1]["rif"], nullptr);
}

// Detection takes each port's turn like any read: run beside status reads of
// the same printer, neither sees the other's bytes.
TEST(HkaDetect, WaitsForTheTurnOfReadsOnThePort) {
  FiscalPrinterSim printer({"--serial", "ZPA0000001"});
  ListedPorts lister({native(printer.port())});
  // Declared after printer on purpose: a future from std::async blocks in its destructor until its
  // task ends, so the reads, which capture printer by reference, cannot outlive it.
  std::vector<std::future<json>> reads;
  // The async policy matters: deferred reads would run only at get(), after detection had
  // finished, and nothing would compete for the port.
  for (int i = 0; i < 6; ++i)
    reads.push_back(std::async(std::launch::async, [&] { return read_fiscal_status(printer.port()); }));
  // Several of the six reads may go first, so detection gets up to 20 s here; with the 300 ms of
  // kQuick it could report the port busy and recommend nothing.
  const auto j = detect_fiscal_ports(lister, std::nullopt, DetectTimings{1000ms, 1200ms, 20s});
  EXPECT_EQ(j["recommended"], printer.port()) << j.dump();
  EXPECT_EQ(j["ports"][0]["serial"], "ZPA0000001");
  for (auto& r : reads) EXPECT_EQ(r.get()["ok"], true);
}

// A port held past the wait, by this process or by another's lock on the
// device, is neither probed nor called "not fiscal": the search says it is busy.
TEST(HkaDetect, PortHeldPastTheWaitIsReportedBusy) {
  FiscalPrinterSim printer;
  ListedPorts lister({native(printer.port())});
  for (const bool elsewhere : {false, true}) {
    SCOPED_TRACE(elsewhere ? "flock of another open" : "an exchange of this process");
    // Scoped to one pass of the loop, so the first hold is released before the second kind is
    // taken on the same port.
    testing::PortHolder holder(printer.port(), elsewhere);
    const auto j = detect_fiscal_ports(lister, std::nullopt, kQuick);
    // False here means not examined; the message is what tells a busy port from one that is not a
    // fiscal printer.
    EXPECT_EQ(j["ports"][0]["is_fiscal"], false);
    EXPECT_EQ(j["recommended"], nullptr);
    EXPECT_EQ(j["message"], "Un puerto serie está ocupado con otra operación y no se pudo examinar. Intente detectar "
                            "de nuevo en unos segundos.");
  }
}

}  // namespace
}  // namespace velto::hka
