// Receipt printers through the real dispatcher: bytes land unchanged on the
// simulated printer's pseudo-terminal and loopback port, failures answer their
// Spanish texts, and print queues are staged on a fake spooler.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <future>
#include <numeric>

#include "lib/dispatch.hpp"
#include "printing/network_printer.hpp"
#include "printing/serial_printer.hpp"
#include "receipt_printer_sim.hpp"
#include "test_app.hpp"

namespace velto {
namespace {

using nlohmann::json;
using testing::FakeQueues;
using testing::FakeSpooler;
using testing::ReceiptPrinterSim;

// Sends print commands through the dispatcher to a simulated printer or to fake queues, and checks
// both the reply and the bytes that arrived. The rules for addresses, device paths, titles and
// error texts are called directly, without a printer. In the fixture, print() builds the arguments
// and call() turns the reply, which comes through a callback, into a value the test can wait for.
// The fake spoolers share one record of queues, which a test fills before the call and reads after
// it. Data holding all 256 byte values makes any translation on the way visible.
std::vector<std::uint8_t> every_byte_value() {
  std::vector<std::uint8_t> v(256);
  std::iota(v.begin(), v.end(), std::uint8_t{0});
  return v;
}

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    ApplicationBuilder b;
    app_ = b.paths(HostPaths{tmp_.path() / "config", tmp_.path() / "Downloads"})
               .build(testing_host::test_context());
    // ctx_ is built from app_ and is declared after it, so it is also destroyed before it.
    ctx_ = std::make_unique<CommandContext>(CommandContext{*app_, app_->executor()});
    // The factory holds a copy of the shared pointer, so every spooler it makes works on the
    // record the test reads. To start afresh a test must assign to *queues_; a new pointer in
    // queues_ would not reach the factory.
    ctx_->make_spooler = [q = queues_] { return std::make_unique<FakeSpooler>(q); };
  }

  Result<json> call(std::string_view name, json args = json::object()) {
    std::promise<Result<json>> p;
    auto f = p.get_future();
    EXPECT_TRUE(dispatch_command(own_commands(), *ctx_, name, std::move(args),
                                 [&p](Result<json> r) { p.set_value(std::move(r)); }));
    // 60 s is far above the 5 s after which a blocked connect or send gives up, so those failures
    // still come back as replies.
    if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return fail("test: no reply");
    return f.get();
  }
  // The bytes travel as a JSON array with one number for each byte, so values that are not valid
  // text pass unharmed.
  Result<json> print(const std::string& mode, const std::string& target, const std::vector<std::uint8_t>& data) {
    return call("raw_print", {{"mode", mode}, {"target", target}, {"data", data}});
  }
  static std::string text(const Result<json>& r) { return r.ok() ? "ok: " + r.value().dump() : r.error().operator_text; }

  testing_host::TempDir tmp_;
  std::shared_ptr<FakeQueues> queues_ = std::make_shared<FakeQueues>();
  std::unique_ptr<Application> app_;
  std::unique_ptr<CommandContext> ctx_;
};

