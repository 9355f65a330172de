// tests/host/services_test.cpp: the small host services through the real
// bridge: opener refusals, process exit, app identity, events, path work and
// the window service over a headless window.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "context/window_commands.hpp"
#include "runtime/headless_window.hpp"
#include "test_app.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velto::testing_host::TestApp;

// Each expected refusal ends with the target exactly as the caller wrote it, `$DOWNLOAD` included,
// so building the message from a trimmed, lowercased or expanded target fails here.
TEST(OpenerService, RefusesOtherSchemesAndPathsOutsideDownloads) {
  TestApp t;
  // These go past a simple prefix check: mixed case, a leading space, a scheme name with no colon,
  // an empty scheme, one that starts with a dash, and an https address with a line break before
  // what reads like an option.
  for (const std::string url : {"file:///etc/passwd", "javascript:alert(1)", "JavaScript:alert(1)",
                                " javascript:alert(1)", "data:text/html,<b>x</b>", "ftp://example.org/x",
                                "https", ":https://x", "-https://x", "https://x\n--help"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(t.refused("opener|open_url", {{"url", url}}), "Enlace no permitido: " + url);
  }
  fs::create_directories(t.download_dir());
  const std::string cfg = (t.config_dir() / "pos.db").string();
  EXPECT_EQ(t.refused("opener|open_path", {{"path", cfg}}), "Ruta no permitida: " + cfg);
  // The `..` steps back out of the download folder, so starting with `$DOWNLOAD` is not enough to
  // be allowed.
  EXPECT_EQ(t.refused("opener|reveal_item_in_dir", {{"path", "$DOWNLOAD/../x"}}), "Ruta no permitida: $DOWNLOAD/../x");
  // This path stays inside the folder and passes the location check, so it gets the missing-file
  // text instead of the refusal above.
  EXPECT_EQ(t.refused("opener|open_path", {{"path", "$DOWNLOAD/no-existe.pdf"}}),
            "No existe el archivo: $DOWNLOAD/no-existe.pdf");
  EXPECT_EQ(t.refused("opener|open_url", json::object()),
            "Argumento inválido `url` del comando `opener|open_url`: falta el valor requerido.");
}

// A stand-in xdg-open first on PATH reports its arguments through a FIFO; the
// test waits on the FIFO itself (capped, so a launch that never happens fails).
class FakeOpener {
 public:
  // Puts the scratch folder first on PATH for the whole process. The script's redirection waits
  // until someone opens the FIFO for reading, so a launch made before next() is called is held,
  // not lost.
  FakeOpener() {
    fifo_ = dir_.path() / "opened";
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    const fs::path script = dir_.path() / "xdg-open";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before anything can run it. It prints the argument count, a bar and the
    // first argument.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << fifo_.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeOpener() { ::setenv("PATH", old_path_.c_str(), 1); }

  // "argc|first argument" of the next launch.
  std::string next() {
    // Without O_NONBLOCK this open would wait for a writer with no limit, and the cap on poll
    // would never come into play.
    const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    std::string got;
    pollfd p{fd, POLLIN, 0};
    // Reads until the script's newline, since one line may come in several pieces. If poll times
    // out after 30 s, the loop ends with what has arrived, and an empty string fails the caller's
    // comparison.
    while (got.find('\n') == std::string::npos && ::poll(&p, 1, 30000) > 0) {
      char buf[512];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      else if (n == 0 && !got.empty()) break;
    }
    ::close(fd);
    if (!got.empty() && got.back() == '\n') got.pop_back();
    return got;
  }

 private:
  velto::testing_host::TempDir dir_;
  fs::path fifo_;
  std::string old_path_;
};

TEST(OpenerService, HandsTheTargetToXdgOpenAsOneArgument) {
  FakeOpener opener;
  TestApp t;
  // A shell would split this at `;` and `&`, run `$(id)` and drop the quotes. Getting back a count
  // of 1 and the same text shows that none of that happened.
  const std::string url = "https://example.org/a?b=1;echo $(id)&c='x'";
  t.ok("opener|open_url", {{"url", url}});
  EXPECT_EQ(opener.next(), "1|" + url);

  fs::create_directories(t.download_dir() / "cotizaciones");
  // The space in the name matters: an unquoted command line would make the script report 2
  // arguments.
  std::ofstream(t.download_dir() / "cotizaciones/q 1.pdf") << "%PDF";
  t.ok("opener|open_path", {{"path", "$DOWNLOAD/cotizaciones/q 1.pdf"}});
  EXPECT_EQ(opener.next(), "1|" + (t.download_dir() / "cotizaciones/q 1.pdf").string());
  t.ok("opener|reveal_item_in_dir", {{"path", "$DOWNLOAD/cotizaciones/q 1.pdf"}});
  // Revealing a file opens the folder that holds it, so the file name is gone from the expected
  // argument.
  EXPECT_EQ(opener.next(), "1|" + (t.download_dir() / "cotizaciones").string());
}

TEST(ProcessService, ExitEndsAtOnceWithTheCode) {
  // The threadsafe style runs the test binary again for the child instead of continuing from a
  // bare fork, which is unreliable once a process has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestApp t;
        (void)t.call("process|exit", {{"code", 7}});
        std::_Exit(99);  // not reached when exit works
      },
      ::testing::ExitedWithCode(7), "");
  TestApp t;
  // A code of the wrong type must be refused with the process still running; an exit here would
  // end the test binary itself.
  EXPECT_EQ(t.refused("process|exit", {{"code", "siete"}}),
            "Argumento inválido `code` del comando `process|exit`: se esperaba un número entero.");
}

