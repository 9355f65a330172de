// src/runtime/window_gtk.cpp: the one window on GTK 3 and WebKitGTK 4.1: the page
// served from the packed table under velto://app, the bridge's script message
// handler, host events, and the WindowControl the window service asks.
// GTK and WebKit stay in this file; the Windows web view slots in beside it.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>

#include "runtime/asset_server.hpp"
#include "runtime/log.hpp"
#include "runtime/window.hpp"
#include "runtime/window_automation_gtk.hpp"
#include "runtime/window_bridge.hpp"
#include "runtime/window_control.hpp"

namespace velto {
namespace {

// Puts the page in one GTK window and connects it to the application, with a Window object as the
// state the signal callbacks share. run_window builds the window, then the view, sets the event
// sink, loads the start page and enters the GTK loop. Page files go out through serve_page_file;
// calls come in through on_page_message, pass to the bridge and return through answer; host events
// go out as scripts. Work from other threads reaches GTK and WebKit through on_main or
// on_main_wait. Closing the window ends the process from inside the loop.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "fatal: %s\n", what);
  std::abort();
}

// Runs `job` on the GTK main thread: at once when already there, otherwise from
// the main loop as soon as it is free. Safe from any thread.
void on_main(std::function<void()> job) {
  // A queued job outlives this call, so it moves to the heap. GLib hands the same pointer to both
  // callbacks, and the second one deletes the box once the job has run, queued or not.
  auto* boxed = new std::function<void()>(std::move(job));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        // Makes the job one-shot: any other answer would have GLib call it again.
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Runs `job` on the main thread and waits for its answer. The main thread never
// waits on a worker, so this cannot deadlock while the main loop runs.
template <class R>
R on_main_wait(std::function<R()> job) {
  // The owner of the default context is the thread running the loop; it calls the job in place and
  // needs no promise.
  if (g_main_context_is_owner(g_main_context_default())) return job();
  std::promise<R> answer;
  auto future = answer.get_future();
  // Capturing by reference holds because `job` and `answer` live in this frame, and future.get()
  // keeps the frame in place until the value is set.
  on_main([&] { answer.set_value(job()); });
  return future.get();
}

// Everything the callbacks share. Lives until the process ends (closing the
// window ends it with _exit), so callbacks never see it destroyed.
struct Window final : WindowControl {
  // Borrowed from run_window's caller and set before make_window and make_view, which read the
  // context through it.
  Application* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Last state reported by the window manager, written by on_window_state and read by the getters
  // and toggle_maximize, all on the main thread, hence no lock. All stay false until the first
  // state event.
  bool fullscreen = false, maximized = false, minimized = false, above = false;

  Result<nlohmann::json> get(std::string_view getter) override {
    const std::string name(getter);
    return on_main_wait<Result<nlohmann::json>>([this, name] { return get_on_main(name); });
  }
  Result<nlohmann::json> monitor_from_point(double x, double y) override {
    return on_main_wait<Result<nlohmann::json>>([this, x, y]() -> Result<nlohmann::json> {
      // GDK places monitors in logical pixels; the page speaks physical ones.
      const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
      // With scale 2 the physical point (3000, 500) is looked up as logical (1500, 250); the casts
      // drop any fraction.
      return monitor_json(gdk_display_get_monitor_at_point(display, static_cast<int>(x / scale),
                                                           static_cast<int>(y / scale)));
    });
  }
  // Success means the request was made. The window manager applies it later, and `fullscreen`
  // changes only when its state event arrives, so is_fullscreen may still give the old value right
  // after this call.
  Result<void> set_fullscreen(bool on) override {
    return on_main_wait<Result<void>>([this, on]() -> Result<void> {
      if (on) gtk_window_fullscreen(window);
      else gtk_window_unfullscreen(window);
      return {};
    });
  }
  // The direction comes from the cached `maximized`, which follows the window manager's report and
  // is not flipped here.
  Result<void> toggle_maximize() override {
    return on_main_wait<Result<void>>([this]() -> Result<void> {
      if (maximized) gtk_window_unmaximize(window);
      else gtk_window_maximize(window);
      return {};
    });
  }
  Result<void> toggle_devtools() override {
    return on_main_wait<Result<void>>([this]() -> Result<void> {
      if (!app->context().devtools)
        return fail("Las herramientas de desarrollo no están disponibles en esta versión.",
                    "toggle_devtools: built without the inspector");
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
      // The inspector counts as open when it is docked in the window or has a web view of its own,
      // so a detached one is closed too and not shown again.
      if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
      else
        webkit_web_inspector_show(inspector);
      return {};
    });
  }

  // A monitor as the page reads it, in physical pixels; null when there is none.
  static nlohmann::json monitor_json(GdkMonitor* monitor) {
    // nullptr converts to JSON null, which is how the page learns that there is no monitor.
    if (!monitor) return nullptr;
    GdkRectangle area{0, 0, 0, 0};
    gdk_monitor_get_geometry(monitor, &area);
    // Geometry is logical, so size and position are both multiplied by the monitor's own scale:
    // 1920x1080 at x 1920 with scale 2 is reported as 3840x2160 at x 3840.
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model ? model : ""},
            {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
            {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
            {"scaleFactor", scale}};
  }

  // Finds the getter by comparing names in turn and must run on the main thread, which get()
  // ensures. A new getter needs its branch before the final failure.
  Result<nlohmann::json> get_on_main(const std::string& name) {
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    // GTK measures in logical pixels and the page in physical ones: a width of 800 at scale 2 is
    // reported as 1600.
    const auto physical = [scale](int v) { return static_cast<long>(v * scale); };
    // Null until the window is realized; the branches that use it then answer zeros, or null for
    // the monitor.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (name == "inner_size") {
      int w = 0, h = 0;
      gtk_window_get_size(window, &w, &h);
      return nlohmann::json{{"width", physical(w)}, {"height", physical(h)}};
    }
    if (name == "outer_size" || name == "outer_position") {
      // Frame extents include the window manager's title bar and borders, unlike inner_size and
      // inner_position, which describe the content area.
      GdkRectangle frame{0, 0, 0, 0};
      if (gdk) gdk_window_get_frame_extents(gdk, &frame);
      if (name == "outer_size") return nlohmann::json{{"width", physical(frame.width)}, {"height", physical(frame.height)}};
      return nlohmann::json{{"x", physical(frame.x)}, {"y", physical(frame.y)}};
    }
    if (name == "inner_position") {
      int x = 0, y = 0;
      if (gdk) gdk_window_get_origin(gdk, &x, &y);
      return nlohmann::json{{"x", physical(x)}, {"y", physical(y)}};
    }
    if (name == "scale_factor") return nlohmann::json(scale);
    if (name == "is_fullscreen") return nlohmann::json(fullscreen);
    if (name == "is_maximized") return nlohmann::json(maximized);
    if (name == "is_minimized") return nlohmann::json(minimized);
    if (name == "is_always_on_top") return nlohmann::json(above);
    if (name == "is_focused") return nlohmann::json(static_cast<bool>(gtk_window_is_active(window)));
    if (name == "is_visible") return nlohmann::json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window))));
    if (name == "is_decorated") return nlohmann::json(static_cast<bool>(gtk_window_get_decorated(window)));
    if (name == "is_resizable") return nlohmann::json(static_cast<bool>(gtk_window_get_resizable(window)));
    if (name == "is_enabled") return nlohmann::json(static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(window))));
    // Fixed answers, not read from the window.
    if (name == "is_maximizable" || name == "is_minimizable" || name == "is_closable") return nlohmann::json(true);
    if (name == "title") {
      const char* t = gtk_window_get_title(window);
      return nlohmann::json(t ? t : "");
    }
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (name == "current_monitor")
      return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
    if (name == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
    if (name == "available_monitors") {
      auto all = nlohmann::json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        all.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      return all;
    }
    if (name == "cursor_position") {
      int x = 0, y = 0;
      GdkSeat* seat = gdk_display_get_default_seat(display);
      // Without a seat or a pointer the position stays 0, 0 and the call still succeeds.
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
      return nlohmann::json{{"x", physical(x)}, {"y", physical(y)}};
    }
    if (name == "theme") {
      gboolean prefer_dark = FALSE;
      gchar* theme_name = nullptr;
      // g_object_get returns a copy of the theme name, which g_free releases below; g_free accepts
      // null.
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                   "gtk-theme-name", &theme_name, nullptr);
      // Either sign is enough: the theme "Adwaita-dark" counts as dark even when the preference is
      // off, while "Adwaita" is dark only with the preference on.
      const bool dark = prefer_dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
      g_free(theme_name);
      return nlohmann::json(dark ? "dark" : "light");
    }
    // There is a single window, so the list holds just its configured label.
    if (name == "get_all_windows") return nlohmann::json::array({app->context().window.label});
    return fail("Command window|" + name + " not found", "window getter not implemented: " + name);
  }
};

