// src/runtime/window.hpp: the one window with the page, on the platform's web
// view (WebKitGTK here, window_gtk.cpp; the Windows web view slots in beside it).
#pragma once

#include "runtime/application.hpp"

namespace velto {

// Creates the window the context describes, loads the page from the packed
// files, connects the bridge and runs the event loop on this thread until the
// window closes. Answers the process exit code; a failure to create the window
// or the web view ends the process with a fatal error. With `automation` (only
// where window_accepts_automation(): the caller checks), the WebDriver server
// that started the process drives this same window.
int run_window(Application& app, bool automation);

// True only in a build made with VELTO_AUTOMATION (test builds, never the release).
bool window_accepts_automation();

}  // namespace velto
