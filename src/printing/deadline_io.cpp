// src/printing/deadline_io.cpp
#include "printing/deadline_io.hpp"

namespace velto::printing {

bool run_until(asio::io_context& io, Clock::time_point give_up_at, const bool& done,
               const std::function<void()>& cancel) {
  io.restart();
  while (!done && Clock::now() < give_up_at)
    if (io.run_one_until(give_up_at) == 0 && io.stopped()) break;
  if (done) return true;
  cancel();
  io.restart();
  io.run();  // the cancelled handlers run here, before their buffers go away
  return false;
}

}  // namespace velto::printing
