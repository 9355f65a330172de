// src/runtime/events.cpp
#include "runtime/events.hpp"

namespace velto {

// Hands events to one replaceable sink, copied under the lock but called outside it, so a sink can
// call back into the hub without deadlock.
void EventHub::set_sink(Sink sink) {
  std::lock_guard lock(mu_);
  sink_ = std::move(sink);
}

void EventHub::emit(const std::string& event, const nlohmann::json& payload) {
  Sink sink;
  {
    std::lock_guard lock(mu_);
    sink = sink_;
  }
  if (sink) sink(event, payload);
}

}  // namespace velto
