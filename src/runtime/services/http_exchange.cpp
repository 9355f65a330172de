// src/runtime/services/http_exchange.cpp: the checks of a page request and its
// one libcurl transfer. See the header for the invariants.
#include "runtime/services/http_exchange.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>

#include "context/app_context.hpp"
#include "runtime/services/curl_handles.hpp"

namespace velto {
namespace {

// 600,000 ms, which fits the long that libcurl takes even where long has 32 bits.
constexpr std::int64_t kMaxTimeoutMs = 10 * 60 * 1000;
constexpr std::size_t kMaxRequestBody = 1u << 20;
constexpr std::size_t kMaxAnswerBody = 8u << 20;  // the agent answers a few kilobytes
// Counts the header lines of one exchange together, not each line by itself.
constexpr std::size_t kMaxHeaderBytes = 64u << 10;

constexpr std::array<std::string_view, 7> kMethods = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
// Headers that frame the message or pick the server: libcurl writes them.
constexpr std::array<std::string_view, 6> kReservedHeaders = {"host", "content-length", "transfer-encoding",
                                                              "connection", "expect", "upgrade"};

// Changes A to Z only, whatever the locale, which is what comparing header names needs.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

// RFC 9110 token characters.
bool is_token(std::string_view s) {
  // Colon, space and control characters are missing, so an accepted name cannot end early or begin
  // another header line. An empty name is refused as well.
  constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || kExtra.find(c) != std::string_view::npos;
  });
}

// libcurl reads the URL with its own parser: it must see the very host and port
// that http_allowed saw, and no user info.
bool curl_reads_same_target(const PermissionSet& permissions, const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> u(::curl_url());
  // With flags 0 libcurl neither guesses nor fills in a scheme, so a URL without one fails here.
  if (!u || ::curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  if (!curl_url_part(u.get(), CURLUPART_USER).empty() || !curl_url_part(u.get(), CURLUPART_PASSWORD).empty() ||
      !curl_url_part(u.get(), CURLUPART_OPTIONS).empty())
    return false;
  const std::string scheme = curl_url_part(u.get(), CURLUPART_SCHEME);
  const std::string host = curl_url_part(u.get(), CURLUPART_HOST);
  const std::string port = curl_url_part(u.get(), CURLUPART_PORT);
  // Scheme, port and host must match within one entry; a host from one and a port from another do
  // not add up. The port is compared as text, and an empty scope allows nothing.
  for (const auto& s : permissions.http_scope) {
    if (s.scheme != scheme || std::to_string(s.port) != port) continue;
    if (std::find(s.hosts.begin(), s.hosts.end(), host) != s.hosts.end()) return true;
  }
  return false;
}

// libcurl calls this once the connection stands and before the request goes out, the last point
// where it can be stopped with nothing sent. As in the other callbacks, user is the HttpExchange
// that perform registered.
int on_prereq(void* user, char*, char*, int, int) {
  return static_cast<HttpExchange*>(user)->about_to_send() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}
// A nonzero result aborts the transfer. libcurl also calls this while no data moves, which is how
// a cancel reaches a request still waiting for its answer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<HttpExchange*>(user)->keep_going() ? 0 : 1;
}
// Returning fewer bytes than were offered makes libcurl stop with a write error, so 0 serves as
// the refusal.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  return static_cast<HttpExchange*>(user)->add_header_line(std::string_view(data, size * n)) ? size * n : 0;
}
std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  return static_cast<HttpExchange*>(user)->add_body(std::string_view(data, size * n)) ? size * n : 0;
}

// A URL for the log: control bytes would forge or split its lines.
std::string printable(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  return out;
}

// The result points into the argument's memory, so that memory must outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view http_failure_name(HttpFailureKind kind) {
  switch (kind) {
    case HttpFailureKind::not_connected: return "not_connected";
    case HttpFailureKind::dropped: return "dropped";
    case HttpFailureKind::timeout: return "timeout";
    case HttpFailureKind::cancelled: return "cancelled";
  }
  // Reached only by a value outside the enum. Leaving default out of the switch lets the compiler
  // warn when a new kind has no name.
  return "dropped";
}

