// The fiscal printer over a real pseudo-terminal: the link's reads against one
// deadline, the status and report exchanges, and hka_status / hka_report through
// the dispatcher, all against the simulated printer.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <future>

#include "hka_native/fiscal_reading.hpp"
#include "hka_sim.hpp"
#include "lib/dispatch.hpp"

namespace velto {
const AssetTable& test_asset_table();
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::FiscalPrinterSim;

constexpr hka::ReadingTimings kShort{600ms, 800ms, 300ms};

TEST(HkaSerial, NoiseBeforeStxIsSkipped) {
  FiscalPrinterSim sim({"--last-invoice", "41"});
  sim.control("fault noise");
  const auto j = hka::read_fiscal_status(sim.port(), kShort);
  EXPECT_EQ(j["ok"], true) << j.dump();
  EXPECT_EQ(j["last_invoice"], 41);
}

TEST(HkaSerial, FailuresOfTheStatusExchangeAreAnswers) {
  struct Case { const char* fault; std::string message; };
  const Case cases[] = {
      {"eot", "La impresora no respondió al status S1."},
      {"silence", "La impresora no respondió al status S1."},
      {"badlrc", "LRC inválido: calculado 0x"},
  };
  FiscalPrinterSim sim;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    sim.control(std::string("fault ") + c.fault);
    const auto j = hka::read_fiscal_status(sim.port(), kShort);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["message"].get<std::string>().substr(0, c.message.size()), c.message);
    EXPECT_EQ(j.size(), 2u);
  }
}

TEST(HkaSerial, StallInsideAFrameEndsAtTheDeadlinePlusOneRead) {
  FiscalPrinterSim sim;
  sim.control("fault stall");
  auto port = hka::FiscalPort::open(sim.port(), hka::Clock::now() + 1s);
  ASSERT_TRUE(port.ok()) << port.error().operator_text;
  const auto started = hka::Clock::now();
  auto s = hka::query_status_s1(port.value(), started + 600ms);
  const auto took = hka::Clock::now() - started;
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().operator_text, "Respuesta incompleta de la impresora (timeout).");
  EXPECT_GE(took, 600ms);
  EXPECT_LT(took, 600ms + hka::kPortTimeout + 300ms);  // the last read started before the deadline
}

TEST(HkaSerial, ReportCutShortOrDamagedIsNeverReadAsZeros) {
  FiscalPrinterSim sim;
  struct Case { const char* fault; const char* message; };
  const Case cases[] = {
      {"cut", "La impresora no envió el reporte completo. Intente leerlo de nuevo."},
      {"badblock", "El reporte de la impresora llegó con errores de verificación. Intente leerlo de nuevo."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    sim.control(std::string("fault ") + c.fault);
    const auto j = hka::read_fiscal_report(sim.port(), std::string("Z"), kShort);
    EXPECT_EQ(j, (json{{"ok", false}, {"report", "Z"}, {"error", 0}, {"message", c.message}}));
  }
}

// A read that cannot have the port within its wait says so; it never reaches the
// wire, so it cannot answer a protocol error made of another exchange's bytes.
TEST(HkaSerial, ReadOfAPortHeldPastTheWaitAnswersBusy) {
  FiscalPrinterSim sim;
  const std::string busy = "La impresora fiscal del puerto " + sim.port() +
                           " está ocupada con otra operación. Intente de nuevo en unos segundos.";
  for (const bool elsewhere : {false, true}) {
    SCOPED_TRACE(elsewhere ? "flock of another open" : "an exchange of this process");
    testing::PortHolder holder(sim.port(), elsewhere);
    EXPECT_EQ(hka::read_fiscal_status(sim.port(), kShort), (json{{"ok", false}, {"message", busy}}));
    EXPECT_EQ(hka::read_fiscal_report(sim.port(), std::string("z"), kShort),
              (json{{"ok", false}, {"report", "z"}, {"error", 0}, {"message", busy}}));
  }
  EXPECT_EQ(hka::read_fiscal_status(sim.port(), kShort)["ok"], true);  // free again once let go
}

// While an exchange holds the port, the terminal refuses other programs' opens
// (the exclusive mode); once it closes, the mode is gone, even though the
// printer's side keeps the terminal open.
TEST(HkaSerial, PortIsExclusiveFromOpenToClose) {
  FiscalPrinterSim sim;
  const auto exclusive = [&] {
    const int fd = ::open(sim.port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0);  // root passes the exclusive mode; others get EBUSY
    int on = -1;
    EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &on), 0);
    ::close(fd);
    return on != 0;
  };
  {
    auto port = hka::FiscalPort::open(sim.port(), hka::Clock::now() + 1s);
    ASSERT_TRUE(port.ok()) << port.error().operator_text;
    EXPECT_TRUE(exclusive());
  }
  EXPECT_FALSE(exclusive());
}

