// src/runtime/result.hpp: a value or a HostError. The bridge rejects a page call
// with `operator_text` (calm Spanish); `diagnostic` (port, bytes, errno) goes to
// stderr once, never to the page.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace velto {

struct HostError {
  std::string operator_text;  // shown to the operator as it stands
  std::string diagnostic;     // for the log only; never a PIN, password, token or card number
};

inline HostError fail(std::string operator_text, std::string diagnostic = {}) {
  return HostError{std::move(operator_text), std::move(diagnostic)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(HostError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const HostError& error() const& { assert(!ok()); return std::get<1>(v_); }
  HostError&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, HostError> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(HostError error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const HostError& error() const& { assert(failed_); return error_; }
  HostError&& error() && { assert(failed_); return std::move(error_); }

 private:
  HostError error_;
  bool failed_ = false;
};

}  // namespace velto

// In a coroutine answering awaitable<Result<...>>: binds `var` to the value of
// `expr` (a Result) or answers its error.
#define VELTO_CO_TRY(var, expr)                            \
  auto var##_r = (expr);                                   \
  if (!var##_r.ok()) co_return std::move(var##_r).error(); \
  auto var = std::move(var##_r).value()
