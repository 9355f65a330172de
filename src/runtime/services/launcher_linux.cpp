// src/runtime/services/launcher_linux.cpp: xdg-open, started with posix_spawnp
// in a session of its own (so it outlives the host and gets no terminal
// signals), its exit reaped by a small detached thread so no zombie is left.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "runtime/services/launcher.hpp"
#include "runtime/posix_io.hpp"

extern char** environ;

namespace velto {

Result<void> open_with_default_handler(const std::string& target) {
  std::string program = "xdg-open";
  std::string arg = target;
  char* argv[] = {program.data(), arg.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int err = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return fail("No se pudo abrir con el programa predeterminado.", errno_text("posix_spawnp(xdg-open)", err));

  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace velto
