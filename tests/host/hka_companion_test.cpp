// The five companion commands through the dispatcher and the shell service,
// against the stand-in companion program and the simulated printer: the
// argument vector, the private command file, time limits (shortened by the
// test-only divisor), failure texts, turns on the port shared with the reads,
// and an invoice from hka_emit to hka_status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "hka_native/fiscal_reading.hpp"
#include "hka_sim.hpp"
#include "lib/dispatch.hpp"
#include "hka_native/hka_companion.hpp"
#include "runtime/services.hpp"

namespace velto {
const AssetTable& test_asset_table();
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::FiscalPrinterSim;
namespace fs = std::filesystem;

class HkaCompanion : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = fs::temp_directory_path() / ("velto-hka-companion-" + std::to_string(::getpid()));
    fs::create_directories(tmp_);
    dll_ = tmp_ / "TfhkaNet.dll";
    std::ofstream(dll_) << "placeholder";
    log_ = tmp_ / "argv.json";
    ::setenv(kSidecarPathSetting, VELTO_HKA_SIDECAR_STANDIN, 1);
    ::setenv(kMakerLibrarySetting, dll_.c_str(), 1);
    ::setenv("HKA_SIDECAR_ARGV_LOG", log_.c_str(), 1);
    // 30 s -> 6 s, 15 s -> 3 s: room for a run that answers on a loaded machine
    // (under the sanitizers it takes over a second). Time-out tests set their own.
    ::setenv(kTestLimitDivisorSetting, "5", 1);
    ::unsetenv("HKA_SIDECAR_FAULT");

    auto ctx = build_app_context(test_asset_table());
    ASSERT_TRUE(ctx.ok());
    app_ = ApplicationBuilder()
               .service("shell", make_shell_service)
               .paths(HostPaths{tmp_ / "config", tmp_ / "Downloads"})
               .build(std::move(ctx).value());
    cctx_ = std::make_unique<CommandContext>(CommandContext{*app_, app_->executor()});
  }
  void TearDown() override {
    cctx_.reset();
    app_.reset();
    for (const char* k : {kSidecarPathSetting, kMakerLibrarySetting, "HKA_SIDECAR_ARGV_LOG", kTestLimitDivisorSetting,
                          "HKA_SIDECAR_FAULT"})
      ::unsetenv(k);
    std::error_code ec;
    fs::remove_all(tmp_, ec);
  }

  Result<json> call(std::string_view name, json args) {
    std::promise<Result<json>> p;
    auto f = p.get_future();
    EXPECT_TRUE(dispatch_command(own_commands(), *cctx_, name, std::move(args),
                                 [&p](Result<json> r) { p.set_value(std::move(r)); }));
    if (f.wait_for(60s) != std::future_status::ready) return fail("no answer in 60 s");
    return f.get();
  }
  json seen() {
    std::ifstream in(log_);
    return json::parse(in, nullptr, false);
  }
  static std::string text(const Result<json>& r) { return r.ok() ? r.value().get<std::string>() : r.error().operator_text; }

  fs::path tmp_, dll_, log_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<CommandContext> cctx_;
};

