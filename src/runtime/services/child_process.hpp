// src/runtime/services/child_process.hpp: one started program (posix_spawn with
// an argument vector: no shell ever parses anything), its standard output and
// error and its end delivered as events to the awaiting task. The Windows
// version (CreateProcessW with pipes) slots in beside child_process_linux.cpp.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace velto {

struct ShellEvent {
  enum class Kind { stdout_chunk, stderr_chunk, error, terminated };
  Kind kind = Kind::error;
  std::string data;  // the chunk's raw bytes, or the error's text
  int code = 0;      // exit code (terminated); -signal when ended by a signal
};

class ChildProcess {
 public:
  enum class Wait { event, closed, timed_out };
  struct Next {
    Wait wait = Wait::closed;
    ShellEvent event;
  };

  // Starts `program` (an absolute path) with `args` after argv[0]; standard input
  // is /dev/null. Events go to `tasks`. Fails with the errno text of the start.
  static Result<std::unique_ptr<ChildProcess>> start(asio::any_io_executor tasks,
                                                     const std::filesystem::path& program,
                                                     const std::vector<std::string>& args);
  // Ends the program if it still runs, then waits for the reader to finish.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next event; `closed` after `terminated` has been delivered; `timed_out`
  // when `until` passes first (an event racing the time-out may be dropped).
  asio::awaitable<Next> next(std::optional<std::chrono::steady_clock::time_point> until);

  // Ends the program and everything it started (its process group). Idempotent;
  // a program that already ended is not an error.
  void kill();
  int pid() const;

  struct Impl;

 private:
  explicit ChildProcess(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velto
