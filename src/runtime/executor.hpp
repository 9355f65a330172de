// src/runtime/executor.hpp: where page calls run. Each call is a task on the
// async runtime (an io_context on a few threads); serial, file and process work
// that blocks goes to a separate pool of blocking workers, so the event loop and
// the task threads never wait on a device.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace velto {

class Executor {
 public:
  explicit Executor(std::size_t task_threads = 2, std::size_t blocking_workers = 16);
  ~Executor();  // stops both pools; running blocking work is abandoned at process exit
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor tasks() { return io_.get_executor(); }
  asio::any_io_executor blocking() { return blocking_.get_executor(); }

  // Starts `task` as a coroutine of its own on the task threads and returns at once.
  // An exception escaping the task is a bug: it is logged and swallowed.
  void spawn(std::function<asio::awaitable<void>()> task);

  // Runs `work` on a blocking worker and resumes the awaiting task with its result.
  // An exception thrown by `work` is rethrown in the awaiting task.
  template <class F>
  asio::awaitable<std::invoke_result_t<F>> on_worker(F work) {
    using R = std::invoke_result_t<F>;
    // co_spawn's result must be default-constructible; Result<T> is not.
    std::optional<R> out = co_await asio::co_spawn(
        blocking(),
        [w = std::move(work)]() mutable -> asio::awaitable<std::optional<R>> { co_return std::optional<R>(w()); },
        asio::use_awaitable);
    co_return std::move(*out);
  }

  void stop();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
};

}  // namespace velto
