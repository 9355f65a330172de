// tests/host/sim_process.hpp: a simulator as a child process driven over its
// stdin and stdout, one line at a time. Every read has a deadline; the child is
// killed with the object.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace velto::testing {

class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> argv_all) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. The copies dup2 makes on 0 and
    // 1 lose that flag and stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // These pointers lead into the strings of argv_all, which must stay unchanged until the spawn
    // returns.
    std::vector<char*> argv;
    for (auto& a : argv_all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so the first argument must be a path to the program.
    const int rc = ::posix_spawn(&pid_, argv_all[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (rc != 0) throw std::runtime_error("spawn " + argv_all[0]);
  }
  ~SimProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(to_);
    ::close(from_);
  }
  // A copy would kill the same child and close the same descriptors a second time.
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  void send_line(const std::string& line) {
    const std::string l = line + "\n";
    if (::write(to_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) throw std::runtime_error("control");
  }

  // The next line of the simulator's stdout, within 10 s.
  std::string read_line() {
    // One deadline covers the whole line, so output that trickles in without a newline cannot
    // extend it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("simulator silent");
      pollfd p{from_, POLLIN, 0};
      // A timeout or an interrupted poll goes back to the top, where the deadline decides.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char b[4096];
      const ssize_t n = ::read(from_, b, sizeof b);
      if (n <= 0) throw std::runtime_error("simulator gone");
      buf_.append(b, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  // Bytes read past the last returned line, kept for the next read_line.
  std::string buf_;
};

}  // namespace velto::testing