// A service that answers from memory costs no task: its answer is there, on the
// caller's thread, before the bridge's call returns. Work that may block is not.
TEST(Bridge, AnswersFromMemoryBeforeTheCallReturns) {
  TestApp t;
  struct Case {
    const char* cmd;
    json args;
    bool at_once;
  };
  const Case cases[] = {
      {"app|version", json::object(), true},
      {"path|basename", {{"path", "/a/b.txt"}}, true},
      {"event|emit", {{"event", "caja"}, {"payload", 1}}, true},
      {"store|get", {{"path", ".pairing.dat"}, {"key", "apiKey"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    // The callback holds its own share of the promise, so an answer that comes after a failed
    // ASSERT has left the test still has a live object to write to.
    auto done = std::make_shared<std::promise<std::thread::id>>();
    auto answered = done->get_future();
    t.app->bridge().call(c.cmd, c.args, [done](velto::Result<json> r) {
      EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().operator_text);
      done->set_value(std::this_thread::get_id());
    });
    // A zero wait only looks. For `store|get` the result is not asserted, because a quick worker
    // may already have answered; the thread id decides that case.
    const bool ready = answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (c.at_once) {
      ASSERT_TRUE(ready);
      EXPECT_EQ(answered.get(), std::this_thread::get_id());
    } else {
      ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      EXPECT_NE(answered.get(), std::this_thread::get_id());
    }
  }
}

TEST(AppService, AnswersTheIdentityOfTheContext) {
  TestApp t;
  const auto& id = t.app->context().identity;
  EXPECT_EQ(t.ok("app|name"), id.product_name);
  EXPECT_EQ(t.ok("app|version"), id.version);
  EXPECT_EQ(t.ok("app|identifier"), "com.quorvane.pos");
  EXPECT_EQ(t.ok("app|bundle_type"), "deb");
  EXPECT_EQ(t.ok("app|runtime_version"), "velto-runtime 1");
  const json a = t.ok("app|register_listener", {{"event", "x"}});
  // Registering the same event twice must give two ids, or removing one listener could not be told
  // from removing the other.
  EXPECT_NE(a, t.ok("app|register_listener", {{"event", "x"}}));
  t.ok("app|remove_listener", {{"id", a}});
}

TEST(EventService, EmitReachesTheSink) {
  TestApp t;
  std::mutex mu;
  std::vector<std::pair<std::string, json>> seen;
  t.app->events().set_sink([&](const std::string& e, const json& p) {
    std::lock_guard lock(mu);
    seen.emplace_back(e, p);
  });
  t.ok("event|emit", {{"event", "venta:cerrada"}, {"payload", {{"ticket", 42}}}});
  t.ok("event|emit_to", {{"target", "main"}, {"event", "fiscal/estado_1"}, {"payload", "ok"}});
  {
    // The lock must end with this block: the sink takes the same mutex, and emit answers on the
    // caller's thread, so an event sent while it is held could deadlock.
    std::lock_guard lock(mu);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, json>{"venta:cerrada", {{"ticket", 42}}}));
    // The sink gets only the name and payload; the target `main` does not show up in what it sees.
    EXPECT_EQ(seen[1], (std::pair<std::string, json>{"fiscal/estado_1", "ok"}));
  }
  // Empty, space, angle brackets, a non-ASCII letter and a dot are refused, while the names
  // accepted above use a colon, a slash and an underscore.
  for (const std::string bad : {"", "a b", "x<script>", "ñ", "a.b"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(t.refused("event|emit", {{"event", bad}}), "Nombre de evento no válido: " + bad);
  }
  const json id1 = t.ok("event|listen", {{"event", "tick"}});
  const json id2 = t.ok("event|listen", {{"event", "tick"}});
  EXPECT_NE(id1, id2);
  t.ok("event|unlisten", {{"event", "tick"}, {"id", id1}});
  EXPECT_EQ(t.refused("event|emit_to", {{"event", "tick"}}),
            "Argumento inválido `target` del comando `event|emit_to`: falta el valor requerido.");
  std::lock_guard lock(mu);
  // Still two: the refused names, the listen and unlisten calls and the emit without a target sent
  // nothing to the sink.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(PathService, WorksOnPathTextAndKnowsTheFolders) {
  TestApp t;
  struct Case { const char* cmd; json args; json want; };
  // Worked cases: joining `/a`, `b/`, `../c`, `d.pdf` gives `/a/b/../c/d.pdf`, then `/a/c/d.pdf`.
  // Normalizing `a/../../b/` keeps the one `..` it cannot cancel and the final slash, while `/..`
  // stops at the root. Resolve starts again at the last absolute part, so `/x` is dropped. A name
  // that only begins with a dot has no extension.
  const Case cases[] = {
      {"path|join", {{"paths", {"/a", "b/", "../c", "d.pdf"}}}, "/a/c/d.pdf"},
      {"path|join", {{"paths", {"a", "", "./b"}}}, "a/b"},
      {"path|join", {{"paths", json::array()}}, "."},
      {"path|normalize", {{"path", "/a//b/./c/.."}}, "/a/b"},
      {"path|normalize", {{"path", "a/../../b/"}}, "../b/"},
      {"path|normalize", {{"path", "/.."}}, "/"},
      {"path|normalize", {{"path", ""}}, "."},
      {"path|dirname", {{"path", "/a/b/c.pdf"}}, "/a/b"},
      {"path|dirname", {{"path", "/a/b/"}}, "/a"},
      {"path|dirname", {{"path", "c.pdf"}}, "."},
      {"path|dirname", {{"path", "/c.pdf"}}, "/"},
      {"path|basename", {{"path", "/a/b/c.pdf"}}, "c.pdf"},
      {"path|basename", {{"path", "/a/b/c.pdf"}, {"ext", ".pdf"}}, "c"},
      {"path|basename", {{"path", "/a/b/"}}, "b"},
      {"path|extname", {{"path", "/a/cotizacion.v2.pdf"}}, ".pdf"},
      {"path|extname", {{"path", "/a/.bashrc"}}, ""},
      {"path|extname", {{"path", "/a/b"}}, ""},
      {"path|is_absolute", {{"path", "/a"}}, true},
      {"path|is_absolute", {{"path", "a/b"}}, false},
      {"path|resolve", {{"paths", {"/x", "/a", "b", "../c"}}}, "/a/c"},
      {"path|resolve_directory", {{"directory", "Download"}}, t.download_dir().string()},
      {"path|resolve_directory", {{"directory", "AppConfig"}}, t.config_dir().string()},
      {"path|resolve_directory", {{"directory", "AppConfig"}, {"path", "pos.db"}}, (t.config_dir() / "pos.db").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump());
    EXPECT_EQ(t.ok(c.cmd, c.args), c.want);
  }
  // This result and the temporary folder depend on the machine, so only the leading slash is
  // checked.
  EXPECT_TRUE(t.ok("path|resolve", {{"paths", {"rel"}}}).get<std::string>().starts_with("/"));
  EXPECT_TRUE(t.ok("path|resolve_directory", {{"directory", "Temp"}}).get<std::string>().starts_with("/"));
  EXPECT_EQ(t.refused("path|resolve_directory", {{"directory", "Desktop"}}),
            "Argumento inválido `directory` del comando `path|resolve_directory`: carpeta desconocida (Desktop).");
  // One element that is not text refuses the whole list; the number is not converted.
  EXPECT_EQ(t.refused("path|join", {{"paths", {"a", 1}}}),
            "Argumento inválido `paths` del comando `path|join`: se esperaba una lista de textos.");
}

TEST(WindowService, ForwardsToTheAttachedWindow) {
  TestApp t;
  EXPECT_EQ(t.refused("window|title"), "La ventana no está disponible.");

  velto::HeadlessWindow window(t.app->context().window);
  t.app->attach_window(&window);
  EXPECT_EQ(t.ok("window|title"), "Farmacia La Quorvane — POS");
  EXPECT_EQ(t.ok("window|inner_size"), (json{{"width", 1440}, {"height", 900}}));
  EXPECT_EQ(t.ok("window|outer_size"), (json{{"width", 1440}, {"height", 900}}));
  EXPECT_EQ(t.ok("window|scale_factor"), 1);
  EXPECT_EQ(t.ok("window|is_visible"), true);
  EXPECT_EQ(t.ok("window|is_fullscreen"), true);
  t.ok("window|set_fullscreen", {{"value", false}});
  EXPECT_EQ(t.ok("window|is_fullscreen"), false);
  EXPECT_EQ(t.ok("window|is_maximized"), true);
  // A toggle flips the current state, so this expectation relies on the window having started
  // maximized.
  t.ok("window|internal_toggle_maximize");
  EXPECT_EQ(t.ok("window|is_maximized"), false);
  EXPECT_EQ(t.ok("window|current_monitor"),
            (json{{"name", "headless"},
                  {"size", {{"width", 1440}, {"height", 900}}},
                  {"position", {{"x", 0}, {"y", 0}}},
                  {"scaleFactor", 1}}));
  // The monitor is 1440 wide from x 0, so its last column is 1439 and 1440 is just outside. No
  // monitor there is a null answer, not a refusal.
  EXPECT_EQ(t.ok("window|monitor_from_point", {{"x", 1440}, {"y", 0}}), nullptr);
  EXPECT_EQ(t.ok("window|get_all_windows"), json::array({"main"}));
  EXPECT_EQ(t.refused("window|monitor_from_point", {{"x", "1"}, {"y", 0}}),
            "Argumento inválido `x` del comando `window|monitor_from_point`: se esperaba un número.");
  EXPECT_EQ(t.refused("window|set_fullscreen", {{"value", "yes"}}),
            "Argumento inválido `value` del comando `window|set_fullscreen`: se esperaba true o false.");
  // The permission check refuses this one even with a window attached, with its own text.
  EXPECT_EQ(t.refused("window|set_title", {{"title", "x"}}), "Command window|set_title not allowed by ACL");
  // The window is declared after the app and so destroyed first; detaching keeps the app from
  // holding a pointer to a dead window.
  t.app->attach_window(nullptr);
}

// The one list of window and web-view commands is what the page is granted, and each of them
// answers through the window: a granted command is never "not found".
TEST(WindowService, AnswersEveryGrantedCommand) {
  TestApp t;
  velto::HeadlessWindow window(t.app->context().window);
  t.app->attach_window(&window);
  // Only commands that need arguments are listed; the others are called with an empty object. A
  // new command with a required argument needs an entry here.
  const std::map<std::string_view, json> args = {{"set_fullscreen", {{"value", true}}},
                                                 {"monitor_from_point", {{"x", 10}, {"y", 10.5}}}};
  for (const std::string_view name : velto::kWindowCommands) {
    const std::string cmd = "window|" + std::string(name);
    SCOPED_TRACE(cmd);
    // Checked apart from the call, so a missing grant can be told from a command that does not
    // answer.
    EXPECT_TRUE(t.app->context().permissions.allows("window", name));
    const auto given = args.find(name);
    t.ok(cmd, given == args.end() ? json::object() : given->second);
  }
  for (const std::string_view name : velto::kWebviewCommands) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(t.app->context().permissions.allows("webview", name));
    t.ok("webview|" + std::string(name));
  }
  // The one web view fills the one window.
  EXPECT_EQ(t.ok("webview|get_all_webviews"), json::array({"main"}));
  EXPECT_EQ(t.ok("webview|webview_size"), t.ok("window|inner_size"));
  EXPECT_EQ(t.ok("webview|webview_position"), (json{{"x", 0}, {"y", 0}}));
  t.app->attach_window(nullptr);
  // Web-view commands depend on the attached window too, so they fail with the window's text once
  // it is detached.
  EXPECT_EQ(t.refused("webview|webview_size"), "La ventana no está disponible.");
}
