// src/runtime/window_automation_gtk.hpp: the WebDriver seam of the GTK window.
// Only a build made with VELTO_AUTOMATION accepts a session; every other build
// refuses to start with --automation (window_automation_gtk.cpp says how).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "runtime/window.hpp"

namespace velto {

// Lets the WebDriver server that started this process drive `view`: automation
// is allowed on `web`, and the session's request for a browsing context is
// answered with `view` itself (made with is-controlled-by-automation), so the
// driver sees the same window, scheme, bridge and policy as a cashier.
void serve_automation(WebKitWebContext* web, WebKitWebView* view, const std::string& name,
                      const std::string& version);

}  // namespace velto
