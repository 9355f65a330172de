// Test helpers for the fiscal printer: the simulated printer as a child process
// on a fresh pseudo-terminal, driven through its control lines, and a holder
// that keeps its port busy. Every wait has a deadline.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hka_native/fiscal_port.hpp"

extern char** environ;

namespace velto::testing {

class FiscalPrinterSim {
 public:
  explicit FiscalPrinterSim(std::vector<std::string> args = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> all = {VELTO_FISCAL_PRINTER_SIM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, all[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (rc != 0) throw std::runtime_error("spawn fiscal printer simulator");
    const std::string first = read_line();
    if (first.rfind("PTY ", 0) != 0) throw std::runtime_error("simulator said: " + first);
    port_ = first.substr(4);
  }
  ~FiscalPrinterSim() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(to_);
    ::close(from_);
  }
  FiscalPrinterSim(const FiscalPrinterSim&) = delete;
  FiscalPrinterSim& operator=(const FiscalPrinterSim&) = delete;

  const std::string& port() const { return port_; }

  void control(const std::string& line) {
    const std::string l = line + "\n";
    if (::write(to_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) throw std::runtime_error("control");
  }
  nlohmann::json state() {
    control("state");
    return nlohmann::json::parse(read_line());
  }

 private:
  std::string read_line() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("simulator silent");
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char b[512];
      const ssize_t n = ::read(from_, b, sizeof b);
      if (n <= 0) throw std::runtime_error("simulator gone");
      buf_.append(b, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string port_, buf_;
};

// Keeps a port from every other exchange while it lives: as an exchange of this
// process does (its turn, then the open), or as another program does with a
// lock on the device (flock conflicts between two opens of the device just as
// between two processes).
class PortHolder {
 public:
  PortHolder(const std::string& port, bool as_other_program) {
    if (as_other_program) {
      fd_ = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("flock " + port);
      return;
    }
    auto p = hka::FiscalPort::open(port, hka::Clock::now() + std::chrono::seconds(1));
    if (!p) throw std::runtime_error(p.error().operator_text);
    port_.emplace(std::move(p).value());
  }
  ~PortHolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

 private:
  std::optional<hka::FiscalPort> port_;
  int fd_ = -1;
};

// A pseudo-terminal nobody answers on: a serial port with no printer behind it.
class SilentPort {
 public:
  SilentPort() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("openpt");
    name_ = ::ptsname(master_);
  }
  ~SilentPort() { ::close(master_); }
  const std::string& port() const { return name_; }

 private:
  int master_ = -1;
  std::string name_;
};

}  // namespace velto::testing
