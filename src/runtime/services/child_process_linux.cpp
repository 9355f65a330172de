// src/runtime/services/child_process_linux.cpp: posix_spawn, two pipes and a
// reader thread per program that polls the pipes and the process (pidfd) and
// feeds a channel. Output written before the end is drained before `terminated`.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "runtime/services/child_process.hpp"

extern char** environ;

namespace velto {

using Channel = asio::experimental::concurrent_channel<void(asio::error_code, ShellEvent)>;

struct ChildProcess::Impl {
  Impl(asio::any_io_executor ex) : channel(ex, 256) {}
  Channel channel;
  pid_t pid = -1;
  int out_fd = -1, err_fd = -1, pid_fd = -1;
  std::atomic<bool> ended{false};  // reaped: the pid may be reused, never signal it again
  std::thread reader;

  // Waits while the channel is full; gives up once the owner closed it. No
  // completion handler is involved, so the task threads may all be busy.
  bool deliver(const ShellEvent& ev) {
    while (channel.is_open()) {
      ShellEvent copy = ev;
      if (channel.try_send(asio::error_code{}, std::move(copy))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  bool read_chunk(int& fd, ShellEvent::Kind kind) {
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) return deliver(ShellEvent{kind, std::string(buf, static_cast<std::size_t>(n)), 0});
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    ::close(fd);  // end of the stream (or a broken one)
    fd = -1;
    return true;
  }

  void run() {
    int status = 0;
    bool exited = false;
    while (!exited) {
      pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {pid_fd, POLLIN, 0}};
      // Without a pidfd the end is looked for every 50 ms.
      const int timeout = pid_fd >= 0 ? -1 : 50;
      const int r = ::poll(fds, 3, timeout);
      if (r < 0 && errno != EINTR) break;
      if (out_fd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
        if (!read_chunk(out_fd, ShellEvent::Kind::stdout_chunk)) break;
      if (err_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        if (!read_chunk(err_fd, ShellEvent::Kind::stderr_chunk)) break;
      if (pid_fd < 0 || (fds[2].revents & POLLIN)) {
        const pid_t w = ::waitpid(pid, &status, pid_fd >= 0 ? 0 : WNOHANG);
        if (w == pid || (w < 0 && errno == ECHILD)) exited = true;
      }
    }
    if (!exited) {  // the owner is leaving (or poll broke): end it and reap it, never a zombie
      ::kill(-pid, SIGKILL);
      exited = ::waitpid(pid, &status, 0) == pid;
    }
    ended = true;
    // What the program wrote before it ended is still in the pipes; a grandchild
    // holding them open must not keep us here, so read only what is there.
    for (int* fd : {&out_fd, &err_fd}) {
      if (*fd < 0) continue;
      ::fcntl(*fd, F_SETFL, ::fcntl(*fd, F_GETFL) | O_NONBLOCK);
      const auto kind = fd == &out_fd ? ShellEvent::Kind::stdout_chunk : ShellEvent::Kind::stderr_chunk;
      for (;;) {
        char buf[4096];
        const ssize_t n = ::read(*fd, buf, sizeof buf);
        if (n <= 0) break;
        if (!deliver(ShellEvent{kind, std::string(buf, static_cast<std::size_t>(n)), 0})) break;
      }
    }
    int code = -1;
    if (exited) code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
    // The channel stays open: closing it would drop what is still buffered.
    deliver(ShellEvent{ShellEvent::Kind::terminated, {}, code});
  }

  ~Impl() {
    for (int fd : {out_fd, err_fd, pid_fd})
      if (fd >= 0) ::close(fd);
  }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() {
  kill();
  impl_->channel.close();  // a reader blocked on a full channel gives up
  if (impl_->reader.joinable()) impl_->reader.join();
}

int ChildProcess::pid() const { return impl_->pid; }

void ChildProcess::kill() {
  if (impl_->pid > 0 && !impl_->ended) ::kill(-impl_->pid, SIGKILL);
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(asio::any_io_executor tasks,
                                                          const std::filesystem::path& program,
                                                          const std::vector<std::string>& args) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return fail(std::strerror(errno), "pipe2");
  if (::pipe2(err, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(out[0]);
    ::close(out[1]);
    return fail(std::strerror(e), "pipe2");
  }
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);  // its own group: a kill reaches what it started too
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(program.string());
  for (const auto& a : args) storage.push_back(a);
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return fail(std::strerror(rc), "posix_spawn " + program.string());
  }
  auto impl = std::make_unique<Impl>(tasks);
  impl->pid = pid;
  impl->out_fd = out[0];
  impl->err_fd = err[0];
  impl->pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  Impl* raw = impl.get();
  impl->reader = std::thread([raw] { raw->run(); });
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

asio::awaitable<ChildProcess::Next> ChildProcess::next(std::optional<std::chrono::steady_clock::time_point> until) {
  using namespace asio::experimental::awaitable_operators;
  constexpr auto token = asio::experimental::as_tuple(asio::use_awaitable);
  if (!until) {
    auto [ec, ev] = co_await impl_->channel.async_receive(token);
    if (ec) co_return Next{Wait::closed, {}};
    co_return Next{Wait::event, std::move(ev)};
  }
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_at(*until);
  auto r = co_await (impl_->channel.async_receive(token) || timer.async_wait(token));
  if (r.index() == 1) co_return Next{Wait::timed_out, {}};
  auto [ec, ev] = std::get<0>(std::move(r));
  if (ec) co_return Next{Wait::closed, {}};
  co_return Next{Wait::event, std::move(ev)};
}

}  // namespace velto
