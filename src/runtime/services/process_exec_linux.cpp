// src/runtime/services/process_exec_linux.cpp: execve of this process with every
// descriptor above stderr closed on the way (close_range, or /proc/self/fd).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/services/process_exec.hpp"
#include "runtime/posix_io.hpp"

// Restarts the process in place: the caller reads the current arguments back from /proc and passes
// them on with the program to run. The descriptors are marked first, then argument and environment
// arrays are built, stdio is flushed and execve is called. Marking closes nothing by itself, so
// after a failed execve this process still has its descriptors open and the caller can try another
// program.
extern char** environ;

namespace velto {
namespace {

const char* const kNotRestarted = "No se pudo reiniciar la aplicación.";

}  // namespace

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::ostringstream raw;
  // If the file cannot be opened nothing is copied and the list comes out empty, which
  // exec_replacing_process refuses.
  raw << in.rdbuf();
  std::vector<std::string> out;
  std::string arg;
  for (const char c : raw.str()) {  // NUL-separated, the last one NUL-terminated
    if (c == '\0') {
      // Pushed even when empty, so an argument of "" keeps its place in the list.
      out.push_back(std::move(arg));
      arg.clear();
    } else {
      arg.push_back(c);
    }
  }
  if (!arg.empty()) out.push_back(std::move(arg));
  return out;
}

Result<void> mark_listed_descriptors_close_on_exec(int first) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return fail(kNotRestarted, errno_text("opendir", "/proc/self/fd", errno));
  const int own = ::dirfd(dir);
  // Collected first: the listing is not disturbed by what we change meanwhile.
  std::vector<int> fds;
  while (const dirent* e = ::readdir(dir)) {
    int fd = -1;
    const char* name = e->d_name;
    const auto [end, ec] = std::from_chars(name, name + std::strlen(name), fd);
    // The whole name must be a number, which drops "." and "..". The listing's own descriptor is
    // left out because closedir closes it before the marking starts.
    if (ec != std::errc{} || *end != '\0' || fd < first || fd == own) continue;
    fds.push_back(fd);
  }
  ::closedir(dir);
  for (const int fd : fds) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) {
      if (errno == EBADF) continue;  // closed meanwhile by another thread
      return fail(kNotRestarted, errno_text("fcntl(" + std::to_string(fd) + ", F_GETFD)", errno));
    }
    if ((flags & FD_CLOEXEC) == 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0 && errno != EBADF)
      return fail(kNotRestarted, errno_text("fcntl(" + std::to_string(fd) + ", F_SETFD)", errno));
  }
  return {};
}

Result<void> mark_descriptors_close_on_exec(int first) {
  // Any failure leads to the walk, whatever the errno.
  if (::close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return {};
  // ENOSYS: kernel before 5.9; EINVAL: before 5.11 (no CLOSE_RANGE_CLOEXEC).
  return mark_listed_descriptors_close_on_exec(first);
}

HostError exec_replacing_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 const std::vector<std::pair<std::string, std::string>>& extra_env) {
  if (arguments.empty()) return fail(kNotRestarted, "no arguments to start " + program.string() + " with");
  if (auto r = mark_descriptors_close_on_exec(); !r) return std::move(r).error();

  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The environment is built here rather than with setenv: other threads may be
  // reading it.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    // The "=" must follow the name directly: an extra HOME replaces "HOME=/a" but leaves
    // "HOMEDIR=/b" alone.
    bool replaced = false;
    for (const auto& [name, value] : extra_env)
      replaced = replaced || (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=');
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : extra_env) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only once env is complete, since a growing vector may move its strings and
  // leave earlier pointers dangling.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A successful execve discards the stdio buffers with the rest of the memory, so unflushed
  // output would be lost.
  std::fflush(stdout);
  std::fflush(stderr);
  ::execve(program.c_str(), argv.data(), envp.data());
  return fail(kNotRestarted, errno_text("execve", program, errno));
}

}  // namespace velto