[[noreturn]] void end_process() {
  log_info("window", "window closed; exiting");
  // _exit does not flush stdio, so text still buffered in either stream would be lost without
  // these two calls.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);  // running tasks are abandoned on purpose: nothing is flushed at exit
}

// Three ways to the same end: the user closes the window, the widget is destroyed, or, in an
// automated run, the view is closed. end_process does not return, so no handler needs a return
// value.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) { end_process(); }
void on_view_close(WebKitWebView*, gpointer) { end_process(); }
void on_destroy(GtkWidget*, gpointer) { end_process(); }

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // The event carries the full set of state bits, not just the changed ones, so each flag is
  // assigned afresh and also falls back to false.
  const auto state = event->new_window_state;
  w->fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  w->maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  w->minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  w->above = (state & GDK_WINDOW_STATE_ABOVE) != 0;
  // Lets GTK's own handling of the event go on.
  return FALSE;
}

// Page files, answered on the main thread: a lookup and one Brotli decompression.
void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A URI outside the page's origin is turned into a failure without a lookup, so it shares the
  // answer for a missing file below.
  auto served = is_page_uri(uri ? uri : "")
                    ? serve_asset(*w->app->context().assets, path ? path : "")
                    : Result<ServedAsset>(fail("No existe.", "not the page's origin"));
  if (!served.ok()) {
    log_warn("page", std::string("no page file for ") + (uri ? uri : "(null)") + ": " + served.error().diagnostic);
    // The page learns only "not found"; the diagnostic stays in the log. WebKit copies the error,
    // so it is freed here.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes point straight into this string instead of copying it. It must reach its final place
  // on the heap before data() is taken, because moving a short string changes its address. The
  // free function deletes it when the last reference to the bytes goes.
  auto* body = new std::string(std::move(served.value().body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served.value().mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served.value().mime.c_str());
  const std::string& csp = w->app->context().content_security_policy;
  // With an empty policy no header is sent, so the host sets no restriction of its own.
  if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only this function's references: the response holds the stream and the stream holds the
  // bytes, so the body lives until WebKit has read it.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void evaluate(WebKitWebView* view, const std::string& script) {
  // The length is passed, so the script is not measured by its terminator. With no callback, the
  // result and any script error are not reported back to the host.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// Answers one call on the main thread through the promise its postMessage
// returned. WebKit routes the answer to the document that asked, and drops it
// when that document is gone, so an answer never settles another page's call.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, const Result<nlohmann::json>& result) {
  // The text is built on the calling thread, so a large result does not hold up the UI and
  // `result` need not outlive the call. The job consumes the references to `reply` and `context`
  // taken in on_page_message, so each message must be answered exactly once.
  on_main([reply, context, text = reply_text(result)] {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    g_object_unref(context);
    webkit_script_message_reply_unref(reply);
  });
}

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const char* uri = webkit_web_view_get_uri(w->view);
  // Checked before any reference is taken, so this early return has nothing to release.
  if (!is_page_uri(uri ? uri : "")) {
    log_warn("bridge", std::string("call refused: the view shows ") + (uri ? uri : "nothing") +
                           ", not " + std::string(kPageOrigin));
    return FALSE;  // unanswered: WebKit rejects the call
  }
  // Both must outlive this callback, as the answer may come later from another thread. From here
  // on each path has to end in answer(), which releases them.
  webkit_script_message_reply_ref(reply);
  auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  if (!jsc_value_is_string(value)) {
    log_warn("bridge", "message refused: not a JSON string");
    answer(reply, context, fail("Llamada inválida al puente."));
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  PageMessage call = decode_page_message(text);
  g_free(text);
  // The reason goes to the log and the refusal text to the page. The id is logged as null when the
  // message had no usable one.
  if (!call.error.empty()) {
    log_warn("bridge", "call " + call.id.dump() + " refused: " + call.error);
    answer(reply, context, fail(call.refusal));
    return TRUE;
  }
  w->app->bridge().call(call.cmd, std::move(call.args),
                        [reply, context](Result<nlohmann::json> r) { answer(reply, context, r); });
  // TRUE tells WebKit that the reply was taken over, even though it may not have been given yet.
  return TRUE;
}

// The view never leaves its own origin and opens no other window; links out go
// through the opener service.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // TRUE means the decision is already made, so WebKit does not apply its default.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(nav));
    const char* uri = webkit_uri_request_get_uri(request);
    if (!is_page_uri(uri ? uri : "")) {
      log_warn("window", std::string("navigation refused: ") + (uri ? uri : "(null)"));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // the default handling
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no menu: it would offer reload and navigation
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  log_error("window", std::string("the page's web process ended: ") +
                          (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "exceeded its memory limit"));
}

void on_load_failed_message(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  log_error("window", std::string("page load failed: ") + (uri ? uri : "(null)") + ": " + (error ? error->message : "?"));
}

// The till shows one page of its own, all day, on modest machines: memory over
// smoothness. Accelerated compositing keeps a layer tree with a backing store
// per layer (about 120 MB in the web process on the counter, more so under a
// software renderer); painting into the one view is enough for this page. A
// single page from our own scheme needs no back-forward page cache and only a
// small memory cache.
void limit_footprint(WebKitWebContext* web, WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // Applies to the whole web context, while the two settings above affect only views given this
  // settings object.
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

WebKitWebView* make_view(Window* w, bool automation) {
  WebKitWebContext* web = webkit_web_context_get_default();
  // The string views become std::string because WebKit needs terminated names; each temporary
  // lasts until its call returns. `w` is passed without a destroy function, as it lives as long as
  // the process.
  webkit_web_context_register_uri_scheme(web, std::string(kPageScheme).c_str(), serve_page_file, w, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kPageScheme).c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connect before registering, so that no message arrives unheard.
  g_signal_connect(content, ("script-message-with-reply-received::" + std::string(kPageHandler)).c_str(),
                   G_CALLBACK(on_page_message), w);
  // Without this handler the injected script finds no channel and defines no __VELTO_IPC__, so the
  // page could call nothing; the start is abandoned instead.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, std::string(kPageHandler).c_str(),
                                                                              nullptr))
    fatal("cannot register the bridge's script message handler");
  const std::string script(bridge_script());
  // The null lists place no limit on URIs, so the script does not depend on the address;
  // on_page_message makes the origin check. Injection at document start lets it capture JSON and
  // postMessage before page code can replace them.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  // The content manager keeps its own reference to the script.
  webkit_user_script_unref(user_script);

  const bool devtools = w->app->context().devtools;
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, devtools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page's console output is copied to stdout only when debug logging is on.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, log_enabled(LogLevel::debug));
  limit_footprint(web, settings);

  // The context, content manager and automation flag can be set only at construction, hence
  // g_object_new. The view takes its own references, so the local ones to settings and content are
  // dropped next; `web` is the shared default context and is not ours to release.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            automation, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (!view) fatal("cannot create the web view");

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed_message), w);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
  // With devtools on the menu stays, since it holds the entry that opens the inspector.
  if (!devtools) g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), w);
  if (automation) {
    serve_automation(web, view, w->app->context().identity.product_name, w->app->context().identity.version);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), w);  // the driver ends its session
  }
  return view;
}

