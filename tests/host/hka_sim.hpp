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
#include "sim_process.hpp"

namespace velto::testing {

class FiscalPrinterSim {
 public:
  explicit FiscalPrinterSim(std::vector<std::string> args = {}) : proc_(with_program(std::move(args))) {
    const std::string first = proc_.read_line();
    if (first.rfind("PTY ", 0) != 0) throw std::runtime_error("simulator said: " + first);
    port_ = first.substr(4);
  }

  const std::string& port() const { return port_; }

  void control(const std::string& line) { proc_.send_line(line); }
  nlohmann::json state() {
    control("state");
    return nlohmann::json::parse(proc_.read_line());
  }

 private:
  static std::vector<std::string> with_program(std::vector<std::string> args) {
    args.insert(args.begin(), VELTO_FISCAL_PRINTER_SIM);
    return args;
  }

  SimProcess proc_;
  std::string port_;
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
