// src/pinpad/agent_processes_linux.cpp: the agent's processes found through
// /proc (this user's only), ended with SIGKILL, started with posix_spawn in a
// session of its own; its exit is reaped by a small detached thread.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "pinpad/agent_processes.hpp"
#include "runtime/posix_io.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace velto::pinpad {
namespace {

struct OwnProcess {
  pid_t pid;
  fs::path executable;
};

// This user's processes whose executable can be read, in pid order. A process
// that ends during the walk, or a zombie, has no executable and is skipped.
std::vector<OwnProcess> own_processes() {
  std::vector<OwnProcess> out;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return out;
  const uid_t me = ::geteuid();
  while (const dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me) continue;
    std::error_code ec;
    fs::path exe = fs::read_symlink(dir + "/exe", ec);
    if (ec || exe.empty()) continue;
    out.push_back({static_cast<pid_t>(pid), std::move(exe)});
  }
  ::closedir(proc);
  std::sort(out.begin(), out.end(), [](const OwnProcess& a, const OwnProcess& b) { return a.pid < b.pid; });
  return out;
}

// The file a process would show as its executable: links and dots resolved.
fs::path real_path(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}

class LinuxAgentProcesses final : public AgentProcesses {
 public:
  std::vector<fs::path> running() override {
    std::vector<fs::path> out;
    for (auto& p : own_processes()) {
      const std::string name = p.executable.filename().string();
      if (name == "e-sitef" || name == "e-sitef.exe") out.push_back(std::move(p.executable));
    }
    return out;
  }

  void end(const fs::path& executable) override {
    const fs::path target = real_path(executable);
    for (const auto& p : own_processes())
      if (p.executable == target && p.pid != ::getpid()) ::kill(p.pid, SIGKILL);
  }

  Result<void> start(const fs::path& executable) override {
    std::string program = executable.string();
    const std::string folder = executable.parent_path().string();
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);   // the host's workers block signals; the agent must not inherit that
    posix_spawnattr_setsigdefault(&attr, &all);
    pid_t pid = -1;
    // glibc's posix_spawn reports a failed chdir or exec as its result.
    const int err = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
      return fail("No se pudo volver a abrir el agente de SiTef: " + std::error_code(err, std::generic_category()).message(),
                  errno_text("posix_spawn", executable, err));

    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return {};
  }
};

}  // namespace

std::unique_ptr<AgentProcesses> make_system_agent_processes() { return std::make_unique<LinuxAgentProcesses>(); }

}  // namespace velto::pinpad
