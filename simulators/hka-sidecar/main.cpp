// simulators/hka-sidecar/main.cpp: a stand-in for the fiscal companion program
// (the real one drives the printer through the maker's library). Same command
// line and JSON answers; it sends the document's commands to the (simulated)
// printer over its serial port, frame by frame, and waits for ACK or NAK.
//
//   hka-sidecar --port P --dll D [--cmd C]
//   hka-sidecar --port P --emit --emit-file F --dll D
//   hka-sidecar --port P --config --config-file F --dll D
//   hka-sidecar --port P --dll D --print-x | --close-z
//
// Test switches (environment): HKA_SIDECAR_FAULT = answer-then-hang | hang-silent |
// stderr-exit1 | json-then-exit2 | print-no-answer; HKA_SIDECAR_ARGV_LOG = a file
// that receives {"argv": [...], "file": <command file text or null>, "pid",
// "file_mode", "dir_mode"}.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned char STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, NAK = 0x15, ETB = 0x17;

std::string g_fault;
int g_fd = -1;

void note(const std::string& s) { std::fprintf(stderr, "[hka-sidecar] %s\n", s.c_str()); }

// Bounded so that a stand-in the host forgot to end never lingers for ever.
[[noreturn]] void hang() {
  note("hanging (test fault)");
  std::this_thread::sleep_for(std::chrono::seconds(120));
  std::exit(3);
}

void answer(const json& j) {
  if (g_fault == "hang-silent" || g_fault == "print-no-answer") hang();
  std::printf("%s\n", j.dump().c_str());
  std::fflush(stdout);
  if (g_fault == "answer-then-hang") hang();
  std::exit(g_fault == "json-then-exit2" ? 2 : 0);
}