GtkWindow* make_window(Window* w) {
  const WindowConfig& config = w->app->context().window;
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!window) fatal("cannot create the window");
  gtk_window_set_title(window, config.title.c_str());
  // These are logical pixels: a configured width of 1280 at scale 2 reads back from inner_size as
  // 2560.
  gtk_window_set_default_size(window, config.width, config.height);
  // One positive minimum is enough to send both: 800 and 0 go out together. The flag tells GTK to
  // read only the minimum fields of the hints.
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (config.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // Asked before the window is shown, so GTK keeps these as the state it opens in.
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), w);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), w);
  // Connected before run_window shows the window, so the first state event already sets the cached
  // flags.
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), w);
  return window;
}

}  // namespace

int run_window(Application& app, bool automation) {
  // Unlike gtk_init, the check returns on failure, which lets fatal print the reason.
  if (!gtk_init_check(nullptr, nullptr)) fatal("cannot open the display for the window");
  auto* w = new Window;  // lives until the process ends
  w->app = &app;
  w->window = make_window(w);
  w->view = make_view(w, automation);
  // The container takes over the new view's floating reference, so w->view is a plain pointer that
  // relies on the window staying alive.
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

  // Events may come from any thread. The script is built on the emitting one, while `payload` is
  // still valid, and only the finished text travels to the main thread.
  app.events().set_sink([w](const std::string& event, const nlohmann::json& payload) {
    on_main([w, script = emit_script(event, payload)] {
      const char* uri = webkit_web_view_get_uri(w->view);
      // The address is tested when the job runs, not when the event was emitted; an event that
      // finds another page, or none yet, is dropped.
      if (is_page_uri(uri ? uri : "")) evaluate(w->view, script);
    });
  });

  const std::string start = std::string(kPageOrigin) + app.context().window.url;
  webkit_web_view_load_uri(w->view, start.c_str());
  gtk_widget_show_all(GTK_WIDGET(w->window));
  // Sends keyboard input to the page from the start, without a click.
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
  // Done once window and view are set, because the WindowControl methods use both without a null
  // check.
  app.attach_window(w);
  log_debug("window", "loading " + start);
  // Runs the jobs queued by on_main and all the signal handlers. On close, end_process leaves from
  // inside this call with exit code 0.
  gtk_main();
  return 0;
}

}  // namespace velto