TEST(PrintingRules, WindowsDeviceNamespace) {
  struct Case { std::string_view name, path; };
  // A name that begins with a backslash is left alone and others get the device prefix. Windows
  // needs that prefix from COM10 on, and it is harmless for lower numbers.
  const Case cases[] = {
      {"COM4", "\\\\.\\COM4"},
      {"COM12", "\\\\.\\COM12"},
      {"\\\\.\\COM3", "\\\\.\\COM3"},
      {"\\Device\\Serial0", "\\Device\\Serial0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printing::windows_device_path(c.name), c.path);
  }
}

TEST(PrintingRules, NetworkAddressGetsPort9100OnlyWithoutAColon) {
  struct Case { std::string_view target, address; };
  // A colon anywhere means the address is used as it stands, even with nothing after it, as in
  // impresora:. An IPv6 address therefore has to bring its own brackets and port. The empty target
  // is not refused here and becomes :9100.
  const Case cases[] = {
      {"192.168.1.50", "192.168.1.50:9100"},
      {"192.168.1.50:9101", "192.168.1.50:9101"},
      {"localhost", "localhost:9100"},
      {"impresora:", "impresora:"},
      {"[::1]:9100", "[::1]:9100"},
      {"", ":9100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(printing::network_address(c.target), c.address);
  }
}

TEST(PrintingRules, DocumentNameIsEpochMilliseconds) {
  using std::chrono::system_clock;
  EXPECT_EQ(printing::document_name(system_clock::time_point{} + std::chrono::milliseconds(1765958400123)),
            "1765958400123");
  // A time before the epoch gives 0 and no negative title.
  EXPECT_EQ(printing::document_name(system_clock::time_point{} - std::chrono::seconds(1)), "0");
  EXPECT_EQ(printing::document_name(system_clock::now()).size(), 13u);
}

TEST(PrintingRules, PrintersErrorDebugForm) {
  EXPECT_EQ(printing::debug_form({"cupsCreateJob failed"}),
            "PrintersError { message: \"cupsCreateJob failed\", failure: JobFailure, backtrace: <disabled> }");
}

TEST_F(Printing, UnknownModeIsRefusedExactly) {
  // Modes are compared exactly, so another case or a blank at the end is unknown, and the text
  // repeats the mode untouched, even when it is empty.
  for (const auto* mode : {"Serial", "tcp", "", "network "}) {
    SCOPED_TRACE(mode);
    const auto r = print(mode, "x", {1});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operator_text, std::string("Modo de salida desconocido: ") + mode);
  }
}

TEST_F(Printing, NetworkBytesArriveUnchanged) {
  ReceiptPrinterSim sim;
  const auto bytes = every_byte_value();
  const auto r = print("network", sim.address(), bytes);
  ASSERT_TRUE(r.ok()) << text(r);
  EXPECT_EQ(r.value(), json("ok"));
  EXPECT_EQ(sim.received("tcp", bytes.size()), bytes);
}

TEST_F(Printing, BareHostGoesToPort9100) {
  std::unique_ptr<ReceiptPrinterSim> sim;
  // The command itself adds 9100 to a bare host, so the simulator has to sit on that very port
  // instead of one it may choose.
  try {
    sim = std::make_unique<ReceiptPrinterSim>(9100);
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 9100 is taken on this machine";
  }
  const auto r = print("network", "127.0.0.1", {0x1b, 0x40, 'A'});
  ASSERT_TRUE(r.ok()) << text(r);
  EXPECT_EQ(sim->received("tcp", 3), (std::vector<std::uint8_t>{0x1b, 0x40, 'A'}));
}

TEST_F(Printing, RefusedConnectionNamesTheAddressAsUsed) {
  ReceiptPrinterSim sim;
  ASSERT_EQ(sim.control("fault refuse"), "ok");
  const auto r = print("network", sim.address(), {1, 2});
  ASSERT_FALSE(r.ok());
  // Only the beginning is compared, because the reason after the address is the system's and may
  // vary.
  EXPECT_EQ(r.error().operator_text.rfind("No se pudo conectar a " + sim.address() + ": ", 0), 0u) << text(r);
}

TEST_F(Printing, UnansweredConnectGivesUpAtItsBound) {
  // A listener with a full backlog that never accepts: the next connect is
  // never answered, as with a printer switched off behind a switch.
  const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Linux keeps one finished connection more than the backlog, so a backlog of 0 still takes one,
  // and the four fillers below are more than enough to fill it.
  ASSERT_EQ(::listen(l, 0), 0);
  socklen_t len = sizeof a;
  ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because the connects beyond the first get no answer either and would hang the
    // test before the command ran.
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    (void)::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(c);
  }
  const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  const auto r = print("network", address, {1});
  // The sockets are closed before the assertions, since a failed ASSERT returns at once and would
  // leave them open.
  for (int c : fillers) ::close(c);
  ::close(l);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().operator_text, "No se pudo conectar a " + address + ": tiempo de espera agotado (5 s)");
}

TEST_F(Printing, SendToAPrinterThatNeverReadsGivesUpAtItsBound) {
  ReceiptPrinterSim sim;
  ASSERT_EQ(sim.control("fault never-read"), "ok");
  // More than the loopback socket buffers hold on both sides.
  const std::vector<std::uint8_t> bytes(64u << 20, 0x20);
  // Called directly, because print() would first turn the 67,108,864 bytes into as many JSON
  // numbers. A smaller send could fit in the buffers and succeed although nobody reads.
  const auto r = printing::print_network(sim.address(), bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().operator_text, "Error al enviar a " + sim.address() + ": tiempo de espera agotado (5 s)");
}

