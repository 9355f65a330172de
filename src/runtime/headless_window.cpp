// src/runtime/headless_window.cpp: the screenless window of the test host and
// tests. Getters answer from the context's window description; full screen and
// maximised switch as asked. Getters a real screen is needed for are refused.
#include "runtime/headless_window.hpp"

#include "runtime/service.hpp"

namespace velto {

HeadlessWindow::HeadlessWindow(const WindowConfig& config)
    : config_(config), fullscreen_(config.fullscreen), maximized_(config.maximized) {}

Result<nlohmann::json> HeadlessWindow::get(std::string_view getter) {
  std::lock_guard lock(mu_);
  const nlohmann::json size = {{"width", config_.width}, {"height", config_.height}};
  if (getter == "inner_size" || getter == "outer_size") return size;
  if (getter == "is_fullscreen") return nlohmann::json(fullscreen_);
  if (getter == "is_maximized") return nlohmann::json(maximized_);
  if (getter == "title") return nlohmann::json(config_.title);
  if (getter == "scale_factor") return nlohmann::json(1);
  if (getter == "is_visible" || getter == "is_focused" || getter == "is_decorated" || getter == "is_resizable")
    return nlohmann::json(true);
  return unknown_service_command("window", getter);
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

Result<void> HeadlessWindow::toggle_devtools() { return {}; }

}  // namespace velto
