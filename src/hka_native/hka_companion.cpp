// src/hka_native/hka_companion.cpp
#include "hka_native/hka_companion.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "hka_native/fiscal_port.hpp"
#include "hka_protocol/text.hpp"
#include "runtime/log.hpp"
#include "runtime/posix_io.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the fiscal companion program once per request and hands back what it printed. The overload
// taking a shell service checks the port name, finds the maker's library, writes the command file
// if the mode needs one, finds the program, waits for the port's turn and only then spawns. It
// gathers output until an answer, the program's end or the time limit. The command file and the
// turn are locals of that coroutine, so each way out releases them.
bool uses_file(CompanionMode m) { return m == CompanionMode::emit || m == CompanionMode::config; }

// Strips ASCII blanks from both ends, so output made only of line breaks becomes empty and counts
// as no answer.
std::string trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The maker's library: always an absolute path to an existing file, never a bare
// name that the program would look up wherever it runs.
Result<std::string> maker_library_path() {
  fs::path p;
  // A variable that is set but empty counts as not set, and the library is then expected beside
  // the executable.
  if (const char* set = std::getenv(kMakerLibrarySetting); set && *set) {
    p = set;
  } else {
    const auto dir = executable_dir();
    if (dir.empty())
      return fail("No se pudo localizar la biblioteca de la impresora fiscal: no se pudo determinar la carpeta del "
                  "programa.");
    p = dir / "TfhkaNet.dll";
  }
  std::error_code ec;
  // The error_code form makes a failed lookup return false instead of throwing, so an unreadable
  // path ends in the same refusal as an absent one.
  if (!p.is_absolute() || !fs::is_regular_file(p, ec))
    return fail("No se pudo localizar la biblioteca de la impresora fiscal: " + p.string(), "dll " + p.string());
  // Folds "." and ".." by text alone; symbolic links stay as they are.
  return p.lexically_normal().string();
}

// A configured path is final: if it fails a check the run is refused, with no fallback to the
// sidecar the shell service would locate.
Result<fs::path> locate_program(ShellService& shell) {
  const auto refuse = [](const std::string& cause) { return fail("No se pudo localizar el sidecar fiscal: " + cause); };
  if (const char* set = std::getenv(kSidecarPathSetting); set && *set) {
    const fs::path p = set;
    std::error_code ec;
    if (!p.is_absolute()) return refuse("la ruta configurada no es absoluta: " + p.string());
    if (!fs::is_regular_file(p, ec)) return refuse("no existe " + p.string());
    if (::access(p.c_str(), X_OK) != 0) return refuse("no es ejecutable: " + p.string());
    return p;
  }
  auto p = shell.locate_sidecar("hka-sidecar");
  if (!p) return refuse(p.error().operator_text);
  return p;
}