TEST_F(Printing, SerialBytesArriveUnchangedOnAPseudoTerminal) {
  ReceiptPrinterSim sim;
  // The values that matter here are control bytes: with a terminal's usual output processing 0x0a
  // would arrive as 0x0d 0x0a, and the comparison would fail.
  const auto bytes = every_byte_value();
  const auto r = print("serial", sim.pty(), bytes);
  ASSERT_TRUE(r.ok()) << text(r);
  EXPECT_EQ(r.value(), json("ok"));
  EXPECT_EQ(sim.received("serial", bytes.size()), bytes);
}

TEST_F(Printing, SerialPortInUseFailsInsteadOfMixingReceipts) {
  ReceiptPrinterSim sim;
  // Another print holding the port: its open descriptor and lock.
  const int holder = ::open(sim.pty().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // A flock belongs to the open descriptor and not to the process, so the command's own open of
  // the port meets it even though both run in this process.
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const auto r = print("serial", sim.pty(), {'X'});
  ::close(holder);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().operator_text, "No se pudo abrir el puerto " + sim.pty() + ": el puerto está en uso");
  // The refusal came before any byte was written, so no part of a receipt lands in the middle of
  // another.
  EXPECT_EQ(sim.state()["serial"], "");
  // Released, the same port prints again: nothing was kept by the failed call.
  EXPECT_TRUE(print("serial", sim.pty(), {'Y'}).ok());
  EXPECT_EQ(sim.received("serial", 1), std::vector<std::uint8_t>{'Y'});
}

TEST_F(Printing, SerialTargetThatIsNoDeviceIsNeverWritten) {
  // An ordinary file can be opened and written like a port, so a wrong target could destroy it.
  // Its content is read back at the end to show that the open itself did not truncate it either.
  const auto file = tmp_.path() / "pos.db";
  { std::ofstream(file) << "SQLite format 3"; }
  for (const std::string& target : {file.string(), std::string("/dev/no-such-port"), std::string("COM4")}) {
    SCOPED_TRACE(target);
    const auto r = print("serial", target, {'X'});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operator_text.rfind("No se pudo abrir el puerto " + target + ": ", 0), 0u) << text(r);
  }
  EXPECT_EQ(testing_host::read_file(file), "SQLite format 3");
}

TEST_F(Printing, EmptyDataAnswersOkOnAllThreeTransports) {
  ReceiptPrinterSim sim;
  queues_->names = {"Caja 1"};
  for (const auto& [mode, target] : std::vector<std::pair<std::string, std::string>>{
           {"serial", sim.pty()}, {"network", sim.address()}, {"printer", "Caja 1"}}) {
    SCOPED_TRACE(mode);
    const auto r = print(mode, target, {});
    ASSERT_TRUE(r.ok()) << text(r);
    EXPECT_EQ(r.value(), json("ok"));
  }
  const auto s = sim.state_after_connections(1);
  EXPECT_EQ(s["serial"], "");
  EXPECT_EQ(s["tcp"], "");
  // Empty data still makes the connection, so an unreachable printer would be noticed even with
  // nothing to send. The queue likewise gets one finished job without bytes.
  EXPECT_EQ(s["connections"], 1);
  ASSERT_EQ(queues_->jobs.size(), 1u);
  EXPECT_TRUE(queues_->jobs[0].bytes.empty());
  EXPECT_TRUE(queues_->jobs[0].finished);
}

TEST_F(Printing, QueueJobIsOneRawDocumentTitledInMilliseconds) {
  queues_->names = {"Oficina", "Caja 1"};
  const auto r = print("printer", "Caja 1", {0x1b, 0x40, 0x0a});
  ASSERT_TRUE(r.ok()) << text(r);
  ASSERT_EQ(queues_->jobs.size(), 1u);
  const auto& job = queues_->jobs[0];
  EXPECT_EQ(job.printer, "Caja 1");
  EXPECT_EQ(job.bytes, (std::vector<std::uint8_t>{0x1b, 0x40, 0x0a}));
  EXPECT_TRUE(job.finished);
  // The title is the time in milliseconds since the epoch, which has 13 digits at present.
  EXPECT_EQ(job.title.size(), 13u);
  EXPECT_EQ(job.title.find_first_not_of("0123456789"), std::string::npos);
  // Equal counts mean that each printer opened was closed again, on success as well as in the
  // failures tested below.
  EXPECT_EQ(queues_->opened, queues_->closed);
}

