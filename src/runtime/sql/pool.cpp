// src/runtime/sql/pool.cpp: lending, returning and retiring connections.
// Connections are closed outside the lock: closing the last one checkpoints
// the WAL and may take a while.
#include "runtime/sql/pool.hpp"

#include <algorithm>
#include <string>

namespace velto {

// Lends connections out under one mutex and takes them back. `acquire` reuses the newest idle
// entry, opens another while `open_` is below the limit, or waits on `returned_`; the lease's end
// runs `give_back`, which either idles the entry or retires it. A reaper thread retires idle
// entries as they expire. `open_` counts slots, so whatever retires an entry lowers it under the
// lock. The thread is the last member declared, hence it starts once the others are built.
ConnectionPool::ConnectionPool(Opener open, PoolOptions options)
    : opener_(std::move(open)), options_(std::move(options)), reaper_([this] { reaper_loop(); }) {}

ConnectionPool::~ConnectionPool() {
  {
    // Set under the lock, or the reaper could test `stopping_`, miss the wake and sleep on,
    // leaving `join` stuck.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  reaper_wake_.notify_all();
  reaper_.join();
}

// Reaching a limit counts as expired, so an entry is due at the very instant `reaper_loop`
// computes for it.
bool ConnectionPool::expired(const Entry& e, Clock::time_point now) const {
  return now - e.created >= options_.max_lifetime || now - e.idle_since >= options_.idle_timeout;
}

Result<ConnectionPool::Lease> ConnectionPool::acquire(std::chrono::steady_clock::time_point asked_at) {
  std::vector<std::unique_ptr<Entry>> retired;  // destroyed after the lock is released
  std::unique_lock lock(mu_);
  // A caller that queued 12 s of a 30 s time-out waits at most 18 s here.
  const auto give_up_at = asked_at + options_.acquire_timeout;
  for (;;) {
    if (closed_)
      return fail("No se pudo obtener una conexión a la base de datos local.", "the pool is closed");
    const auto now = options_.now();
    while (!idle_.empty()) {
      auto entry = std::move(idle_.back());
      idle_.pop_back();
      if (expired(*entry, now)) {
        retired.push_back(std::move(entry));
        --open_;
        continue;
      }
      // Outside the lock: a statement, however short.
      lock.unlock();
      auto restored = restore_settings(entry->conn->handle());
      lock.lock();
      if (!restored) {
        retired.push_back(std::move(entry));
        --open_;
        returned_.notify_one();
        continue;
      }
      return Lease(shared_from_this(), std::move(entry));
    }
    if (open_ < options_.max_connections) {
      // The slot is claimed before unlocking, so callers opening at the same time cannot exceed
      // the limit; a failed open hands it back.
      ++open_;
      lock.unlock();
      auto conn = opener_();
      if (!conn) {
        lock.lock();
        --open_;
        returned_.notify_one();
        return std::move(conn).error();
      }
      auto entry = std::make_unique<Entry>(Entry{std::move(conn).value(), options_.now(), {}});
      return Lease(shared_from_this(), std::move(entry));
    }
    // A time-out fails only if there is still nothing to take; otherwise the loop tries again.
    if (returned_.wait_until(lock, give_up_at) == std::cv_status::timeout && idle_.empty() &&
        open_ >= options_.max_connections && !closed_)
      return fail("No se pudo obtener una conexión a la base de datos local.",
                  "all " + std::to_string(options_.max_connections) + " connections busy for " +
                      std::to_string(options_.acquire_timeout.count()) + " ms");
  }
}

void ConnectionPool::give_back(std::unique_ptr<Entry> entry) {
  std::unique_ptr<Entry> retired;
  {
    std::lock_guard lock(mu_);
    const auto now = options_.now();
    if (closed_ || now - entry->created >= options_.max_lifetime) {
      retired = std::move(entry);
      --open_;
    } else {
      entry->idle_since = now;
      idle_.push_back(std::move(entry));
    }
  }
  // Retiring also frees a slot, so a waiter is woken either way.
  returned_.notify_one();
  reaper_wake_.notify_one();
}

void ConnectionPool::reap() {
  std::vector<std::unique_ptr<Entry>> retired;
  std::lock_guard lock(mu_);
  const auto now = options_.now();
  // Stable, so `back()` stays the most recently used.
  auto keep = std::stable_partition(idle_.begin(), idle_.end(),
                                    [&](const std::unique_ptr<Entry>& e) { return !expired(*e, now); });
  for (auto it = keep; it != idle_.end(); ++it) retired.push_back(std::move(*it));
  idle_.erase(keep, idle_.end());
  open_ -= retired.size();
  // `retired` outlives the lock: declared before it.
}

void ConnectionPool::close() {
  std::vector<std::unique_ptr<Entry>> retired;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    closing_ = true;
    retired = std::move(idle_);
    idle_.clear();
    // Lent connections stay counted until `give_back` retires them.
    open_ -= retired.size();
  }
  returned_.notify_all();
}

std::size_t ConnectionPool::open_count() const {
  std::lock_guard lock(mu_);
  return open_;
}

std::size_t ConnectionPool::idle_count() const {
  std::lock_guard lock(mu_);
  return idle_.size();
}

void ConnectionPool::reaper_loop() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    if (idle_.empty()) {
      reaper_wake_.wait(lock);
      continue;
    }
    // Sleep until the first idle connection would expire, measured on the pool's clock.
    const auto now = options_.now();
    auto next = Clock::time_point::max();
    for (const auto& e : idle_)
      next = std::min({next, e->created + options_.max_lifetime, e->idle_since + options_.idle_timeout});
    if (next > now) {
      // With a 30 min lifetime and 10 min idle time, an entry made at 0 and idle since 25 is due
      // at 30; at 26 this sleeps 4 min.
      reaper_wake_.wait_for(lock, next - now);
      if (stopping_) break;
    }
    // `reap` locks `mu_` itself.
    lock.unlock();
    reap();
    lock.lock();
  }
}

}  // namespace velto
