// bench/footprint/probe.cpp: one start of the till window, watched from outside
// as a cashier would: the time from process start to a sign-in form on screen
// with its user field focused, the credentials typed on the X keyboard (XTest),
// and the proportional set size of every process of the till once it has idled
// on the counter. run.sh prepares the folders, the simulator and the display.
//   bench_footprint_probe VELTO USER PASSWORD IDLE_SECONDS
// Prints one line: "content_ms=… startup_ms=… total_kb=… <process>_kb=…" (or
// fails, exit 1); content_ms is the first page content on screen (the splash).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kGiveUp = 60s;
constexpr auto kPoll = 5ms;

[[noreturn]] void die(const std::string& why, pid_t till = 0) {
  std::fprintf(stderr, "probe: %s\n", why.c_str());
  if (till > 0) kill(-till, SIGKILL);
  std::exit(1);
}

// The band of the screen the sign-in card sits in (1440 x 900, centred).
struct Band {
  int x = 400, y = 120, w = 640, h = 700;
};

bool dark(unsigned long p) { return ((p >> 16) & 255) < 70 && ((p >> 8) & 255) < 70 && (p & 255) < 70; }
bool red(unsigned long p) { return ((p >> 16) & 255) > 180 && ((p >> 8) & 255) < 110 && (p & 255) < 110; }

// The sign-in form with its user field focused: the dark "Iniciar sesión" button
// (rows with at least 300 dark pixels, 30 of them) and, 60 to 260 pixels above
// it, the focused field's red outline (a row with at least 300 red pixels).
// A splash, a blank page or a form without focus does not match.
// The page's first content is its red logo (on the splash and the form alike).
struct Seen {
  bool content = false, sign_in_form = false;
};

Seen look(Display* d, const Band& b) {
  XImage* im = XGetImage(d, DefaultRootWindow(d), b.x, b.y, b.w, b.h, AllPlanes, ZPixmap);
  if (!im) return {};
  std::vector<int> dark_rows, red_rows;
  int red_pixels = 0;
  for (int y = 0; y < b.h; ++y) {
    int nd = 0, nr = 0;
    for (int x = 0; x < b.w; ++x) {
      const unsigned long p = XGetPixel(im, x, y);
      nd += dark(p);
      nr += red(p);
    }
    red_pixels += nr;
    if (nd >= 300) dark_rows.push_back(y);
    if (nr >= 300) red_rows.push_back(y);
  }
  XDestroyImage(im);
  Seen seen;
  seen.content = red_pixels >= 500;
  if (dark_rows.size() < 30) return seen;
  const int button = dark_rows.front();
  for (int y : red_rows)
    if (y >= button - 260 && y <= button - 60) seen.sign_in_form = true;
  return seen;
}

bool sign_in_form_ready(Display* d, const Band& b) { return look(d, b).sign_in_form; }

void press(Display* d, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  XSync(d, False);
  std::this_thread::sleep_for(2ms);
}

void type_text(Display* d, const std::string& text) {
  for (char c : text) press(d, XStringToKeysym(std::string(1, c).c_str()));
}

pid_t parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  pid_t ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

// The till and every process below it (web, network, any sandbox helper).
std::set<pid_t> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parent;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* e = readdir(proc)) {
      const pid_t pid = std::atoi(e->d_name);
      if (pid > 0) parent[pid] = parent_of(pid);
    }
    closedir(proc);
  }
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent)
      if (tree.count(ppid) && tree.insert(pid).second) grew = true;
  }
  return tree;
}

long pss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long kb = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> kb;
      return kb;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

std::string name_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) die("usage: bench_footprint_probe VELTO USER PASSWORD IDLE_SECONDS");
  Display* d = XOpenDisplay(nullptr);
  if (!d) die("no X display (DISPLAY)");
  const Band band;

  const auto started = Clock::now();
  const pid_t till = fork();
  if (till < 0) die("fork failed");
  if (till == 0) {
    setpgid(0, 0);  // its own group: the probe ends the till and its children together
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  setpgid(till, till);

  double content_ms = -1;
  for (Seen seen = look(d, band); !seen.sign_in_form; seen = look(d, band)) {
    if (seen.content && content_ms < 0)
      content_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (waitpid(till, nullptr, WNOHANG) == till) die("the till ended before its sign-in form showed");
    if (Clock::now() - started > kGiveUp) die("no sign-in form after 60 s", till);
    std::this_thread::sleep_for(kPoll);
  }
  const double startup_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();

  // The user field has the focus: type as a cashier would.
  type_text(d, argv[2]);
  press(d, XK_Tab);
  type_text(d, argv[3]);
  press(d, XK_Return);

  const auto typed = Clock::now();
  while (sign_in_form_ready(d, band)) {
    if (Clock::now() - typed > kGiveUp) die("still on the sign-in form 60 s after signing in", till);
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[4])));
  if (waitpid(till, nullptr, WNOHANG) == till) die("the till ended while idle on the counter");

  long total = 0;
  std::map<std::string, long> by_name;
  for (pid_t pid : process_tree(till)) {
    const long kb = pss_kb(pid);
    total += kb;
    by_name[name_of(pid)] += kb;
  }
  if (content_ms < 0) content_ms = startup_ms;  // the form came first, logo and all
  std::printf("content_ms=%.0f startup_ms=%.0f total_kb=%ld", content_ms, startup_ms, total);
  for (const auto& [name, kb] : by_name) std::printf(" %s_kb=%ld", name.c_str(), kb);
  std::printf("\n");
  std::fflush(stdout);

  kill(-till, SIGTERM);
  waitpid(till, nullptr, 0);
  XCloseDisplay(d);
  return 0;
}
