// src/runtime/window_automation_gtk.cpp: WebDriver sessions on the till's own
// view. Compiled twice: with VELTO_AUTOMATION for test builds, without it for
// the release, where serve_automation is never reached (run_window refuses).
#include "runtime/window_automation_gtk.hpp"

#include <cstdio>
#include <cstdlib>

#include "runtime/log.hpp"

namespace velto {

#ifdef VELTO_AUTOMATION

namespace {

struct Automation {
  WebKitWebView* view;
  std::string name, version;
  bool handed_out = false;
};

// The one browsing context a session gets is the till's view; a second request
// (a new window) is refused, as the page itself may open none.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* a = static_cast<Automation*>(data);
  if (a->handed_out) {
    log_warn("automation", "a second browsing context was asked for; refused");
    return nullptr;
  }
  a->handed_out = true;
  return a->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* a = static_cast<Automation*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, a->name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(a->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), a);
  log_info("automation", std::string("WebDriver session ") + webkit_automation_session_get_id(session) +
                             " started on the till's window");
}

}  // namespace

bool window_accepts_automation() { return true; }

void serve_automation(WebKitWebContext* web, WebKitWebView* view, const std::string& name,
                      const std::string& version) {
  auto* a = new Automation{view, name, version};  // lives with the process, like the window
  webkit_web_context_set_automation_allowed(web, TRUE);
  g_signal_connect(web, "automation-started", G_CALLBACK(on_automation_started), a);
}

#else

bool window_accepts_automation() { return false; }

void serve_automation(WebKitWebContext*, WebKitWebView*, const std::string&, const std::string&) {
  std::fprintf(stderr, "fatal: automation is not built into this program\n");
  std::abort();
}

#endif

}  // namespace velto
