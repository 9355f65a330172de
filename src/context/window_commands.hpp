// src/context/window_commands.hpp: the one list of window and web-view commands
// the page may call. The permission set grants exactly these, the window and
// web-view services answer each of them, and both windows (GTK and headless)
// implement every getter.
#pragma once

#include <array>
#include <string_view>

namespace velto {

// The read-only getters, the maximise toggle and full screen on and off. Every
// name not given its own handler by the window service is a getter without
// arguments, answered by WindowControl::get.
inline constexpr std::array<std::string_view, 27> kWindowCommands = {
    "get_all_windows",    "scale_factor",    "inner_position",     "outer_position",
    "inner_size",         "outer_size",      "is_fullscreen",      "is_minimized",
    "is_maximized",       "is_focused",      "is_decorated",       "is_resizable",
    "is_maximizable",     "is_minimizable",  "is_closable",        "is_visible",
    "is_enabled",         "title",           "current_monitor",    "primary_monitor",
    "monitor_from_point", "available_monitors", "cursor_position", "theme",
    "is_always_on_top",   "internal_toggle_maximize", "set_fullscreen",
};

// The one web view fills the one window: its size is the window's inner size,
// its position (0, 0) within it.
inline constexpr std::array<std::string_view, 4> kWebviewCommands = {
    "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size",
};

}  // namespace velto
