// src/runtime/headless_window.cpp: the screenless window of the test host and
// tests. Getters answer from the context's window description, on one monitor
// the window's own size at the origin; full screen and maximised switch as asked.
#include "runtime/headless_window.hpp"

#include "runtime/service.hpp"

namespace velto {

// Stands in for a real window by keeping two switches, full screen and maximised, beside a copy of
// the configuration. Both switches start from the configuration and change only through their
// setters, while size, title and monitor come from the copy, which stays as constructed. The
// public calls that touch this state take the mutex, so they can come from several threads.
HeadlessWindow::HeadlessWindow(const WindowConfig& config)
    : config_(config), fullscreen_(config.fullscreen), maximized_(config.maximized) {}

// Takes no lock: its callers already hold mu_, and locking a std::mutex twice on one thread is not
// allowed.
nlohmann::json HeadlessWindow::monitor() const {
  return {{"name", "headless"},
          {"size", {{"width", config_.width}, {"height", config_.height}}},
          {"position", {{"x", 0}, {"y", 0}}},
          {"scaleFactor", 1}};
}

Result<nlohmann::json> HeadlessWindow::get(std::string_view getter) {
  std::lock_guard lock(mu_);
  const nlohmann::json size = {{"width", config_.width}, {"height", config_.height}};
  const nlohmann::json origin = {{"x", 0}, {"y", 0}};
  if (getter == "inner_size" || getter == "outer_size") return size;
  if (getter == "inner_position" || getter == "outer_position" || getter == "cursor_position") return origin;
  if (getter == "is_fullscreen") return nlohmann::json(fullscreen_);
  if (getter == "is_maximized") return nlohmann::json(maximized_);
  if (getter == "title") return nlohmann::json(config_.title);
  if (getter == "scale_factor") return nlohmann::json(1);
  if (getter == "is_minimized" || getter == "is_always_on_top") return nlohmann::json(false);
  if (getter == "is_visible" || getter == "is_focused" || getter == "is_decorated" || getter == "is_resizable" ||
      getter == "is_enabled" || getter == "is_maximizable" || getter == "is_minimizable" || getter == "is_closable")
    return nlohmann::json(true);
  if (getter == "current_monitor" || getter == "primary_monitor") return monitor();
  // A list even for one monitor, where the getters above give the bare object.
  if (getter == "available_monitors") return nlohmann::json::array({monitor()});
  if (getter == "get_all_windows") return nlohmann::json::array({config_.label});
  if (getter == "theme") return nlohmann::json("light");
  return unknown_service_command("window", getter);
}

Result<nlohmann::json> HeadlessWindow::monitor_from_point(double x, double y) {
  std::lock_guard lock(mu_);
  // The left and top edges are inside, the right and bottom ones outside: at width 800, x = 799.5
  // finds the monitor and x = 800 gives null. That null is a successful answer, not an error.
  if (x < 0 || y < 0 || x >= config_.width || y >= config_.height) return nlohmann::json(nullptr);
  return monitor();
}

Result<void> HeadlessWindow::set_fullscreen(bool on) {
  std::lock_guard lock(mu_);
  fullscreen_ = on;
  return {};
}

Result<void> HeadlessWindow::toggle_maximize() {
  std::lock_guard lock(mu_);
  maximized_ = !maximized_;
  return {};
}

// Succeeds without effect and touches no state, so it needs no lock.
Result<void> HeadlessWindow::toggle_devtools() { return {}; }

}  // namespace velto
