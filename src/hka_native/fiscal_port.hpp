// src/hka_native/fiscal_port.hpp: the fiscal printer's serial port: 9600 8E1, no
// flow control, opened and driven through Asio's serial_port (which also works
// on pseudo-terminals). Blocking: call from a blocking worker, never a task.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  // "No se pudo abrir el puerto {port}: {detail}" on failure.
  static Result<FiscalPort> open(const std::string& port);
  FiscalPort(FiscalPort&&) noexcept;
  FiscalPort& operator=(FiscalPort&&) noexcept;
  ~FiscalPort();  // closes the port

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
  explicit FiscalPort(std::unique_ptr<Impl> impl, std::string name);
  Result<void> write_all(const Bytes& bytes);
  std::unique_ptr<Impl> impl_;
  std::string name_;
};

}  // namespace velto::hka
