// bench/window/bridge_roundtrip.cpp: the bridge round trip of app|version in the
// real window (page -> host -> page), against a bare evaluate-script round trip
// (host -> page -> host) in the same page and run. Needs a display (Xvfb will do):
//   xvfb-run -a build/<dir>/bench/bench_window_bridge
// The page's clock is coarsened to 1 ms, so both are timed on the host's clock:
// a bridge round trip is the gap between two consecutive app|version arrivals of
// a page that sends each call as soon as the previous one is answered. The two
// alternate in blocks of 50, so a change in the machine's load hits both alike;
// a third kind, a bare postMessage answered through WebKit's reply (the road the
// bridge takes, without the bridge), shows how much of the gap is ours.
// A burst of 10,000 calls issued at once follows the warm-up: every call must
// arrive at the host and be answered with the right value, or the run fails.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "context/asset_table.hpp"
#include "lib/run.hpp"
#include "runtime/services.hpp"
#include "runtime/window.hpp"
#include "runtime/window_control.hpp"

namespace velto {
const AssetTable& bench_asset_table();  // generated from bench/window/page
}

namespace {

using velto::Result;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr std::size_t kBlock = 50;  // round trips of each kind per block; the page runs 20 blocks
constexpr int kBareWarmup = 100;
constexpr guint kGiveUpSeconds = 120;

std::mutex g_mu;
std::vector<Clock::time_point> g_version_arrivals;

// The real app service, with each version call's arrival noted.
class TimedAppService final : public velto::HostService {
 public:
  explicit TimedAppService(std::unique_ptr<velto::HostService> inner) : inner_(std::move(inner)) {}
  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    if (command == "version") {
      const auto now = Clock::now();
      std::lock_guard lock(g_mu);
      g_version_arrivals.push_back(now);
    }
    co_return co_await inner_->call(command, args);
  }

 private:
  std::unique_ptr<velto::HostService> inner_;
};

struct Figures {
  double p50, p99, mean;
};

Figures figures_of(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (double v : us) sum += v;
  const auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
  return {at(0.50), at(0.99), sum / us.size()};
}

std::vector<double> g_bridge_us;
std::vector<double> g_reply_us;                    // WebKit's own reply, no bridge
std::vector<Clock::time_point> g_reply_arrivals;  // main thread only
std::string g_burst_line;

// The bare round trip: evaluate a script that posts straight back to a handler of
// its own on the same page's content manager. Each block answers the page's
// bench_block call when its round trips are done, and the page goes on.
struct Bare {
  WebKitWebView* view = nullptr;
  int warmup = kBareWarmup;
  std::size_t left = 0;
  Clock::time_point sent;
  std::vector<double> us;
  velto::Reply done;
};
Bare g_bare;

