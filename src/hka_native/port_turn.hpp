// src/hka_native/port_turn.hpp: one exchange per fiscal port at a time within
// this process. A turn is taken before the port opens (or the companion program
// starts) and given back after it closes (or the program ends); other processes
// are kept out by FiscalPort's exclusive open.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "runtime/result.hpp"

namespace velto::hka {

// How long an exchange waits for a port that another one holds, before its own
// deadlines start: one whole report read (5 s status, 15 s report, each overrun
// by at most one read). Past it the answer is port_busy_text.
inline constexpr std::chrono::milliseconds kTurnWait{21000};

class PortTurn {
 public:
  // Waits until no other exchange of this process holds the same device (two
  // names of one device, such as a link under /dev/serial, are one port), or
  // until `give_up_at`; then the operator's text of port_busy_text.
  static Result<PortTurn> take(const std::string& port, std::chrono::steady_clock::time_point give_up_at);
  // The turn if the port is free now; never waits (for callers that must not block).
  static std::optional<PortTurn> try_take(const std::string& port);

  PortTurn(PortTurn&& other) noexcept;
  PortTurn& operator=(PortTurn&& other) noexcept;
  PortTurn(const PortTurn&) = delete;
  PortTurn& operator=(const PortTurn&) = delete;
  ~PortTurn();  // gives the turn back and wakes the next waiter

 private:
  explicit PortTurn(std::string key) : key_(std::move(key)) {}
  void give_back();
  std::string key_;  // empty once moved from or given back
};

// What the operator reads when another exchange keeps the port past the wait.
std::string port_busy_text(const std::string& port);

}  // namespace velto::hka