// A power cut armed in the simulator: the commands before it are taken, then
// nothing answers (S1 included) until the power is back, and a document left
// open by the cut never gets a number.
TEST(HkaSerial, PoweroffCutsAfterNCommandsAndDropsTheOpenDocument) {
  struct Case { int after; int acks; std::uint64_t invoices; };
  const Case cases[] = {
      {0, 0, 0},  // cut before the item
      {1, 1, 0},  // cut with the invoice open
      {2, 2, 1},  // the payment closed it: numbered before the cut
  };
  const char* invoice[] = {"!000000100000001000Producto", "101", "!000000100000001000Otro"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    FiscalPrinterSim sim({"--last-invoice", "100"});
    sim.control("fault poweroff " + std::to_string(c.after));
    int acks = 0;
    {
      auto port = hka::FiscalPort::open(sim.port(), hka::Clock::now() + 1s);
      ASSERT_TRUE(port.ok()) << port.error().operator_text;
      for (const char* command : invoice) {
        ASSERT_TRUE(port.value().write_frame(command).ok());
        auto answer = port.value().read_byte_until(hka::Clock::now() + 300ms);
        ASSERT_TRUE(answer.ok());
        if (answer.value() == std::optional<std::uint8_t>{0x06}) ++acks;
        else EXPECT_FALSE(answer.value().has_value()) << "only silence after the cut";
      }
    }
    EXPECT_EQ(acks, c.acks);
    EXPECT_EQ(hka::read_fiscal_status(sim.port(), kShort)["ok"], false);
    sim.control("fault none");
    const auto st = sim.state();
    EXPECT_EQ(st["last_invoice"], 100 + c.invoices);
    EXPECT_EQ(st["document_open"], false);
    EXPECT_EQ(hka::read_fiscal_status(sim.port(), kShort)["last_invoice"], 100 + c.invoices);
  }
}

class HkaCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = build_app_context(test_asset_table());
    ASSERT_TRUE(ctx.ok());
    const auto tmp = std::filesystem::temp_directory_path() / "velto-hka-serial-test";
    app_ = ApplicationBuilder().paths(HostPaths{tmp / "config", tmp / "Downloads"}).build(std::move(ctx).value());
    cctx_ = std::make_unique<CommandContext>(CommandContext{*app_, app_->executor()});
  }
  Result<json> call(std::string_view name, json args) {
    std::promise<Result<json>> p;
    auto f = p.get_future();
    EXPECT_TRUE(dispatch_command(own_commands(), *cctx_, name, std::move(args),
                                 [&p](Result<json> r) { p.set_value(std::move(r)); }));
    if (f.wait_for(30s) != std::future_status::ready) return fail("no answer in 30 s");
    return f.get();
  }
  std::unique_ptr<Application> app_;
  std::unique_ptr<CommandContext> cctx_;
};

