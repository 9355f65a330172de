// src/context/window_commands.hpp: the one list of window commands the page may
// call. The permission set grants exactly these, the window service answers each
// of them, and both windows (GTK and headless) implement every getter.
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

}  // namespace velto