// A folder only this user can enter, with the command file created exclusively
// inside; both are removed when the run ends, whatever happened.
// The operator text is the system's own description of the cause: the caller puts
// it after "No se pudo escribir la factura temporal: ".
class CommandFile {
 public:
  // The file goes first because rmdir removes only an empty folder. Each member stays empty until
  // its item exists, so a write that stopped halfway removes just what it had created.
  ~CommandFile() {
    if (!file_.empty()) ::unlink(file_.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  Result<void> write(const std::string& base_name, const std::string& text) {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    std::string templ = (tmp / "velto-hka-XXXXXX").string();
    // mkdtemp replaces the X's inside templ itself, hence the writable buffer, and creates the
    // folder with mode 0700.
    if (::mkdtemp(templ.data()) == nullptr) return fail(std::strerror(errno), errno_text("mkdtemp", templ, errno));
    dir_ = templ;
    const std::string path = (fs::path(dir_) / base_name).string();
    // O_EXCL refuses a name that already exists, and O_CLOEXEC keeps this descriptor from passing
    // to a program executed later.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(std::strerror(errno), errno_text("open", path, errno));
    // Recorded before writing, so that a partly written file is also removed.
    file_ = path;
    if (const int e = write_all(fd, text); e != 0) {
      ::close(fd);
      return fail(std::strerror(e), errno_text("write", path, e));
    }
    // close can report a write error that came late, so its result decides whether the file counts
    // as written.
    if (::close(fd) != 0) return fail(std::strerror(errno), errno_text("close", path, errno));
    return {};
  }
  const std::string& path() const { return file_; }

 private:
  std::string dir_, file_;
};

// Divides in whole milliseconds: 30 s with a divisor of 100 becomes 300 ms. Text that is not a
// number parses as 0 and, like a value outside 1 to 10000, leaves the limit unchanged.
std::chrono::milliseconds shortened_for_tests(std::chrono::milliseconds limit) {
  if (const char* d = std::getenv(kTestLimitDivisorSetting); d && *d) {
    const long div = std::strtol(d, nullptr, 10);
    if (div >= 1 && div <= 10000) limit /= div;
  }
  return limit;
}

// The program's run is an exchange with the printer like any read: it waits for
// the port's turn without holding a thread, and keeps it until the run is over.
constexpr std::chrono::milliseconds kTurnPoll{20};

// Polls try_take because PortTurn::take would block the thread on its condition variable. The turn
// is tried before the clock is checked, so a free port is obtained at once even with a very short
// limit.
asio::awaitable<Result<hka::PortTurn>> wait_for_turn(const std::string& port) {
  const auto give_up_at = std::chrono::steady_clock::now() + shortened_for_tests(hka::kTurnWait);
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (;;) {
    auto turn = hka::PortTurn::try_take(port);
    if (turn) co_return std::move(*turn);
    // Gives up when the next attempt would fall on or after the limit, so the wait can end up to
    // one poll early.
    if (std::chrono::steady_clock::now() + kTurnPoll >= give_up_at)
      co_return fail(hka::port_busy_text(port), port + ": companion gave up waiting for the port's turn");
    pause.expires_after(kTurnPoll);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

// The durations in these texts are written by hand and match the undivided limits of
// companion_time_limit; change both together.
std::string timeout_text(CompanionMode m) {
  switch (m) {
    case CompanionMode::emit:
      return "Tiempo de espera agotado con la impresora fiscal. La venta continúa; la factura queda pendiente de "
             "emisión.";
    case CompanionMode::config:
      return "La impresora no respondió al comando de programación (15 s). Suele ser que lo rechazó en su estado "
             "actual: revise que tenga papel, la tapa cerrada y que no haya un documento fiscal abierto.";
    case CompanionMode::run:
      return "La impresora fiscal no respondió a tiempo (2 min) y se detuvo la operación. Revise que esté "
             "encendida y conectada.";
    case CompanionMode::print_x:
      return "El Reporte X no terminó a tiempo (5 min) y se detuvo la operación. Revise la impresora fiscal antes "
             "de intentarlo de nuevo.";
    case CompanionMode::close_z:
      return "El cierre Z no terminó a tiempo (10 min) y se detuvo la operación. Revise la impresora fiscal: el "
             "Reporte Z pudo haberse impreso.";
  }
  return "Tiempo de espera agotado con la impresora fiscal.";
}

}  // namespace

// The divisor applies here too, so the deadline and the logged limit agree: 10 min with a divisor
// of 1000 is 600 ms.
std::chrono::milliseconds companion_time_limit(CompanionMode mode) {
  std::chrono::milliseconds limit = 0ms;
  switch (mode) {
    case CompanionMode::emit: limit = 30s; break;
    case CompanionMode::config: limit = 15s; break;
    case CompanionMode::run: limit = 2min; break;
    case CompanionMode::print_x: limit = 5min; break;
    case CompanionMode::close_z: limit = 10min; break;
  }
  return shortened_for_tests(limit);
}

// The command travels as its own element after "--cmd", and a run without one gets only the port
// and the library. `file` is used by emit and config alone.
std::vector<std::string> companion_arguments(const CompanionRequest& req, const std::string& dll,
                                             const std::string& file) {
  switch (req.mode) {
    case CompanionMode::run: {
      std::vector<std::string> a = {"--port", req.port, "--dll", dll};
      if (req.cmd) {
        a.push_back("--cmd");
        a.push_back(*req.cmd);
      }
      return a;
    }
    case CompanionMode::emit:
      return {"--port", req.port, "--emit", "--emit-file", file, "--dll", dll};
    case CompanionMode::config:
      return {"--port", req.port, "--config", "--config-file", file, "--dll", dll};
    case CompanionMode::print_x:
      return {"--port", req.port, "--dll", dll, "--print-x"};
    case CompanionMode::close_z:
      return {"--port", req.port, "--dll", dll, "--close-z"};
  }
  return {};
}

// Library, command file and program are settled before the turn is requested, so a failure in any
// of them never occupies the port.
asio::awaitable<Result<nlohmann::json>> run_companion(ShellService& shell, const CompanionRequest& req) {
  // The port becomes one argument of the program: it must be a serial device,
  // so that a text such as "--close-z" can never turn into an option.
  if (!hka::is_serial_port_name(req.port))
    co_return fail("El puerto de la impresora fiscal no es válido: " + req.port +
                       ". Indique un puerto serie (por ejemplo /dev/ttyUSB0).",
                   "refused companion port");
  auto dll = maker_library_path();
  if (!dll) co_return std::move(dll).error();

  const bool with_file = uses_file(req.mode);
  // Declared before the turn and the child, so it is destroyed after them: the file outlives the
  // child handle, and the turn is given back in between.
  CommandFile file;
  if (with_file) {
    const bool emit = req.mode == CompanionMode::emit;
    const std::string name = std::string(emit ? "hka_emit_" : "hka_config_") + std::to_string(::getpid()) + ".json";
    // The file holds one object, for example {"commands":["a","b"]}, with the commands in the
    // request's order.
    const std::string text = nlohmann::json{{"commands", req.commands}}.dump();
    if (auto w = file.write(name, text); !w)
      co_return fail(std::string(emit ? "No se pudo escribir la factura temporal: "
                                      : "No se pudo escribir la config temporal: ") +
                         w.error().operator_text,
                     w.error().diagnostic);
  }

  auto program = locate_program(shell);
  if (!program) co_return std::move(program).error();
  auto turn = co_await wait_for_turn(req.port);
  if (!turn) co_return std::move(turn).error();
  auto child = shell.spawn(program.value(), companion_arguments(req, dll.value(), file.path()));
  if (!child) co_return fail("No se pudo lanzar el sidecar fiscal: " + child.error().operator_text,
                             child.error().diagnostic);

  // The clock starts after the spawn, so waiting for the turn costs the program no time. It is one
  // deadline for the whole run, not renewed by output.
  const auto until = std::chrono::steady_clock::now() + companion_time_limit(req.mode);
  std::string out, err;
  bool timed_out = false;
  for (;;) {
    auto next = co_await child.value()->next(until);
    if (next.wait == ChildProcess::Wait::timed_out) {
      timed_out = true;
      break;
    }
    // A closed stream and a terminated program end the loop alike; the exit status is not looked
    // at, and the collected output decides the result.
    if (next.wait == ChildProcess::Wait::closed) break;
    const auto& ev = next.event;
    if (ev.kind == ShellEvent::Kind::terminated) break;
    if (ev.kind == ShellEvent::Kind::stdout_chunk) {
      out += hka::decode_utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(ev.data.data()), ev.data.size()));
      // One answer line is all the program owes; it may hang after printing it.
      if (with_file && out.find('\n') != std::string::npos) break;
    } else if (ev.kind == ShellEvent::Kind::stderr_chunk) {
      err += hka::decode_utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(ev.data.data()), ev.data.size()));
    }
  }
  // In the file modes the loop may leave at the first line while the program still runs, so it is
  // ended here. The other modes leave without a time-out only when the program has closed or
  // terminated.
  if (with_file || timed_out) child.value()->kill();
  if (timed_out) {
    log_warn("hka", "companion time-out after " + std::to_string(companion_time_limit(req.mode).count()) +
                        " ms, program ended; stderr: " + err);
    co_return fail(timeout_text(req.mode));
  }
  const std::string answer = trim(out);
  // stderr reaches the caller only when stdout was blank; any other output counts as the answer,
  // even beside error text.
  if (answer.empty()) co_return fail("El sidecar no devolvió respuesta. stderr: " + err);
  // Wraps the text as a JSON string without parsing it: output {"ok":true} comes back as that
  // text, not as an object.
  co_return nlohmann::json(answer);
}

// By reference: g++ 12 destroys a brace-initialised temporary passed by value to
// a coroutine twice. The request lives in the awaiting body's frame.
asio::awaitable<Result<nlohmann::json>> run_companion(Application& app, const CompanionRequest& req) {
  // The cast gives null both for an absent service and for one of another type, so one check
  // covers the two.
  auto* shell = dynamic_cast<ShellService*>(app.service("shell"));
  if (shell == nullptr) co_return fail("No se pudo localizar el sidecar fiscal: servicio shell no disponible.");
  co_return co_await run_companion(*shell, req);
}

}  // namespace velto
