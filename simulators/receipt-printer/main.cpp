// simulators/receipt-printer/main.cpp: a receipt printer that only listens. It
// records every byte it gets on a loopback TCP port (as a network printer on
// 9100 does) and on a pseudo-terminal (as a serial printer does); it never
// answers, like a printer fed raw ESC/POS. No code shared with the till.
//
// Start-up prints "PTY {slave path}" and "TCP 127.0.0.1:{port}" on stdout.
// Control lines on stdin, one reply line each on stdout:
//   state              {"tcp":"hex…","serial":"hex…","connections":n,"fault":"…"}
//   reset              forget the bytes and counters, clear the fault
//   fault none|refuse|accept-close|never-read
//     refuse: the TCP port stops listening (connections refused);
//     accept-close: each connection is closed at once, nothing read;
//     never-read: each connection is accepted and never read (the sender stalls).
// Each fault logs a line naming itself on stderr.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../common/pseudo_terminal.hpp"

namespace {

struct State {
  std::string tcp, serial;  // every byte received, in order
  int connections = 0;
  std::string fault = "none";
} S;

int g_listener = -1;
int g_port = 0;
std::vector<int> g_clients, g_stalled;

void logf(const std::string& line) { std::fprintf(stderr, "[receipt-printer] %s\n", line.c_str()); }

std::string hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

void listen_tcp() {
  g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(g_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(g_port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(g_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(g_listener, 8) != 0) {
    std::perror("bind/listen");
    std::exit(1);
  }
  socklen_t len = sizeof a;
  ::getsockname(g_listener, reinterpret_cast<sockaddr*>(&a), &len);
  g_port = ntohs(a.sin_port);
}

void close_all(std::vector<int>& fds) {
  for (int fd : fds) ::close(fd);
  fds.clear();
}

void set_fault(const std::string& f) {
  S.fault = f;
  if (f == "refuse" && g_listener >= 0) {
    ::close(g_listener);
    g_listener = -1;
  } else if (f != "refuse" && g_listener < 0) {
    listen_tcp();
  }
  logf("fault " + f);
}

void reply(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void control(const std::string& line) {
  if (line == "state") {
    reply(nlohmann::json{{"tcp", hex(S.tcp)}, {"serial", hex(S.serial)}, {"connections", S.connections},
                         {"fault", S.fault}}
              .dump());
  } else if (line == "reset") {
    close_all(g_clients);
    close_all(g_stalled);
    S = State{};
    set_fault("none");
    reply("ok");
  } else if (line.rfind("fault ", 0) == 0) {
    const std::string f = line.substr(6);
    if (f != "none" && f != "refuse" && f != "accept-close" && f != "never-read") return reply("unknown fault");
    set_fault(f);
    reply("ok");
  } else {
    reply("unknown command");
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--tcp-port") g_port = std::atoi(argv[i + 1]);

  const sim::PseudoTerminal pty = sim::open_pseudo_terminal();
  const int master = pty.master;
  const std::string& slave = pty.slave;
  listen_tcp();
  reply("PTY " + slave);
  reply("TCP 127.0.0.1:" + std::to_string(g_port));
  logf("listening on " + slave + " and 127.0.0.1:" + std::to_string(g_port));

  std::string in_line;
  for (;;) {
    std::vector<pollfd> fds{{0, POLLIN, 0}, {master, POLLIN, 0}};
    if (g_listener >= 0) fds.push_back({g_listener, POLLIN, 0});
    for (int c : g_clients) fds.push_back({c, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    char buf[4096];
    if (fds[0].revents) {
      const ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) return 0;  // the test or script that started us is gone
      in_line.append(buf, static_cast<std::size_t>(n));
      for (auto nl = in_line.find('\n'); nl != std::string::npos; nl = in_line.find('\n')) {
        control(in_line.substr(0, nl));
        in_line.erase(0, nl + 1);
      }
    }
    if (fds[1].revents & POLLIN) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) S.serial.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t next = 2;
    if (g_listener >= 0 && fds[next++].revents) {
      const int c = ::accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        ++S.connections;
        if (S.fault == "accept-close") {
          logf("accept-close: connection closed unread");
          ::close(c);
        } else if (S.fault == "never-read") {
          logf("never-read: connection held, never read");
          g_stalled.push_back(c);
        } else {
          g_clients.push_back(c);
        }
      }
    }
    // Clients accepted in this round are polled from the next one.
    std::vector<int> closed;
    for (; next < fds.size(); ++next) {
      if (fds[next].revents == 0) continue;
      const ssize_t n = ::read(fds[next].fd, buf, sizeof buf);
      if (n > 0) {
        S.tcp.append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[next].fd);
        closed.push_back(fds[next].fd);
      }
    }
    std::erase_if(g_clients, [&](int c) { return std::find(closed.begin(), closed.end(), c) != closed.end(); });
  }
}