TEST_F(HkaCommands, StatusAnswersTheExactJsonText) {
  FiscalPrinterSim sim({"--last-invoice", "41", "--serial", "ZPA2000343", "--rif", "J-40123456-7"});
  auto r = call("hka_status", {{"port", sim.port()}});
  ASSERT_TRUE(r.ok()) << r.error().operator_text;
  EXPECT_EQ(r.value(), json(R"({"invoices_today":0,"last_credit_note":0,"last_debit_note":0,"last_invoice":41,)"
                            R"("last_non_fiscal":0,"message":"","ok":true,"rif":"J-40123456-7",)"
                            R"("serial":"ZPA2000343","z_counter":0})"));
}

TEST_F(HkaCommands, ReportReadsTwoBlocksAcknowledgingEachBlockAndEnq) {
  FiscalPrinterSim sim({"--last-invoice", "41"});
  struct Case { json kind; const char* report; const char* echoed; };
  const Case cases[] = {{nullptr, "X", "X"}, {"x", "X", "x"}, {"ZZ", "X", "ZZ"}, {"z", "Z", "z"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.dump());
    json args = {{"port", sim.port()}};
    if (!c.kind.is_null()) args["kind"] = c.kind;
    auto r = call("hka_report", args);
    ASSERT_TRUE(r.ok()) << r.error().operator_text;
    const auto j = json::parse(r.value().get<std::string>());
    EXPECT_EQ(j["ok"], true) << j.dump();
    EXPECT_EQ(j["report"], c.report);
    EXPECT_EQ(j["machine_serial"], "ZPA2000343");
    EXPECT_EQ(j["last_invoice_number"], "41");
    EXPECT_EQ(j["last_z_number"], "0");
    EXPECT_EQ(j["raw_frame"].get<std::string>().substr(0, 5), "05 02");
    const auto st = sim.state();
    EXPECT_EQ(st["report_blocks_sent"], 2);
    EXPECT_EQ(st["acks_received"], 3);  // two ENQs and the block ended by ETB

    // The failure object repeats the kind exactly as sent.
    args["port"] = "/dev/velto-no-such-port";
    r = call("hka_report", args);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(json::parse(r.value().get<std::string>()),
              (json{{"ok", false}, {"report", c.echoed}, {"error", 0},
                    {"message", "No se pudo abrir el puerto /dev/velto-no-such-port: No such file or directory"}}));
  }
}

// Twenty reads started at once on one printer: each waits its turn on the port,
// so none sees another's bytes (a false "LRC inválido" or a report cut short).
TEST_F(HkaCommands, ConcurrentReadsOnOnePortAllSucceed) {
  FiscalPrinterSim sim({"--last-invoice", "41"});
  constexpr int kCalls = 20;
  std::vector<std::promise<Result<json>>> answers(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    const bool report = i % 2 == 0;
    ASSERT_TRUE(dispatch_command(own_commands(), *cctx_, report ? "hka_report" : "hka_status",
                                 {{"port", sim.port()}},
                                 [&answers, i](Result<json> r) { answers[i].set_value(std::move(r)); }));
  }
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i % 2 == 0 ? "hka_report " + std::to_string(i) : "hka_status " + std::to_string(i));
    auto f = answers[i].get_future();
    ASSERT_EQ(f.wait_for(60s), std::future_status::ready);
    auto r = f.get();
    ASSERT_TRUE(r.ok()) << r.error().operator_text;
    const auto j = json::parse(r.value().get<std::string>());
    EXPECT_EQ(j["ok"], true) << j.dump();
    if (i % 2 == 0) EXPECT_EQ(j["last_invoice_number"], "41");
    else EXPECT_EQ(j["last_invoice"], 41);
  }
}

TEST_F(HkaCommands, PortThatIsNoSerialDeviceIsNeverOpened) {
  for (const char* port : {"-x", "--close-z", "COM3", "/dev/../etc/passwd", "relative"}) {
    SCOPED_TRACE(port);
    auto r = call("hka_status", {{"port", port}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(json::parse(r.value().get<std::string>())["message"],
              std::string("No se pudo abrir el puerto ") + port + ": no es un puerto serie (se espera una ruta bajo /dev)");
  }
}

}  // namespace
}  // namespace velto
