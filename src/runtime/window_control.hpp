// src/runtime/window_control.hpp: what the window service may ask of the one
// window. The WebKitGTK window implements it (window_gtk.cpp); the test host
// has a headless stand-in. Calls come from worker threads: implementations
// marshal to their UI thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // Every getter of kWindowCommands that takes no arguments, by name
  // ("inner_size", "is_fullscreen", "current_monitor", ...).
  virtual Result<nlohmann::json> get(std::string_view getter) = 0;
  // The monitor that holds the point (physical pixels), or null.
  virtual Result<nlohmann::json> monitor_from_point(double x, double y) = 0;
  virtual Result<void> set_fullscreen(bool on) = 0;
  virtual Result<void> toggle_maximize() = 0;
  virtual Result<void> toggle_devtools() = 0;
};

}  // namespace velto