Result<HttpRequestSpec> check_http_request(const PermissionSet& permissions, HttpRequestSpec spec) {
  // Comes first because the scope check below already uses libcurl's URL functions.
  curl_global_once();
  // "post" becomes "POST": the list is matched exactly, and perform later compares against the
  // same upper-case spellings.
  spec.method = [&] {
    std::string m = spec.method;
    std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return m;
  }();
  if (std::find(kMethods.begin(), kMethods.end(), spec.method) == kMethods.end())
    return fail("Método HTTP no permitido: " + spec.method);
  // Refuses spaces, control bytes, non-ASCII bytes and backslashes, which URL parsers treat
  // differently. Such characters must arrive percent-encoded.
  const bool odd_byte = std::any_of(spec.url.begin(), spec.url.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u >= 0x7f || c == '\\';
  });
  if (odd_byte || !http_allowed(permissions, spec.url) || !curl_reads_same_target(permissions, spec.url))
    return fail("Dirección no permitida: " + spec.url, "http: outside the scope: " + printable(spec.url));
  // Zero is refused because libcurl takes a timeout of 0 to mean no limit.
  if (spec.timeout_ms <= 0 || spec.timeout_ms > kMaxTimeoutMs)
    return fail("El tiempo de espera de la solicitud HTTP no es válido.", "http: timeoutMs " + std::to_string(spec.timeout_ms));
  for (const auto& [name, value] : spec.headers) {
    const std::string l = lower(name);
    const bool reserved = std::find(kReservedHeaders.begin(), kReservedHeaders.end(), l) != kReservedHeaders.end();
    // The explicit length 3 keeps the zero byte in the search set; without it the view would end
    // before it. CR or LF would end the header line, and a zero byte would cut the value short in
    // the C string given to libcurl.
    if (!is_token(name) || reserved || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return fail("Encabezado HTTP no permitido: " + name);
  }
  // A body of exactly 1,048,576 bytes still passes.
  if (spec.body && spec.body->size() > kMaxRequestBody)
    return fail("El cuerpo de la solicitud HTTP es demasiado grande.", "http: body of " + std::to_string(spec.body->size()) + " bytes");
  return spec;
}

bool HttpExchange::about_to_send() {
  // Testing cancelled_ and setting sent_ under one lock leaves two outcomes: cancel() came first
  // and nothing goes out, or it comes later and returns true. It cannot report "not sent" for a
  // request that then leaves.
  std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  sent_ = true;
  return true;
}

bool HttpExchange::keep_going() const {
  std::lock_guard lock(mutex_);
  return !cancelled_;
}

