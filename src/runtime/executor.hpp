// src/runtime/executor.hpp: where page calls run. Each call is a task on the
// async runtime (an io_context on a few threads); serial, file and process work
// that blocks goes to a separate pool of blocking workers, so the event loop and
// the task threads never wait on a device. SQL statements have workers of their
// own, as many as the SQL service has connections, so files, the store and the
// printers never queue behind a slow query.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace velto {

class Executor {
 public:
  explicit Executor(std::size_t task_threads = 2, std::size_t blocking_workers = 16, std::size_t sql_workers = 10);
  ~Executor();  // stops every pool; running blocking work is abandoned at process exit
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor tasks() { return io_.get_executor(); }
  asio::any_io_executor blocking() { return blocking_.get_executor(); }
  asio::any_io_executor sql() { return sql_.get_executor(); }

  // Starts `task` as a coroutine of its own on the task threads and returns at once.
  // An exception escaping the task is a bug: it is logged and swallowed.
  void spawn(std::function<asio::awaitable<void>()> task);

  // Runs `work` on a blocking worker and resumes the awaiting task with its
  // result; an exception thrown by `work` is rethrown in the awaiting task.
  //
  // g++ 12 miscompiles temporaries that live inside a co_await expression (in
  // loops, on exceptions: destroyed twice). So `work` is taken by lvalue
  // reference, which refuses a lambda written inside the co_await, and the
  // rule holds for every coroutine here: name arguments with destructors
  // (strings, closures, JSON) before the co_await. The ASan test run catches
  // a slip.
  template <class F>
  asio::awaitable<std::invoke_result_t<F&>> on_worker(F& work) {
    return run_on(blocking_, work);
  }

  // As on_worker, on the SQL workers: for the SQL service's statements only.
  template <class F>
  asio::awaitable<std::invoke_result_t<F&>> on_sql_worker(F& work) {
    return run_on(sql_, work);
  }

  void stop();

 private:
  template <class F>
  static asio::awaitable<std::invoke_result_t<F&>> run_on(asio::thread_pool& pool, F& work) {
    using R = std::invoke_result_t<F&>;
    std::optional<R> out;  // Result<T> has no default constructor
    std::exception_ptr error;
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [&](auto handler) {
          auto home = asio::get_associated_executor(handler);
          asio::post(pool, [&, handler = std::move(handler), home]() mutable {
            try {
              out.emplace(work());
            } catch (...) {
              error = std::current_exception();
            }
            asio::post(home, std::move(handler));
          });
        },
        asio::use_awaitable);
    if (error) std::rethrow_exception(error);
    co_return std::move(*out);
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  asio::thread_pool blocking_;
  asio::thread_pool sql_;
  std::vector<std::thread> threads_;
};

}  // namespace velto
