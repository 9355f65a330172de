// src/runtime/headless_window.hpp: a window without a screen, for the test host
// and tests: it keeps the state the context describes and answers the getters
// from it (full screen and maximised switch as asked).
#pragma once

#include <mutex>

#include "context/app_context.hpp"
#include "runtime/window_control.hpp"

namespace velto {

class HeadlessWindow final : public WindowControl {
 public:
  explicit HeadlessWindow(const WindowConfig& config);
  Result<nlohmann::json> get(std::string_view getter) override;
  Result<nlohmann::json> monitor_from_point(double x, double y) override;
  Result<void> set_fullscreen(bool on) override;
  Result<void> toggle_maximize() override;
  Result<void> toggle_devtools() override;

 private:
  nlohmann::json monitor() const;  // its one monitor

  std::mutex mu_;
  WindowConfig config_;
  bool fullscreen_, maximized_;
};

}  // namespace velto