TEST_F(HkaCompanion, ArgumentVectorsAndThePrivateCommandFile) {
  FiscalPrinterSim sim;
  const std::string P = sim.port(), D = dll_.string();
  struct Case { const char* cmd; json args; std::vector<std::string> argv; bool file; };
  const Case cases[] = {
      {"hka_run", {{"port", P}}, {"--port", P, "--dll", D}, false},
      {"hka_run", {{"port", P}, {"cmd", nullptr}}, {"--port", P, "--dll", D}, false},
      {"hka_run", {{"port", P}, {"cmd", "I0X"}}, {"--port", P, "--dll", D, "--cmd", "I0X"}, false},
      {"hka_emit", {{"port", P}, {"commands", {"!000001000000001000UNO", "3", "101"}}},
       {"--port", P, "--emit", "--emit-file", "F", "--dll", D}, true},
      {"hka_config", {{"port", P}, {"commands", {"800", "80!HOLA", "810"}}},
       {"--port", P, "--config", "--config-file", "F", "--dll", D}, true},
      {"hka_print_x", {{"port", P}}, {"--port", P, "--dll", D, "--print-x"}, false},
      {"hka_close_z", {{"port", P}}, {"--port", P, "--dll", D, "--close-z"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump());
    fs::remove(log_);
    auto r = call(c.cmd, c.args);
    ASSERT_TRUE(r.ok()) << r.error().operator_text;
    EXPECT_TRUE(json::accept(text(r))) << text(r);
    const json s = seen();
    auto argv = s["argv"].get<std::vector<std::string>>();
    if (c.file) {
      const std::string f = argv[4];
      const std::string base = std::string(c.cmd) + "_" + std::to_string(::getpid()) + ".json";
      EXPECT_EQ(fs::path(f).filename(), base);
      EXPECT_EQ(s["file"], (json{{"commands", c.args["commands"]}}.dump()));
      EXPECT_EQ(s["file_mode"], 0600);
      EXPECT_EQ(s["dir_mode"], 0700);
      EXPECT_FALSE(fs::exists(f));
      EXPECT_FALSE(fs::exists(fs::path(f).parent_path()));
      argv[4] = "F";
    }
    EXPECT_EQ(argv, c.argv);
  }
}

TEST_F(HkaCompanion, AnswerThenHangResolvesAtOnceAndTheProgramIsEnded) {
  ::setenv(kTestLimitDivisorSetting, "1", 1);  // the full 30 s: the answer must not wait for it
  ::setenv("HKA_SIDECAR_FAULT", "answer-then-hang", 1);
  FiscalPrinterSim sim;
  const auto started = std::chrono::steady_clock::now();
  auto r = call("hka_emit", {{"port", sim.port()}, {"commands", {"!000001000000001000UNO", "101"}}});
  ASSERT_TRUE(r.ok()) << r.error().operator_text;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  EXPECT_EQ(json::parse(text(r))["success"], true);
  const auto pid = seen()["pid"].get<pid_t>();
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(10ms);
  EXPECT_NE(::kill(pid, 0), 0) << "the stand-in still runs";
}

TEST_F(HkaCompanion, SilenceAnswersTheTimeOutTexts) {
  ::setenv("HKA_SIDECAR_FAULT", "hang-silent", 1);
  FiscalPrinterSim sim;
  struct Case { const char* cmd; const char* divisor; std::chrono::milliseconds limit; const char* message; };
  const Case cases[] = {
      {"hka_emit", "50", 600ms,
       "Tiempo de espera agotado con la impresora fiscal. La venta continúa; la factura queda pendiente de emisión."},
      {"hka_config", "50", 300ms,
       "La impresora no respondió al comando de programación (15 s). Suele ser que lo rechazó en su estado actual: "
       "revise que tenga papel, la tapa cerrada y que no haya un documento fiscal abierto."},
      {"hka_close_z", "1000", 600ms,
       "El cierre Z no terminó a tiempo (10 min) y se detuvo la operación. Revise la impresora fiscal: el Reporte Z "
       "pudo haberse impreso."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    ::setenv(kTestLimitDivisorSetting, c.divisor, 1);
    json args = {{"port", sim.port()}};
    if (std::string(c.cmd) != "hka_close_z") args["commands"] = {"3"};
    const auto started = std::chrono::steady_clock::now();
    auto r = call(c.cmd, args);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operator_text, c.message);
    EXPECT_GE(took, c.limit);
    EXPECT_LT(took, c.limit + 3s);
  }
}

TEST_F(HkaCompanion, OutputAndExitCases) {
  FiscalPrinterSim sim;
  ::setenv("HKA_SIDECAR_FAULT", "stderr-exit1", 1);
  auto r = call("hka_emit", {{"port", sim.port()}, {"commands", {"3"}}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().operator_text, "El sidecar no devolvió respuesta. stderr: boom");

  ::setenv("HKA_SIDECAR_FAULT", "json-then-exit2", 1);
  r = call("hka_run", {{"port", sim.port()}});
  ASSERT_TRUE(r.ok()) << r.error().operator_text;
  EXPECT_EQ(json::parse(text(r))["printer_connected"], true);
}

TEST_F(HkaCompanion, RefusalsBeforeAnythingStarts) {
  FiscalPrinterSim sim;
  const fs::path not_a_program = tmp_ / "not-a-program";
  std::ofstream(not_a_program) << "\x7f" "garbage";
  fs::permissions(not_a_program, fs::perms::owner_all);
  struct Case { const char* name; const char* setting; std::string value; std::string port; std::string message; };
  const Case cases[] = {
      {"missing program", kSidecarPathSetting, "/nonexistent/hka-sidecar", sim.port(),
       "No se pudo localizar el sidecar fiscal: no existe /nonexistent/hka-sidecar"},
      {"program that cannot start", kSidecarPathSetting, not_a_program.string(), sim.port(),
       "No se pudo lanzar el sidecar fiscal: Exec format error"},
      {"relative library path", kMakerLibrarySetting, "TfhkaNet.dll", sim.port(),
       "No se pudo localizar la biblioteca de la impresora fiscal: TfhkaNet.dll"},
      {"option as port", nullptr, "", "--close-z",
       "El puerto de la impresora fiscal no es válido: --close-z. Indique un puerto serie (por ejemplo /dev/ttyUSB0)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.setting) ::setenv(c.setting, c.value.c_str(), 1);
    fs::remove(log_);
    auto r = call("hka_emit", {{"port", c.port}, {"commands", {"3"}}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operator_text, c.message);
    EXPECT_FALSE(fs::exists(log_)) << "the stand-in ran";
  }
}

TEST_F(HkaCompanion, InvoiceThroughEmitAdvancesTheCounterThatStatusReads) {
  FiscalPrinterSim sim({"--last-invoice", "120"});
  auto status = [&] {
    auto r = call("hka_status", {{"port", sim.port()}});
    EXPECT_TRUE(r.ok());
    return json::parse(text(r));
  };
  EXPECT_EQ(status()["last_invoice"], 120);

  const json invoice = {"iR*V12345678", "iS*MARIA PEREZ", "i01NRO DE CONTROL: 00001234 | CAJA: C1",
                        "!000000862100001000ACETAMINOFEN 500MG", " 000000250000002000GASA ESTERIL", "3", "101"};
  auto r = call("hka_emit", {{"port", sim.port()}, {"commands", invoice}});
  ASSERT_TRUE(r.ok()) << r.error().operator_text;
  const auto answer = json::parse(text(r));
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer["invoice_number"], 121);
  EXPECT_EQ(status()["last_invoice"], 121);
  EXPECT_EQ(status()["invoices_today"], 1);

  // A run that prints but never answers: the call times out, the counter tells the truth.
  ::setenv("HKA_SIDECAR_FAULT", "print-no-answer", 1);
  // Its time-out, 3 s: long enough for the stand-in to start and print on a busy machine.
  ::setenv(kTestLimitDivisorSetting, "10", 1);
  r = call("hka_emit", {{"port", sim.port()}, {"commands", invoice}});
  ASSERT_FALSE(r.ok());
  ::unsetenv("HKA_SIDECAR_FAULT");
  ::setenv(kTestLimitDivisorSetting, "5", 1);
  EXPECT_EQ(status()["last_invoice"], 122);

  // The day closes through the companion; the host then reads that Z over the port.
  r = call("hka_close_z", {{"port", sim.port()}});
  ASSERT_TRUE(r.ok()) << r.error().operator_text;
  EXPECT_EQ(json::parse(text(r))["general_rate1_sale"], "172.42");
  r = call("hka_report", {{"port", sim.port()}, {"kind", "Z"}});
  ASSERT_TRUE(r.ok());
  const auto z = json::parse(text(r));
  EXPECT_EQ(z["ok"], true) << z.dump();
  EXPECT_EQ(z["last_z_number"], "1");
  EXPECT_EQ(z["last_invoice_number"], "122");
  EXPECT_EQ(z["general_rate1_sale"], "172.42");
  EXPECT_EQ(z["free_sales"], "100.00");
}

// A Z the till cannot confirm: the printer closes the day and answers nothing, and its
// reports stop half way until the fault is cleared; then its last Z reads back.
TEST_F(HkaCompanion, ZCutClosesTheDayWithoutAnswerAndCutsTheReportsUntilCleared) {
  FiscalPrinterSim sim;
  sim.control("set z_counter 41");
  auto r = call("hka_report", {{"port", sim.port()}, {"kind", "Z"}});
  ASSERT_TRUE(r.ok()) << r.error().operator_text;
  EXPECT_EQ(json::parse(text(r))["last_z_number"], "41");

  sim.control("fault zcut");
  r = call("hka_close_z", {{"port", sim.port()}});
  ASSERT_TRUE(r.ok()) << r.error().operator_text;
  EXPECT_EQ(json::parse(text(r))["ok"], false) << text(r);
  EXPECT_EQ(sim.state()["z_counter"], 42);
  for (const char* kind : {"X", "Z"}) {
    SCOPED_TRACE(kind);
    r = call("hka_report", {{"port", sim.port()}, {"kind", kind}});
    ASSERT_TRUE(r.ok()) << r.error().operator_text;
    const auto cut = json::parse(text(r));
    EXPECT_EQ(cut["ok"], false) << cut.dump();
    EXPECT_EQ(cut["message"], "La impresora no envió el reporte completo. Intente leerlo de nuevo.");
  }

  sim.control("fault none");
  r = call("hka_report", {{"port", sim.port()}, {"kind", "Z"}});
  ASSERT_TRUE(r.ok()) << r.error().operator_text;
  EXPECT_EQ(json::parse(text(r))["last_z_number"], "42");
  EXPECT_EQ(sim.state()["z_counter"], 42);
}

// The simulated printer keeps the rates and flags programmed on it, as the page
// programs them, and prices documents and reports with them: a fresh one has no IGTF.
TEST_F(HkaCompanion, RatesProgrammedOnAFreshPrinterPriceItsInvoicesAndReports) {
  FiscalPrinterSim sim;
  auto state = sim.state();
  EXPECT_EQ(state["rates"], (json{{"general", 1600}, {"reduced", 800}, {"additional", 3100}, {"igtf", 0}}));
  EXPECT_EQ(state["igtf_programmed"], false);

  // General 12.5 % and IGTF 2 %: rates no fixed figure could stand for.
  const json program = {"PJ5001", "PJ6316", "PT11250108001310010200", "Pt"};
  auto r = call("hka_config", {{"port", sim.port()}, {"commands", program}});
  ASSERT_TRUE(r.ok()) << r.error().operator_text;
  EXPECT_EQ(json::parse(text(r)), (json{{"ok", true}, {"sent", 4}, {"error", 0}, {"message", "Comandos aceptados."}}));
  state = sim.state();
  EXPECT_EQ(state["rates"], (json{{"general", 1250}, {"reduced", 800}, {"additional", 3100}, {"igtf", 200}}));
  EXPECT_EQ(state["flags"], (json{{"50", "01"}, {"63", "16"}}));
  EXPECT_EQ(state["igtf_programmed"], true);

  // Two items at the general rate (one of half a unit, so the base is rounded once per
  // rate), one reduced, one exempt; 500.00 Bs paid in foreign currency.
  const json invoice = {"!000010000000001000JARABE", "!000000000300000500GASA", "\"000001000000002000PAN",
                        " 000002500000001000AGUA", "3", "220000000050000", "101", "199"};
  r = call("hka_emit", {{"port", sim.port()}, {"commands", invoice}});
  ASSERT_TRUE(r.ok()) << r.error().operator_text;
  EXPECT_EQ(json::parse(text(r))["success"], true) << text(r);

  r = call("hka_report", {{"port", sim.port()}, {"kind", "X"}});
  ASSERT_TRUE(r.ok());
  const auto x = json::parse(text(r));
  EXPECT_EQ(x["general_rate1_sale"], "1000.02");  // 1000.00 + 0.015, rounded once
  EXPECT_EQ(x["general_rate1_tax"], "125.00");    // 12.5 % of 1000.02 = 125.0025
  EXPECT_EQ(x["reduced_rate2_sale"], "200.00");
  EXPECT_EQ(x["reduced_rate2_tax"], "16.00");
  EXPECT_EQ(x["free_sales"], "250.00");
  EXPECT_EQ(x["igtf_base"], "500.00");
  EXPECT_EQ(x["igtf_value"], "10.00");  // 2 %, not a fixed 3 %

  // With sales of the day the printer refuses to be programmed, and keeps its rates.
  r = call("hka_config", {{"port", sim.port()}, {"commands", {"PT11600108001310010300"}}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(json::parse(text(r))["ok"], false);
  EXPECT_EQ(sim.state()["rates"]["general"], 1250);
}

// Programming in any other form is refused and changes nothing; every command taken,
// refused or not, is in the printer's record.
TEST_F(HkaCompanion, MalformedProgrammingIsRefusedAndEveryCommandIsRecorded) {
  FiscalPrinterSim sim;
  const auto fresh = sim.state();
  for (const std::string c : {"PT1160010800131001030", "PT116001080013100103000", "PT21600108001310010300",
                              "PT1160010800131001030A", "PJ50", "PJ5O01", "PX"}) {
    auto r = call("hka_config", {{"port", sim.port()}, {"commands", {c}}});
    ASSERT_TRUE(r.ok()) << c;
    EXPECT_EQ(json::parse(text(r))["ok"], false) << c;
    const auto now = sim.state();
    EXPECT_EQ(now["rates"], fresh["rates"]) << c;
    EXPECT_EQ(now["flags"], fresh["flags"]) << c;
    EXPECT_EQ(now["commands_received"].back(), c);
  }
  auto r = call("hka_run", {{"port", sim.port()}, {"cmd", "RS00001230000123"}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(json::parse(text(r))["send_result"], true);
  EXPECT_EQ(sim.state()["commands_received"].back(), "RS00001230000123");
}

// A run of the program is an exchange with the printer: a read of the same port
// waits for it, and a run waits for a read, each answering busy past its wait.
TEST_F(HkaCompanion, RunsAndReadsTakeTurnsOnThePort) {
  ::setenv(kTestLimitDivisorSetting, "50", 1);  // the limits below are worked out at 1/50
  FiscalPrinterSim sim;
  const std::string busy = hka::port_busy_text(sim.port());

  ::setenv("HKA_SIDECAR_FAULT", "hang-silent", 1);  // ended at its limit, 2 min / 50
  std::promise<Result<json>> run;
  auto ran = run.get_future();
  ASSERT_TRUE(dispatch_command(own_commands(), *cctx_, "hka_run", {{"port", sim.port()}},
                               [&run](Result<json> r) { run.set_value(std::move(r)); }));
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!seen().is_object() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(seen().is_object()) << "the stand-in never started";
  EXPECT_EQ(hka::read_fiscal_status(sim.port(), {5s, 5s, 100ms}), (json{{"ok", false}, {"message", busy}}));
  ASSERT_EQ(ran.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(ran.get().ok());
  EXPECT_EQ(hka::read_fiscal_status(sim.port())["ok"], true);  // the port's turn came back with the run's end

  ::unsetenv("HKA_SIDECAR_FAULT");
  {
    testing::PortHolder read(sim.port(), false);  // the run's wait: 21 s / 50
    fs::remove(log_);
    auto r = call("hka_run", {{"port", sim.port()}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operator_text, busy);
    EXPECT_FALSE(fs::exists(log_)) << "the stand-in ran";
  }
  EXPECT_TRUE(call("hka_run", {{"port", sim.port()}}).ok());
}

}  // namespace
}  // namespace velto
