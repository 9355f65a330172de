// src/printing/deadline_io.hpp: one blocking step on a private io_context with a
// give-up time worked out once. Receipt printers get a fixed budget per step
// (connect, write) so a dead printer never holds a print for the system's default.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <functional>

namespace velto::printing {

using Clock = std::chrono::steady_clock;

// Runs `io` until `done` turns true or `give_up_at` passes. On the deadline
// `cancel` is called and the aborted handlers are drained; answers whether the
// step finished in time.
bool run_until(asio::io_context& io, Clock::time_point give_up_at, const bool& done,
               const std::function<void()>& cancel);

}  // namespace velto::printing
