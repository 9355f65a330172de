// src/runtime/executor.cpp: the task threads and the worker pools.
#include "runtime/executor.hpp"

#include <exception>

#include "runtime/log.hpp"

namespace velto {

// Runs coroutines on threads that share one io_context, with two pools beside it for work that
// blocks. The guard keeps run() from returning while no task is queued, and the threads start in
// the constructor body, once the members they use exist.
Executor::Executor(std::size_t task_threads, std::size_t blocking_workers, std::size_t sql_workers)
    : guard_(asio::make_work_guard(io_)), blocking_(blocking_workers), sql_(sql_workers) {
  for (std::size_t i = 0; i < task_threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Executor::~Executor() { stop(); }

void Executor::stop() {
  guard_.reset();
  io_.stop();
  blocking_.stop();
  sql_.stop();
  // Joining starts only after everything has been told to stop. Clearing the list lets the
  // destructor call stop() again after an explicit call.
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
  blocking_.join();
  sql_.join();
}

void Executor::spawn(std::function<asio::awaitable<void>()> task) {
  asio::co_spawn(io_, std::move(task), [](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      log_error("executor", std::string("a task ended with an exception: ") + ex.what());
    } catch (...) {
      log_error("executor", "a task ended with an unknown exception");
    }
  });
}

}  // namespace velto
