// src/runtime/services/http_exchange.hpp: one request of the page's HTTP client,
// from its checked arguments to its answer, on libcurl. The service (http.cpp)
// keeps the open ones by id; nothing here knows the bridge.
//
// Invariants:
//  1. A request leaves at most once: one fresh connection, never reused, no
//     redirect followed, no proxy, no retry.
//  2. `sent` turns true, under the lock, just before the request is written on
//     an open connection; a cancel seen before that point stops it there, so a
//     cancel that answers "not sent" is true for good.
//  3. perform() blocks: call it from a blocking worker, never from the event loop.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "context/permissions.hpp"
#include "runtime/result.hpp"

namespace velto {

struct HttpRequestSpec {
  std::string method;  // upper case, one of the methods http_method_allowed takes
  std::string url;     // inside the page's http scope
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;
  std::int64_t timeout_ms = 0;  // the whole exchange, connection included
};

// Checks a request against the scope and the wire's rules; refusals name what is wrong.
Result<HttpRequestSpec> check_http_request(const PermissionSet& permissions, HttpRequestSpec spec);

// Why a request got no answer. `not_connected` is the only kind with sent == false,
// except a time-out or cancel that came before the connection opened.
enum class HttpFailureKind { not_connected, dropped, timeout, cancelled };
std::string_view http_failure_name(HttpFailureKind kind);  // "not_connected", ...

struct HttpAnswer {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case; repeated ones joined with ", "
  std::string body;
};

struct HttpFailure {
  HttpFailureKind kind;
  bool sent;
  std::string message;     // for the operator
  std::string diagnostic;  // for the log: curl's code and text
};

class HttpExchange {
 public:
  explicit HttpExchange(HttpRequestSpec spec) : spec_(std::move(spec)) {}

  // Runs the request to its end (blocking). Called once; the service sees to that.
  void perform();

  // Stops the request if it has not left; answers whether it may have left.
  bool cancel();

  bool finished() const;
  bool cancelled() const;
  bool answered() const;  // finished with an answer
  // After perform(): the answer or the failure (exactly one is set).
  const std::optional<HttpAnswer>& answer() const { return answer_; }
  const std::optional<HttpFailure>& failure() const { return failure_; }
  std::string take_body();
  const HttpRequestSpec& spec() const { return spec_; }

  // libcurl's callbacks, public for their C trampolines only.
  bool about_to_send();  // false: cancelled before anything left
  bool keep_going() const;
  bool add_header_line(std::string_view line);
  bool add_body(std::string_view bytes);

 private:
  const HttpRequestSpec spec_;
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  bool sent_ = false;
  bool finished_ = false;
  bool too_large_ = false;
  long interim_status_ = 0;
  std::size_t header_bytes_ = 0;
  std::map<std::string, std::string> headers_;
  std::string body_;
  std::optional<HttpAnswer> answer_;
  std::optional<HttpFailure> failure_;
};

}  // namespace velto
