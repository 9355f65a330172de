// simulators/pinpad/main.cpp: a stand-in pin pad on a pseudo-terminal, the card
// reader the card agent simulator talks to (protocol in README.md). The customer
// is scripted: a default card, and one-shot events (another card, the red cancel
// button, a wrong PIN, a pin pad that says nothing) taken in order by the next
// card requests. Shares no code with the till or the agent simulator.
//
// Prints "PTY <path>" on stdout, then reads control lines from stdin (and from
// --control FIFO when given; --exit-on-stdin-eof ends it with its stdin):
//   card <pan> debito|credito     the card every customer brings from now on
//   next card <pan> debito|credito | next cancel | next wrongpin | next silent
//   clear (drops the queued events)   state (prints one JSON line)   quit
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../common/pseudo_terminal.hpp"

namespace {

struct Card {
  std::string pan = "6010450012345678";
  std::string type = "debito";  // "debito" or "credito": the card's own nature
};

struct Event {
  std::string kind;  // "card", "cancel", "wrongpin", "silent"
  Card card;
};

struct Pinpad {
  Card card;
  std::deque<Event> queue;
  std::deque<std::string> received;  // the agent's latest lines, oldest first
  unsigned long requests = 0;        // TARJETA lines taken since start
} P;

constexpr std::size_t kKept = 100;
int g_master = -1;

void logf(const std::string& line) { std::fprintf(stderr, "[pinpad-sim] %s\n", line.c_str()); }

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool digits_only(const std::string& s) {
  if (s.size() < 12 || s.size() > 19) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool parse_card(const std::vector<std::string>& w, std::size_t at, Card& out) {
  if (w.size() != at + 2 || !digits_only(w[at]) || (w[at + 1] != "debito" && w[at + 1] != "credito")) return false;
  out.pan = w[at];
  out.type = w[at + 1];
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

nlohmann::json state_json() {
  nlohmann::json queue = nlohmann::json::array();
  for (const auto& e : P.queue) queue.push_back(e.kind == "card" ? "card " + e.card.pan + " " + e.card.type : e.kind);
  return {{"card", {{"pan", P.card.pan}, {"type", P.card.type}}},
          {"queue", queue},
          {"requests", P.requests},
          {"received", P.received}};
}

void control(const std::string& raw) {
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const auto w = words(line);
  if (w.empty()) return;
  bool ok = true;
  if (w[0] == "card") {
    ok = parse_card(w, 1, P.card);
  } else if (w[0] == "next" && w.size() >= 2) {
    Event e{w[1], {}};
    if (w[1] == "card") ok = parse_card(w, 2, e.card);
    else ok = w.size() == 2 && (w[1] == "cancel" || w[1] == "wrongpin" || w[1] == "silent");
    if (ok) P.queue.push_back(e);
  } else if (w[0] == "clear") {
    P.queue.clear();
  } else if (w[0] == "state") {
    std::printf("%s\n", state_json().dump().c_str());
    std::fflush(stdout);
    return;
  } else if (w[0] == "quit") {
    std::exit(0);
  } else {
    ok = false;
  }
  if (!ok) logf("control line not understood: " + line);
  else logf("control: " + w[0] + (w.size() > 1 ? " " + w[1] : ""));
}

void answer(const std::string& line) {
  const std::string out = line + "\n";
  if (::write(g_master, out.data(), out.size()) < 0) logf("write failed");
}

// Track 2 as a magnetic stripe carries it: the number, "=", expiry YYMM, service code.
std::string track2(const Card& c) { return c.pan + "=2812" + "101" + "0000012300000"; }

void serve(const std::string& raw) {
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  P.received.push_back(line);
  if (P.received.size() > kKept) P.received.pop_front();
  const auto w = words(line);
  if (w.empty()) return;
  if (w[0] == "HOLA") return answer("LISTO PPC930 8C0001");
  if (w[0] == "MENSAJE") return answer("OK");
  if (w[0] != "TARJETA" || w.size() != 3) return answer("ERROR comando");
  ++P.requests;
  Event e{"card", P.card};
  if (!P.queue.empty()) {
    e = P.queue.front();
    P.queue.pop_front();
  }
  logf("card request " + w[1] + " " + w[2] + ": " + e.kind);  // never the card number
  if (e.kind == "silent") return;
  if (e.kind == "cancel") return answer("CANCELADA");
  if (e.kind == "wrongpin") return answer("CLAVE_INVALIDA");
  answer("LEIDA " + e.card.pan + " " + upper(e.card.type) + " " + track2(e.card));
}

}  // namespace

int main(int argc, char** argv) {
  std::string control_path;
  bool exit_on_stdin_eof = false;  // the till's scripts hold stdin open for as long as the till runs
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (k == "--exit-on-stdin-eof") exit_on_stdin_eof = true;
    else if (k == "--control" && i + 1 < argc) control_path = argv[++i];
    else if (k == "--card" && i + 2 < argc) {
      P.card.pan = argv[++i];
      P.card.type = argv[++i];
    }
  }
  const sim::PseudoTerminal pty = sim::open_pseudo_terminal();
  g_master = pty.master;
  const std::string& slave = pty.slave;
  const int ctl = sim::open_control_fifo(control_path);
  std::printf("PTY %s\n", slave.c_str());
  std::fflush(stdout);
  logf("listening on " + slave);

  std::string port_line, stdin_line, ctl_line;
  bool stdin_open = true;
  const auto read_lines = [](int fd, std::string& acc, void (*take)(const std::string&)) -> bool {
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    acc.append(buf, static_cast<std::size_t>(n));
    if (acc.size() > 4096) acc.erase(0, acc.size() - 4096);  // a line never gets that long
    std::size_t nl;
    while ((nl = acc.find('\n')) != std::string::npos) {
      const std::string line = acc.substr(0, nl);
      acc.erase(0, nl + 1);
      take(line);
    }
    return true;
  };
  for (;;) {
    pollfd fds[3] = {{g_master, POLLIN, 0}, {stdin_open ? 0 : -1, POLLIN, 0}, {ctl, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) continue;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      stdin_open = read_lines(0, stdin_line, control);
      if (!stdin_open && exit_on_stdin_eof) {
        logf("stdin closed: leaving");
        return 0;
      }
    }
    if (ctl >= 0 && (fds[2].revents & POLLIN)) read_lines(ctl, ctl_line, control);
    if (fds[0].revents & POLLIN) read_lines(g_master, port_line, serve);
  }
}
