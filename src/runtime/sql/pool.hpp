// src/runtime/sql/pool.hpp: the SQL service's connections to one database
// file. Up to `max_connections`, opened on demand; a caller waits at most
// `acquire_timeout` for one; idle ones close after `idle_timeout`; each is
// replaced once older than `max_lifetime`; each handed out again has its
// settings restored first. Blocking: call from a worker.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/result.hpp"
#include "runtime/sql/connection.hpp"

namespace velto {

// The SQL service's connections; the executor has as many SQL workers.
inline constexpr std::size_t kMaxSqlConnections = 10;

struct PoolOptions {
  using Clock = std::chrono::steady_clock;
  std::size_t max_connections = kMaxSqlConnections;
  std::chrono::milliseconds acquire_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds idle_timeout = std::chrono::minutes(10);
  std::chrono::milliseconds max_lifetime = std::chrono::minutes(30);
  // Ages are measured on this clock (tests move it); waiting uses the real one.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  using Clock = PoolOptions::Clock;
  using Opener = std::function<Result<std::unique_ptr<Connection>>()>;

  // Make with std::make_shared: a lease keeps its pool alive.
  ConnectionPool(Opener open, PoolOptions options);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  struct Entry {
    std::unique_ptr<Connection> conn;
    Clock::time_point created;
    Clock::time_point idle_since;
  };

  // A borrowed connection, given back when the lease ends.
  class Lease {
   public:
    Lease(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<Entry> entry)
        : pool_(std::move(pool)), entry_(std::move(entry)) {}
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (entry_) pool_->give_back(std::move(entry_));
    }
    sqlite3* handle() const { return entry_->conn->handle(); }
    Connection& connection() const { return *entry_->conn; }

   private:
    std::shared_ptr<ConnectionPool> pool_;
    std::unique_ptr<Entry> entry_;
  };

  // An idle connection (the most recently used), a new one while under the
  // limit, or the first one given back within the time-out, counted from
  // `asked_at` (a caller that queued for a worker has waited already).
  Result<Lease> acquire(std::chrono::steady_clock::time_point asked_at = std::chrono::steady_clock::now());

  // Closes idle connections past their idle time or lifetime. The pool's own
  // reaper thread calls it; tests call it after moving the clock.
  void reap();

  // Closes idle connections now and the lent ones as they come back; later
  // acquires fail. Waiting callers are woken and fail; statements running on
  // lent connections watch `closing()` and stop.
  void close();
  const std::atomic<bool>& closing() const { return closing_; }

  std::size_t open_count() const;
  std::size_t idle_count() const;

 private:
  void give_back(std::unique_ptr<Entry> entry);
  bool expired(const Entry& e, Clock::time_point now) const;
  void reaper_loop();

  Opener opener_;
  PoolOptions options_;
  mutable std::mutex mu_;
  std::condition_variable returned_;  // a connection came back or a slot freed
  std::condition_variable reaper_wake_;
  std::vector<std::unique_ptr<Entry>> idle_;  // back() is the most recently used
  std::size_t open_ = 0;                      // idle + lent + being opened
  bool closed_ = false;
  std::atomic<bool> closing_{false};  // closed_, readable without the lock
  bool stopping_ = false;
  std::thread reaper_;
};

}  // namespace velto