// Header lines arrive one by one; a status line starts a new answer (a 100
// Continue comes before the real one).
bool HttpExchange::add_header_line(std::string_view line) {
  // The count is not reset when a new status line clears the headers, so a run of interim answers
  // is bounded too.
  header_bytes_ += line.size();
  if (header_bytes_ > kMaxHeaderBytes) {
    too_large_ = true;
    return false;
  }
  if (line.rfind("HTTP/", 0) == 0) {
    headers_.clear();
    return true;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return true;  // the blank line at the end
  const std::string name = lower(trim(line.substr(0, colon)));
  const std::string_view value = trim(line.substr(colon + 1));
  // Repeated headers are joined: "Vary: a" followed by "vary: b" is kept as "vary" with the value
  // "a, b".
  auto [it, fresh] = headers_.try_emplace(name, value);
  if (!fresh) it->second.append(", ").append(value);
  return true;
}

bool HttpExchange::add_body(std::string_view bytes) {
  // Tested before appending, so body_ never grows past the limit. too_large_ records the reason,
  // as libcurl itself reports just a write error.
  if (body_.size() + bytes.size() > kMaxAnswerBody) {
    too_large_ = true;
    return false;
  }
  body_.append(bytes);
  return true;
}

// Runs the whole transfer on the calling thread and must be called once, since it moves the
// collected headers and body away. mutex_ is not held during the transfer: the callbacks lock it
// on this same thread and would deadlock.
void HttpExchange::perform() {
  curl_global_once();
  const std::string origin = origin_of(spec_.url);
  // Starts zeroed so that an empty text shows libcurl wrote nothing. Declared before the handle,
  // so it is destroyed after the handle that points to it.
  char error[CURL_ERROR_SIZE] = {};
  std::unique_ptr<CURL, CurlDeleter> curl(::curl_easy_init());
  std::unique_ptr<curl_slist, CurlListDeleter> headers;
  // Stays in place if no handle could be made; with sent_ still false, that ends as not_connected.
  CURLcode code = CURLE_FAILED_INIT;
  if (curl) {
    CURL* c = curl.get();
    ::curl_easy_setopt(c, CURLOPT_URL, spec_.url.c_str());
    ::curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    ::curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    ::curl_easy_setopt(c, CURLOPT_PROXY, "");  // "" turns off the environment's proxies too
    ::curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    ::curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    ::curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    ::curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    ::curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    ::curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(spec_.timeout_ms));
    ::curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    ::curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, on_prereq);
    ::curl_easy_setopt(c, CURLOPT_PREREQDATA, this);
    ::curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    ::curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    ::curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    ::curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    ::curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    ::curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    ::curl_easy_setopt(c, CURLOPT_WRITEDATA, this);

    // "Expect:" keeps libcurl from holding a large body back for a 100 Continue;
    // "Content-Type:" from inventing a form type the page did not ask for.
    bool has_type = false;
    curl_slist* list = ::curl_slist_append(nullptr, "Expect:");
    for (const auto& [name, value] : spec_.headers) {
      has_type = has_type || lower(name) == "content-type";
      // libcurl reads "Name:" as an order to leave the header out, and "Name;" as a header with an
      // empty value, so {"X-A": ""} has to be passed as "X-A;".
      list = ::curl_slist_append(list, (name + (value.empty() ? ";" : ": " + value)).c_str());
    }
    if (!has_type) list = ::curl_slist_append(list, "Content-Type:");
    // libcurl keeps a pointer to this list and does not copy it, so the owner has to live until
    // the transfer is over.
    headers.reset(list);
    ::curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

    // POST, PUT and PATCH take the body path even when the page gave no body; they then go out
    // with a length of 0.
    const bool carries_body = spec_.body || spec_.method == "POST" || spec_.method == "PUT" || spec_.method == "PATCH";
    if (spec_.method == "HEAD") {
      ::curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (carries_body) {
      // The size must be set before COPYPOSTFIELDS, which copies the data right away. Without a
      // size libcurl would measure up to the first zero byte and cut the body there.
      const std::string& body = spec_.body ? *spec_.body : std::string();
      ::curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec_.body ? spec_.body->size() : 0));
      ::curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    // CUSTOMREQUEST replaces just the method word; what is sent and expected still follows from
    // the options set above.
    if (spec_.method != "GET" && spec_.method != "HEAD" && !(spec_.method == "POST" && carries_body))
      ::curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, spec_.method.c_str());
    code = ::curl_easy_perform(c);
  }

  long status = 0;
  if (curl) ::curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  const std::string diagnostic = "http " + spec_.method + " " + origin + ": curl " + std::to_string(static_cast<int>(code)) +
                                 " (" + (error[0] ? error : ::curl_easy_strerror(code)) + ")";
  // The outcome is published under one lock, so finished() never turns true before the answer or
  // failure is in place.
  std::lock_guard lock(mutex_);
  finished_ = true;
  // Statuses such as 404 or 500 also land here: libcurl reports success for them, and the page
  // judges the status itself.
  if (code == CURLE_OK && !too_large_) {
    answer_ = HttpAnswer{status, std::move(headers_), std::move(body_)};
    return;
  }
  body_.clear();
  // The order matters, because a cancel or an oversized answer also surfaces as a plain libcurl
  // error. A refused connection gets down to !sent_ and becomes not_connected; a connection lost
  // while waiting for the answer has sent_ true and becomes dropped.
  if (cancelled_)
    failure_ = HttpFailure{HttpFailureKind::cancelled, sent_, "La solicitud a " + origin + " se canceló.", diagnostic};
  else if (too_large_)
    failure_ = HttpFailure{HttpFailureKind::dropped, true, "La respuesta de " + origin + " es demasiado grande.", diagnostic};
  else if (code == CURLE_OPERATION_TIMEDOUT)
    failure_ = HttpFailure{HttpFailureKind::timeout, sent_, origin + " no respondió a tiempo.", diagnostic};
  else if (!sent_)
    failure_ = HttpFailure{HttpFailureKind::not_connected, false,
                           "No se pudo conectar con " + origin + "; la solicitud no salió.", diagnostic};
  else
    failure_ = HttpFailure{HttpFailureKind::dropped, true,
                           "Se perdió la comunicación con " + origin + " después de enviar la solicitud.", diagnostic};
}

// Only sets the flag and does not wait: the transfer stops at its next callback. An answer already
// stored stays as it is.
bool HttpExchange::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  return sent_;
}

bool HttpExchange::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool HttpExchange::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

// Differs from finished(), which is also true after a failure. It stays true once the body has
// been taken, because answer_ itself remains.
bool HttpExchange::answered() const {
  std::lock_guard lock(mutex_);
  return answer_.has_value();
}

std::string HttpExchange::take_body() {
  std::lock_guard lock(mutex_);
  // Moves the body out, so it can be had once; with no answer the result is empty.
  return answer_ ? std::move(answer_->body) : std::string();
}

}  // namespace velto
