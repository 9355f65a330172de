// simulators/card-agent/pinpad_link.cpp: the serial side (raw mode, one deadline
// for the whole answer) and the reading of the agent's own ini file.
#include "pinpad_link.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>

namespace agent_sim {
namespace {

// Trims from both ends; blank input makes the two indices meet and gives an empty string. The
// casts matter because std::isspace is undefined for negative char values.
std::string trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// An engaged but empty result means a blank line came back, while nullopt means no complete line
// was obtained.
std::optional<std::string> ask_pinpad(const std::string& port, const std::string& line, int timeout_ms) {
  if (port.empty()) return std::nullopt;
  // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port from
  // becoming the controlling terminal.
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcflush(fd, TCIFLUSH);  // an answer left over from an abandoned question is not this one's
  }
  std::optional<std::string> answer;
  const std::string out = line + "\n";
  if (::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size())) {
    // One deadline for the whole answer: a trickle of bytes must not renew it.
    using Clock = std::chrono::steady_clock;
    const auto give_up_at = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string acc;
    for (;;) {
      // Recomputed each round: with 3000 ms allowed, a fragment arriving after 1200 ms leaves 1800
      // ms for the next poll.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up_at - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        // A hangup or error ends the wait early; other empty reads retry until the deadline.
        if (p.revents & (POLLHUP | POLLERR)) break;
        continue;
      }
      acc.append(buf, static_cast<std::size_t>(n));
      // An answer may arrive in pieces, so the search covers everything accumulated; "OK\r\nX"
      // yields "OK" and drops the rest.
      if (const auto nl = acc.find('\n'); nl != std::string::npos) {
        std::string got = acc.substr(0, nl);
        if (!got.empty() && got.back() == '\r') got.pop_back();
        answer = got;
        break;
      }
    }
  }
  ::close(fd);
  return answer;
}

std::string read_pinpad_port(const std::string& ini_path) {
  std::ifstream in(ini_path, std::ios::binary);
  if (!in) return {};
  bool inside = false;
  for (std::string raw; std::getline(in, raw);) {
    const std::string line = trim(raw);
    if (!line.empty() && line[0] == '[') {
      // Any other section header switches matching off again.
      inside = lower(line) == "[pinpad]";
      continue;
    }
    if (!inside) continue;
    const auto eq = line.find('=');
    // The first match wins, and only the first '=' splits: "Porta = /dev/ttyS0\r" yields
    // "/dev/ttyS0", the trim having removed the carriage return.
    if (eq != std::string::npos && lower(trim(line.substr(0, eq))) == "porta") return trim(line.substr(eq + 1));
  }
  return {};
}

}  // namespace agent_sim
