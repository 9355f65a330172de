// src/hka_native/fiscal_port.hpp: the fiscal printer's serial port: 9600 8E1, no
// flow control, opened and driven through Asio's serial_port (which also works
// on pseudo-terminals). Blocking: call from a blocking worker, never a task.
// An open port is its exchange's alone, from open to close (see open()).
#pragma once

#include <asio.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hka_native/port_turn.hpp"
#include "hka_protocol/bytes.hpp"
#include "runtime/result.hpp"

namespace velto::hka {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// One blocking read or write never waits longer than this; reads are retried
// until the exchange's one deadline.
inline constexpr std::chrono::milliseconds kPortTimeout{200};

// "COM" and a number on Windows; a path under /dev on Linux (pseudo-terminals
// included). Anything else, and above all a text starting with "-", is refused.
bool is_serial_port_name(std::string_view port);

class FiscalPort {
 public:
  // Waits for the port's turn in this process, opens it, then keeps other
  // processes out: an exclusive lock on the device (flock) and the terminal's
  // exclusive mode (TIOCEXCL), which refuses their opens. Another holder, here
  // or elsewhere, is waited for until `give_up_at`, one point for every step;
  // then port_busy_text. The settings are applied only once the port is ours.
  // Other failures: "No se pudo abrir el puerto {port}: {detail}".
  static Result<FiscalPort> open(const std::string& port, Deadline give_up_at);
  FiscalPort(FiscalPort&&) noexcept;
  FiscalPort& operator=(FiscalPort&&) noexcept;
  ~FiscalPort();  // closes the port, then gives its turn back

  const std::string& name() const { return name_; }

  // Frames `command`, writes all of it, then flushes (a failed flush is ignored).
  Result<void> write_frame(std::string_view command);
  // One byte, unframed (ENQ, ACK), then a flush.
  Result<void> write_byte(std::uint8_t b);
  // A byte, nothing once the deadline is reached, or "Error de lectura del puerto: ...".
  Result<std::optional<std::uint8_t>> read_byte_until(Deadline deadline);
  // STX up to and including the LRC; nothing when no frame started (deadline or EOT).
  Result<std::optional<Bytes>> read_frame(Deadline deadline);

 private:
  struct Impl;
  FiscalPort(PortTurn turn, std::unique_ptr<Impl> impl, std::string name);
  Result<void> write_all(const Bytes& bytes);
  void close();
  PortTurn turn_;  // declared first: given back only after the port has closed
  std::unique_ptr<Impl> impl_;
  std::string name_;
};

}  // namespace velto::hka
