// src/runtime/events.hpp: events from host to page. The transport (the window
// or the test host) installs the sink; until then events are dropped.
#pragma once

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velto {

class EventHub {
 public:
  using Sink = std::function<void(const std::string& event, const nlohmann::json& payload)>;
  void set_sink(Sink sink);
  // Any thread; the sink marshals to its own.
  void emit(const std::string& event, const nlohmann::json& payload);

 private:
  std::mutex mu_;
  Sink sink_;
};

}  // namespace velto