void send_ping(Bare* b) {
  static const char kPing[] = "window.webkit.messageHandlers.bench_echo.postMessage(0)";
  b->sent = Clock::now();
  webkit_web_view_evaluate_javascript(b->view, kPing, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

[[noreturn]] void report_and_exit() {
  const Figures bridge = figures_of(g_bridge_us);
  const Figures bare = figures_of(g_bare.us);
  std::printf("bridge round trip, app|version page -> host -> page (%zu calls): p50 %.1f us, p99 %.1f us, mean %.1f us\n",
              g_bridge_us.size(), bridge.p50, bridge.p99, bridge.mean);
  std::printf("bare evaluate-script round trip, host -> page -> host (%zu calls): p50 %.1f us, p99 %.1f us, mean %.1f us\n",
              g_bare.us.size(), bare.p50, bare.p99, bare.mean);
  std::printf("bridge / bare: p50 x%.2f, p99 x%.2f\n", bridge.p50 / bare.p50, bridge.p99 / bare.p99);
  const Figures reply = figures_of(g_reply_us);
  std::printf("bare postMessage answered by WebKit's reply, page -> host -> page (%zu calls): p50 %.1f us, p99 %.1f us; "
              "/ bare: p50 x%.2f\n",
              g_reply_us.size(), reply.p50, reply.p99, reply.p50 / bare.p50);
  std::printf("%s\n", g_burst_line.c_str());
  std::fflush(stdout);
  _exit(0);
}

void on_echo(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  const auto now = Clock::now();
  auto* b = static_cast<Bare*>(data);
  if (b->warmup > 0) {
    --b->warmup;
  } else {
    b->us.push_back(std::chrono::duration<double, std::micro>(now - b->sent).count());
    --b->left;
  }
  if (b->left > 0) send_ping(b);
  else b->done(json(nullptr));
}

WebKitWebView* find_page_view() {
  WebKitWebView* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t && !found; t = t->next) {
    if (!GTK_IS_BIN(t->data)) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(t->data));
    if (child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(tops);
  return found;
}

// A handler of its own that answers each message at once through WebKit's reply,
// with the texts the bridge would send: the road the bridge takes, without it.
gboolean on_reply_ping(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  g_reply_arrivals.push_back(Clock::now());
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), R"([true,"1.0.8"])");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// Runs on the main thread: one block of bare round trips, then answers `done`.
void start_bare_block(velto::Reply done) {
  Bare* b = &g_bare;
  if (!b->view) {
    b->view = find_page_view();
    if (!b->view) {
      std::fprintf(stderr, "bench: no web view found\n");
      _exit(1);
    }
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(b->view);
    g_signal_connect(content, "script-message-received::bench_echo", G_CALLBACK(on_echo), b);
    webkit_user_content_manager_register_script_message_handler(content, "bench_echo");
    g_signal_connect(content, "script-message-with-reply-received::bench_reply", G_CALLBACK(on_reply_ping), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench_reply", nullptr);
  }
  b->left = kBlock;
  b->done = std::move(done);
  send_ping(b);
}

// The window's getters, asked from a worker as the window service does, then an
// event to the page; its answer (bench_event_seen) ends the run.
void check_window_then_event(velto::Application& app) {
  std::thread([&app] {
    velto::WindowControl* w = app.window();
    for (const char* getter : {"title", "is_fullscreen", "is_maximized", "inner_size", "scale_factor"}) {
      const auto r = w ? w->get(getter) : Result<json>(velto::fail("no window"));
      std::printf("window %s: %s\n", getter, r.ok() ? r.value().dump().c_str() : r.error().operator_text.c_str());
    }
    std::fflush(stdout);
    app.events().emit("bench:ping", json{{"at", "report"}});
  }).detach();
}

}  // namespace

int main() {
  velto::ApplicationBuilder builder;
  velto::configure_host(builder);
  builder.service("app", [](velto::ServiceEnv& env) {
    return std::make_unique<TimedAppService>(velto::make_app_service(env));
  });
  char dir[] = "/tmp/velto-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    return 1;
  }
  builder.paths(velto::HostPaths{std::string(dir) + "/config", std::string(dir) + "/Downloads"});
  builder.commands([](velto::Application& app) -> velto::CommandDispatcher {
    return [&app](std::string_view name, json args, velto::Reply reply) {
      if (name == "bench_block") {
        const auto calls = args.value("calls", std::size_t{0});
        {
          std::lock_guard lock(g_mu);
          if (calls < 2 || g_version_arrivals.size() < calls) {
            std::fprintf(stderr, "bench: %zu arrivals for %zu calls\n", g_version_arrivals.size(), calls);
            _exit(1);
          }
          const auto first = g_version_arrivals.end() - static_cast<std::ptrdiff_t>(calls);
          for (auto it = first + 1; it != g_version_arrivals.end(); ++it)
            g_bridge_us.push_back(std::chrono::duration<double, std::micro>(*it - *(it - 1)).count());
        }
        auto* boxed = new velto::Reply(std::move(reply));
        g_idle_add([](gpointer p) -> gboolean {
          std::unique_ptr<velto::Reply> done(static_cast<velto::Reply*>(p));
          start_bare_block(std::move(*done));
          return G_SOURCE_REMOVE;
        }, boxed);
        return true;
      }
      if (name == "bench_reply_block") {
        // Answered on the main thread, where the arrivals are kept.
        const auto calls = args.value("calls", std::size_t{0});
        auto* job = new std::pair<std::size_t, velto::Reply>(calls, std::move(reply));
        g_idle_add([](gpointer p) -> gboolean {
          std::unique_ptr<std::pair<std::size_t, velto::Reply>> j(static_cast<std::pair<std::size_t, velto::Reply>*>(p));
          if (j->first < 2 || g_reply_arrivals.size() < j->first) {
            std::fprintf(stderr, "bench: %zu reply arrivals for %zu calls\n", g_reply_arrivals.size(), j->first);
            _exit(1);
          }
          const auto first = g_reply_arrivals.end() - static_cast<std::ptrdiff_t>(j->first);
          for (auto it = first + 1; it != g_reply_arrivals.end(); ++it)
            g_reply_us.push_back(std::chrono::duration<double, std::micro>(*it - *(it - 1)).count());
          j->second(json(nullptr));
          return G_SOURCE_REMOVE;
        }, job);
        return true;
      }
      if (name == "bench_report") {
        reply(json(nullptr));
        check_window_then_event(app);
        return true;
      }
      if (name == "bench_burst") {
        const auto calls = args.value("calls", std::size_t{0});
        const auto answered = args.value("answered", std::size_t{0});
        std::size_t arrived = 0;
        {
          std::lock_guard lock(g_mu);
          arrived = g_version_arrivals.size();
        }
        char line[256];
        std::snprintf(line, sizeof line, "burst of %zu app|version calls at once: %zu answered, %zu failed, %.0f ms",
                      calls, answered, args.value("failed", std::size_t{0}), args.value("ms", 0.0));
        g_burst_line = line;
        // The warm-up, the burst and the page's one check of the expected value.
        if (answered != calls || arrived < calls + 1) {
          std::fprintf(stderr, "bench: %s (first failure: %s; %zu arrivals at the host)\n", line,
                       args.value("firstFailure", json()).dump().c_str(), arrived);
          _exit(1);
        }
        reply(json(nullptr));
        return true;
      }
      if (name == "bench_event_seen") report_and_exit();
      if (name == "bench_failed") {
        std::fprintf(stderr, "bench: the page failed: %s\n", args.dump().c_str());
        _exit(1);
      }
      return false;
    };
  });
  auto app = builder.build(velto::build_context_on_thread(velto::bench_asset_table()));
  g_timeout_add_seconds(kGiveUpSeconds, [](gpointer) -> gboolean {
    std::fprintf(stderr, "bench: no result after %u s\n", kGiveUpSeconds);
    _exit(1);
  }, nullptr);
  return velto::run_window(*app, /*automation=*/false);
}
