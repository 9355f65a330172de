// src/hka_native/port_turn.cpp: the table of ports held by this process.
#include "hka_native/port_turn.hpp"

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <set>

namespace velto::hka {
namespace {

// Invariant: a key is in `held` exactly while one PortTurn owns it. One mutex
// and one condition for all ports: waiters are few and exchanges long.
struct Held {
  std::mutex m;
  std::condition_variable freed;
  std::set<std::string> held;
};

Held& table() {
  static Held h;
  return h;
}

// The device itself when the name leads to one, so that a link and its target
// share a turn; otherwise the name (the open will fail on its own).
std::string device_key(const std::string& port) {
  struct stat st {};
  if (::stat(port.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
    return "dev:" + std::to_string(static_cast<unsigned long long>(st.st_rdev));
  return "name:" + port;
}

}  // namespace

std::string port_busy_text(const std::string& port) {
  return "La impresora fiscal del puerto " + port +
         " está ocupada con otra operación. Intente de nuevo en unos segundos.";
}

Result<PortTurn> PortTurn::take(const std::string& port, std::chrono::steady_clock::time_point give_up_at) {
  std::string key = device_key(port);
  auto& t = table();
  std::unique_lock lock(t.m);
  if (!t.freed.wait_until(lock, give_up_at, [&] { return !t.held.contains(key); }))
    return fail(port_busy_text(port), port + ": held by another exchange of this process");
  t.held.insert(key);
  return PortTurn(std::move(key));
}

std::optional<PortTurn> PortTurn::try_take(const std::string& port) {
  std::string key = device_key(port);
  auto& t = table();
  std::lock_guard lock(t.m);
  if (!t.held.insert(key).second) return std::nullopt;
  return PortTurn(std::move(key));
}

PortTurn::PortTurn(PortTurn&& other) noexcept : key_(std::move(other.key_)) { other.key_.clear(); }

PortTurn& PortTurn::operator=(PortTurn&& other) noexcept {
  if (this != &other) {
    give_back();
    key_ = std::move(other.key_);
    other.key_.clear();
  }
  return *this;
}

PortTurn::~PortTurn() { give_back(); }

void PortTurn::give_back() {
  if (key_.empty()) return;
  auto& t = table();
  {
    std::lock_guard lock(t.m);
    t.held.erase(key_);
  }
  key_.clear();
  t.freed.notify_all();
}

}  // namespace velto::hka