bool open_port(const std::string& path, std::string& why) {
  g_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (g_fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  termios t{};
  if (::tcgetattr(g_fd, &t) != 0) {
    why = std::strerror(errno);
    return false;
  }
  ::cfmakeraw(&t);
  t.c_cflag |= PARENB | CS8 | CLOCAL | CREAD;
  t.c_cflag &= ~(PARODD | CSTOPB | CRTSCTS);
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  ::tcsetattr(g_fd, TCSANOW, &t);
  return true;
}

void put(const std::string& bytes) {
  if (::write(g_fd, bytes.data(), bytes.size()) < 0) note(std::string("write: ") + std::strerror(errno));
}

void put_frame(const std::string& cmd) {
  unsigned char x = ETX;
  for (const char c : cmd) x ^= static_cast<unsigned char>(c);
  put(std::string(1, static_cast<char>(STX)) + cmd + static_cast<char>(ETX) + static_cast<char>(x));
}

std::optional<unsigned char> get_byte(Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{g_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    unsigned char b;
    if (::read(g_fd, &b, 1) == 1) return b;
  }
}

// 1 ACK, 0 NAK, -1 silence.
int send_command(const std::string& cmd) {
  put_frame(cmd);
  const auto until = Clock::now() + std::chrono::seconds(3);
  while (auto b = get_byte(until)) {
    if (*b == ACK) return 1;
    if (*b == NAK) return 0;
  }
  return -1;
}

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (const char c : s) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

std::optional<std::vector<std::string>> read_status() {
  put_frame("S1");
  const auto until = Clock::now() + std::chrono::seconds(3);
  std::optional<unsigned char> b;
  while ((b = get_byte(until)) && *b != STX) {
  }
  if (!b) return std::nullopt;
  std::string body;
  while ((b = get_byte(until)) && *b != ETX) body.push_back(static_cast<char>(*b));
  if (!b || !get_byte(until)) return std::nullopt;
  return split_lines(body);
}

unsigned long long num(const std::vector<std::string>& l, std::size_t i) {
  if (i >= l.size()) return 0;
  unsigned long long v = 0;
  for (const char c : l[i])
    if (c >= '0' && c <= '9') v = v * 10 + static_cast<unsigned long long>(c - '0');
  return v;
}

std::string amount(const std::vector<std::string>& l, std::size_t i) {
  const auto c = num(l, i);
  char b[48];
  std::snprintf(b, sizeof b, "%llu.%02llu", c / 100, c % 100);
  return b;
}

std::optional<std::vector<std::string>> read_report(bool z) {
  put_frame(z ? "U0Z" : "U0X");
  const auto until = Clock::now() + std::chrono::seconds(15);
  std::string text;
  bool in_block = false;
  while (auto b = get_byte(until)) {
    if (*b == ENQ) {
      put(std::string(1, static_cast<char>(ACK)));
    } else if (*b == STX) {
      in_block = true;
    } else if (*b == ETB) {
      if (!get_byte(until)) return std::nullopt;
      put(std::string(1, static_cast<char>(ACK)));
      in_block = false;
    } else if (*b == ETX) {
      if (!get_byte(until)) return std::nullopt;
      return split_lines(text);
    } else if (*b == EOT) {
      return std::nullopt;
    } else if (in_block) {
      text.push_back(static_cast<char>(*b));
    }
  }
  return std::nullopt;
}

json report_answer(bool z, const std::vector<std::string>& r, const std::vector<std::string>& s) {
  const auto d = s.size() > 15 ? s[15] : std::string();
  const auto t = s.size() > 14 ? s[14] : std::string();
  std::string when;
  if (d.size() >= 6) when = d.substr(0, 2) + "/" + d.substr(2, 2) + "/20" + d.substr(4, 2);
  if (!when.empty() && t.size() >= 6) when += " " + t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
  const auto z_line = num(r, 0);
  json j = {{"ok", true},
            {"message", z ? "Cierre Z realizado." : "Reporte X impreso."},
            {"report", z ? "Z" : "X"},
            {"machine_serial", s.size() > 13 ? s[13] : ""},
            {"rif", s.size() > 12 ? s[12] : ""},
            {"printer_datetime", when},
            {"last_z_number", std::to_string(z ? z_line : (z_line ? z_line - 1 : 0))},
            {"z_report_date", r.size() > 1 ? r[1] : ""},
            {"last_invoice_number", std::to_string(num(r, 3))},
            {"last_debit_note_number", std::to_string(num(r, 6))},
            {"last_credit_note_number", std::to_string(num(r, 7))}};
  const char* keys[] = {"free_sales", "general_rate1_sale", "general_rate1_tax", "reduced_rate2_sale",
                        "reduced_rate2_tax", "additional_rate3_sale", "additional_rate3_tax", "free_debit",
                        "general_rate1_debit", "general_rate1_tax_debit", "reduced_rate2_debit",
                        "reduced_rate2_tax_debit", "additional_rate3_debit", "additional_rate3_tax_debit",
                        "free_devolution", "general_rate_devolution", "general_rate_tax_devolution",
                        "reduced_rate_devolution", "reduced_rate_tax_devolution", "additional_rate_devolution",
                        "additional_rate_tax_devolution"};
  for (std::size_t i = 0; i < 21; ++i) j[keys[i]] = amount(r, 9 + i);
  const char* igtf[] = {"igtf_base", "igtf_value", "igtf_base_debit", "igtf_value_debit", "igtf_base_devolution",
                        "igtf_value_devolution"};
  for (std::size_t i = 0; i < 6; ++i) j[igtf[i]] = amount(r, 33 + i);
  return j;
}

std::optional<std::vector<std::string>> read_commands(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("commands") || !j["commands"].is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& c : j["commands"])
    if (c.is_string()) out.push_back(c.get<std::string>());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* f = std::getenv("HKA_SIDECAR_FAULT")) g_fault = f;
  std::string port, dll, cmd, emit_file, config_file;
  bool has_cmd = false, emit = false, config = false, print_x = false, close_z = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--port") port = next();
    else if (a == "--dll") dll = next();
    else if (a == "--cmd") { cmd = next(); has_cmd = true; }
    else if (a == "--emit") emit = true;
    else if (a == "--emit-file") emit_file = next();
    else if (a == "--config") config = true;
    else if (a == "--config-file") config_file = next();
    else if (a == "--print-x") print_x = true;
    else if (a == "--close-z") close_z = true;
    else { note("unknown argument " + a); }
  }
  std::string file_text;
  const std::string file = emit ? emit_file : config ? config_file : "";
  std::optional<std::vector<std::string>> commands;
  if (!file.empty()) commands = read_commands(file, file_text);
  if (const char* log = std::getenv("HKA_SIDECAR_ARGV_LOG")) {
    json rec = {{"argv", json::array()}, {"file", file.empty() || !commands ? json(nullptr) : json(file_text)},
                {"pid", static_cast<long>(::getpid())}};
    struct stat st{};
    if (!file.empty() && ::stat(file.c_str(), &st) == 0) rec["file_mode"] = st.st_mode & 07777;
    const auto slash = file.rfind('/');
    if (slash != std::string::npos && ::stat(file.substr(0, slash).c_str(), &st) == 0)
      rec["dir_mode"] = st.st_mode & 07777;
    for (int i = 1; i < argc; ++i) rec["argv"].push_back(argv[i]);
    std::ofstream(log) << rec.dump() << "\n";
  }
  if (g_fault == "stderr-exit1") {
    std::fprintf(stderr, "boom");
    return 1;
  }
  if (g_fault == "hang-silent") hang();

  std::string why;
  const bool opened = open_port(port, why);
  if (emit) {
    if (!commands) answer({{"success", false}, {"invoice_number", 0}, {"message", "Archivo de comandos ilegible."}, {"error", 1}, {"status", 0}});
    if (!opened) answer({{"success", false}, {"invoice_number", 0}, {"message", "No se pudo abrir el puerto " + port + ": " + why}, {"error", 1}, {"status", 0}});
    char kind = 'i';
    for (const auto& c : *commands) {
      if (!c.empty() && (c[0] == 'd' || c[0] == '`')) kind = c[0];
      const int r = send_command(c);
      if (r != 1) {
        send_command("7");  // void what was started
        answer({{"success", false}, {"invoice_number", 0},
                {"message", r == 0 ? "La impresora rechazó el comando " + c : "La impresora no respondió."},
                {"error", r == 0 ? 2 : 3}, {"status", 0}});
      }
    }
    const auto s = read_status();
    const auto number = !s ? 0 : kind == 'd' ? num(*s, 6) : kind == '`' ? num(*s, 4) : num(*s, 2);
    answer({{"success", true}, {"invoice_number", number}, {"message", "Documento fiscal emitido."}, {"error", 0}, {"status", 4}});
  }
  if (config) {
    if (!commands) answer({{"ok", false}, {"sent", 0}, {"error", 1}, {"message", "Archivo de comandos ilegible."}});
    if (!opened) answer({{"ok", false}, {"sent", 0}, {"error", 1}, {"message", "No se pudo abrir el puerto " + port + ": " + why}});
    int sent = 0;
    for (const auto& c : *commands) {
      const int r = send_command(c);
      ++sent;
      if (r != 1) answer({{"ok", false}, {"sent", sent}, {"error", r == 0 ? 2 : 3}, {"message", "La impresora rechazó el comando " + c}});
    }
    answer({{"ok", true}, {"sent", sent}, {"error", 0}, {"message", "Comandos aceptados."}});
  }
  if (print_x || close_z) {
    if (!opened) answer({{"ok", false}, {"message", "No se pudo abrir el puerto " + port + ": " + why}});
    const auto s = read_status();
    if (!s || send_command(close_z ? "I0Z" : "I0X") != 1)
      answer({{"ok", false}, {"message", close_z ? "La impresora rechazó el cierre Z." : "La impresora rechazó el Reporte X."}});
    const auto r = read_report(close_z);
    if (!r) answer({{"ok", false}, {"message", "No se pudo leer el reporte."}});
    answer(report_answer(close_z, *r, *s));
  }
  // Connection test, with one raw command when given.
  if (!opened)
    answer({{"ok", false}, {"printer_connected", false}, {"port_opened", false}, {"status", 0}, {"error", 0},
            {"send_result", nullptr}, {"message", "No se pudo abrir el puerto " + port + ": " + why}});
  const bool connected = read_status().has_value();
  json send_result = nullptr;
  if (has_cmd && connected) send_result = send_command(cmd) == 1;
  const bool ok = connected && (!has_cmd || send_result == true);
  answer({{"ok", ok}, {"printer_connected", connected}, {"port_opened", true}, {"status", connected ? 4 : 0},
          {"error", 0}, {"send_result", send_result},
          {"message", ok ? "Impresora conectada." : connected ? "La impresora rechazó el comando." : "La impresora no responde."}});
}
