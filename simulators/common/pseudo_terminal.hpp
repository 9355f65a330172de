// simulators/common/pseudo_terminal.hpp: the device side of a simulated serial port,
// shared by the simulators that sit on a pseudo-terminal (fiscal printer, receipt
// printer, pin pad), and their control FIFO. Nothing of the till's code is here.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sim {

struct PseudoTerminal {
  int master = -1;
  int keep = -1;      // the slave, held open by the simulator itself
  std::string slave;  // the path a client opens: /dev/pts/N
};

/**
 * Opens a pseudo-terminal, or ends the program with a message. Holding the slave
 * open keeps the master readable while no client has it open, and raw mode from the
 * start keeps the line discipline from echoing or changing a byte.
 */
inline PseudoTerminal open_pseudo_terminal() {
  PseudoTerminal pty;
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) {
    std::perror("posix_openpt");
    std::exit(1);
  }
  pty.slave = ::ptsname(pty.master);
  pty.keep = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  if (pty.keep < 0) {
    std::perror("open slave");
    std::exit(1);
  }
  termios t{};
  if (::tcgetattr(pty.keep, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(pty.keep, TCSANOW, &t);
  }
  return pty;
}

/**
 * The control FIFO at `path` (made anew), or -1 when `path` is empty. Opened read
 * and write, so it never reads an end when a writer goes away.
 */
inline int open_control_fifo(const std::string& path) {
  if (path.empty()) return -1;
  ::unlink(path.c_str());
  if (::mkfifo(path.c_str(), 0600) != 0) std::perror("mkfifo");
  return ::open(path.c_str(), O_RDWR | O_NONBLOCK);
}

}  // namespace sim