TEST_F(Printing, QueueNamesCompareExactly) {
  struct Case { std::vector<std::string> names; std::string target; bool found; };
  const Case cases[] = {
      {{"Caja 1", "caja 1"}, "caja 1", true},   // the exact one over one differing in case
      {{"Caja 1", "Caja 1"}, "Caja 1", true},   // the first of equal names
      {{"Caja 1"}, "caja 1", false},
      {{"Caja 1"}, "Caja 1 ", false},           // the host does not trim
      {{}, "Caja 1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    *queues_ = FakeQueues{};
    queues_->names = c.names;
    const auto r = print("printer", c.target, {'X'});
    if (c.found) {
      ASSERT_TRUE(r.ok()) << text(r);
      // Success alone would not show which queue was used, so the opened name is checked too; with
      // both spellings present it must be the exact one.
      EXPECT_EQ(queues_->opened_names, std::vector<std::string>{c.target});
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().operator_text, "No se encontró la impresora '" + c.target + "'");
      EXPECT_EQ(queues_->opened, 0);
    }
  }
}

TEST_F(Printing, QueueFailureAtAnyStepAnswersTheRecordAndClosesThePrinter) {
  struct Case { std::string step, message; };
  const Case cases[] = {
      {"open", "open failed"}, {"start", "start failed"}, {"write", "write failed"}, {"finish", "finish failed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    *queues_ = FakeQueues{};
    queues_->names = {"Caja 1"};
    // The fake fails at this step, so each row leaves the job at a different stage, from no
    // printer opened to all the bytes written.
    queues_->fail_at = c.step;
    const auto r = print("printer", "Caja 1", {'X'});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operator_text, "Error al imprimir en 'Caja 1': PrintersError { message: \"" + c.message +
                                           "\", failure: JobFailure, backtrace: <disabled> }");
    EXPECT_EQ(queues_->opened, queues_->closed);  // no handle left open
    // A receipt that was cut short must not count as finished, even when the finishing step is the
    // one that failed.
    for (const auto& job : queues_->jobs) EXPECT_FALSE(job.finished);
  }
}

TEST_F(Printing, ListPrintersNamesTheQueuesInTheSpoolersOrder) {
  queues_->names = {"Oficina", "Caja 1", "caja 1"};
  const auto r = call("list_printers");
  ASSERT_TRUE(r.ok()) << text(r);
  EXPECT_EQ(r.value(), json({"Oficina", "Caja 1", "caja 1"}));
  queues_->names.clear();
  const auto none = call("list_printers");
  ASSERT_TRUE(none.ok());
  // No printers must give an empty array and not null, so the caller can go through the list
  // without a special case.
  EXPECT_EQ(none.value(), json::array());
}

TEST_F(Printing, SystemSpoolerWithoutASchedulerListsNothingAndFindsNothing) {
  // CUPS pointed at a loopback port where no scheduler listens.
  ReceiptPrinterSim sim;
  ASSERT_EQ(sim.control("fault refuse"), "ok");
  ::setenv("CUPS_SERVER", sim.address().c_str(), 1);
  // Replaces the fake set up by the fixture, so the two calls below go through the system's own
  // spooler.
  ctx_->make_spooler = printing::make_system_spooler;
  // Both calls run while the variable is set, and the assertions wait until it is removed, so a
  // failed one cannot leave later tests pointed at this address.
  const auto listed = call("list_printers");
  const auto printed = print("printer", "VELTO_Recibos", {'X'});
  ::unsetenv("CUPS_SERVER");
  ASSERT_TRUE(listed.ok()) << text(listed);
  EXPECT_EQ(listed.value(), json::array());
  ASSERT_FALSE(printed.ok());
  EXPECT_EQ(printed.error().operator_text, "No se encontró la impresora 'VELTO_Recibos'");
}

TEST_F(Printing, TwoPrintsAtOnceRunIndependently) {
  ReceiptPrinterSim a, b;
  // Each call waits on a promise of its own, so two may be pending at once. The transports differ,
  // so neither print has to wait for the other's port.
  auto first = std::async(std::launch::async, [&] { return print("network", a.address(), {'A'}); });
  auto second = std::async(std::launch::async, [&] { return print("serial", b.pty(), {'B'}); });
  EXPECT_TRUE(first.get().ok());
  EXPECT_TRUE(second.get().ok());
  EXPECT_EQ(a.received("tcp", 1), std::vector<std::uint8_t>{'A'});
  EXPECT_EQ(b.received("serial", 1), std::vector<std::uint8_t>{'B'});
}

}  // namespace
}  // namespace velto
