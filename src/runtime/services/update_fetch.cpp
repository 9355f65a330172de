// src/runtime/services/update_fetch.cpp: libcurl easy transfers for the updater.
// Redirects are followed only to https; a server that trickles is dropped by the
// low-speed limit rather than holding a worker for ever.
#include "runtime/services/update_fetch.hpp"
#include "runtime/posix_io.hpp"
#include "runtime/services/curl_handles.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

namespace velto {
namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kLowSpeedBytes = 1;  // below this many bytes per second ...
constexpr long kLowSpeedSeconds = 60;  // ... for this long, the transfer is dropped
// Caps the whole manifest transfer. The package gets no such cap, since its duration grows with
// its size, so only the connect and low-speed limits end a stalled one.
constexpr long kTextTimeoutSeconds = 60;

bool loopback_host(std::string host) {
  if (host == "localhost") return true;
  if (host == "[::1]") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return false;
}

// The common settings of both transfers; `sink` receives the body.
struct Transfer {
  std::unique_ptr<CURL, CurlDeleter> curl;
  char error[CURL_ERROR_SIZE] = {};
};

Result<Transfer> open_transfer(const std::string& url, const char* what) {
  curl_global_once();
  // Covers only the first address. Redirect hops do not come back here; the redirect protocol
  // option below limits them to https, even when the first address was loopback http.
  if (!update_url_allowed(url))
    return fail("La dirección de la actualización no es segura; no se usó.", std::string(what) + " URL is neither https nor loopback http");
  Transfer t;
  t.curl.reset(::curl_easy_init());
  if (!t.curl) return fail("No se pudo descargar la actualización.", "curl_easy_init failed");
  CURL* c = t.curl.get();
  ::curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  ::curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  ::curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  ::curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  ::curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  ::curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  ::curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  ::curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  ::curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  ::curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  ::curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.error);
  ::curl_easy_setopt(c, CURLOPT_USERAGENT, "velto-updater");
  return t;
}

// Diagnostic of a failed transfer: curl's code and text, the HTTP status if any.
std::string describe(Transfer& t, CURLcode code, const char* what) {
  // Stays 0 when no HTTP response arrived, for example after a refused connection, and the status
  // is then left out of the text.
  long status = 0;
  ::curl_easy_getinfo(t.curl.get(), CURLINFO_RESPONSE_CODE, &status);
  std::string d = std::string(what) + ": curl " + std::to_string(static_cast<int>(code)) + " (" +
                  (t.error[0] ? t.error : ::curl_easy_strerror(code)) + ")";
  if (status != 0) d += ", HTTP " + std::to_string(status);
  return d;
}

struct TextSink {
  std::string body;
  std::size_t max_bytes;
  bool too_long = false;
};

// Body callback for curl: returning anything but the chunk's length makes curl stop with a write
// error, so the real reason has to be left in the sink.
std::size_t write_text(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<TextSink*>(user);
  const std::size_t len = size * n;
  // Tested before appending, so the body never outgrows the limit: with 8 bytes held and a limit
  // of 10, a chunk of 2 is taken and a chunk of 3 ends the transfer.
  if (sink->body.size() + len > sink->max_bytes) {
    sink->too_long = true;
    return 0;  // aborts the transfer
  }
  sink->body.append(data, len);
  return len;
}

// Filled by position in fetch_update_file, so the field order matters. The descriptor, the
// progress function and the curl handle are borrowed and must outlive the transfer.
struct FileSink {
  int fd;
  std::uint64_t written = 0;
  std::uint64_t max_bytes;
  bool too_long = false;
  int write_errno = 0;
  const FetchProgress* progress;
  CURL* curl;
};

std::size_t write_file(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const std::size_t len = size * n;
  if (sink->written + len > sink->max_bytes) {
    sink->too_long = true;
    return 0;
  }
  if (const int err = write_all(sink->fd, std::string_view(data, len)); err != 0) {
    // Kept because curl would report only a generic write error, without the system's cause such
    // as a full disk.
    sink->write_errno = err;
    return 0;
  }
  sink->written += len;
  // An empty std::function means no progress is wanted; calling it would throw.
  if (*sink->progress) {
    // curl answers -1 when the server announced no length, which becomes nullopt; an announced 0
    // is passed on as 0.
    curl_off_t total = -1;
    ::curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    (*sink->progress)(sink->written, total >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(total)) : std::nullopt);
  }
  return len;
}

}  // namespace

bool update_url_allowed(std::string_view url) {
  curl_global_once();
  std::unique_ptr<CURLU, CurlUrlDeleter> u(::curl_url());
  if (!u) return false;
  const std::string text(url);
  if (text.find_first_of(" \t\r\n") != std::string::npos) return false;
  // With no flags curl guesses no scheme, so "example.com/x" is refused rather than completed.
  if (::curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  const std::string scheme = curl_url_part(u.get(), CURLUPART_SCHEME);
  if (!curl_url_part(u.get(), CURLUPART_USER).empty()) return false;  // no credentials in update URLs
  if (scheme == "https") return !curl_url_part(u.get(), CURLUPART_HOST).empty();
  return scheme == "http" && loopback_host(curl_url_part(u.get(), CURLUPART_HOST));
}

Result<std::string> fetch_update_text(const std::string& url, std::size_t max_bytes) {
  auto t = open_transfer(url, "manifest");
  if (!t) return std::move(t).error();
  TextSink sink{{}, max_bytes};
  CURL* c = t->curl.get();
  ::curl_easy_setopt(c, CURLOPT_TIMEOUT, kTextTimeoutSeconds);
  ::curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  ::curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_text);
  ::curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = ::curl_easy_perform(c);
  // Tested before the general error: stopping in write_text surfaces as a plain write error, which
  // would hide the cause. curl's own size check catches an announced length, the sink an
  // unannounced one.
  if (sink.too_long || code == CURLE_FILESIZE_EXCEEDED)
    return fail("La información de la actualización no es válida.", "manifest is longer than " + std::to_string(max_bytes) + " bytes");
  if (code != CURLE_OK) return fail("No se pudo consultar si hay una actualización.", describe(*t, code, "manifest"));
  return std::move(sink.body);
}

// A failed transfer may leave part of the package in `fd`, which is neither truncated, rewound nor
// closed here; that stays with the caller.
Result<std::uint64_t> fetch_update_file(const std::string& url, int fd, std::uint64_t max_bytes,
                                        const FetchProgress& progress) {
  auto t = open_transfer(url, "package");
  if (!t) return std::move(t).error();
  CURL* c = t->curl.get();
  FileSink sink{fd, 0, max_bytes, false, 0, &progress, c};
  ::curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  ::curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_file);
  ::curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = ::curl_easy_perform(c);
  if (sink.too_long || code == CURLE_FILESIZE_EXCEEDED)
    return fail("El paquete de la actualización es demasiado grande; no se instaló.",
                "package is longer than " + std::to_string(max_bytes) + " bytes");
  // Also ahead of curl's code, so that a local disk failure is not reported as a download failure.
  if (sink.write_errno != 0)
    return fail("No se pudo guardar la actualización descargada.", errno_text("write", sink.write_errno));
  if (code != CURLE_OK) return fail("No se pudo descargar la actualización.", describe(*t, code, "package"));
  return sink.written;
}

}  // namespace velto
