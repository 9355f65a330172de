// src/test_host/http_message.cpp: request-head parsing and answer heads.
#include "test_host/http_message.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace velto::test_host {
namespace {

// Folds only ASCII letters, by adding 32 ('H' 72 becomes 'h' 104), so the result does not depend
// on the locale. Other bytes pass through unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

// Strips spaces and tabs only. The result is a view into the caller's bytes and lives no longer
// than they do.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// RFC 9110 token characters.
bool is_token(std::string_view s) {
  // Without this test an empty name, as in a header line starting with ":", would pass the loop
  // and count as a token.
  if (s.empty()) return false;
  for (unsigned char c : s) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// Lines are split at the CRLF pair alone, so a lone CR or LF stays inside a value and is caught
// here. Bytes from 0x80 up pass, which lets UTF-8 through.
bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

// `token` must already be lower case, because only the list items are folded. With "keep-alive,
// Close" and "close", the first item differs, then " Close" is trimmed, folded and matches. Whole
// items are compared, so "closed" does not match.
bool contains_token(std::string_view list, std::string_view token) {
  std::size_t start = 0;
  // `<=` admits the empty item after a trailing comma; substr at exactly size() is valid, one past
  // it would throw.
  while (start <= list.size()) {
    const auto comma = list.find(',', start);
    const auto item = trim(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (lower(item) == token) return true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "a+b%21" becomes "a b!". A '%' without two hex digits after it is kept as it stands, so "5%"
// stays "5%".
std::string form_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, a slash. The decoded byte is not looked at again, so "%2B"
      // yields a real plus and not a space.
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

// The comparison is exact and relies on the parser having lower-cased the names: asking for "Host"
// finds nothing. The returned view points into this object.
std::optional<std::string_view> RequestHead::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers)
    if (name == lower_name) return std::string_view(value);
  return std::nullopt;
}

std::string_view RequestHead::path() const {
  std::string_view t(target);
  return t.substr(0, t.find_first_of("?#"));
}

std::string_view RequestHead::query() const {
  std::string_view t(target);
  const auto q = t.find('?');
  if (q == std::string_view::npos) return {};
  t.remove_prefix(q + 1);
  return t.substr(0, t.find('#'));
}

// Stops at the first fault and writes `error` only then. The result owns copies of its strings, so
// the caller may discard the bytes behind `head` afterwards.
std::optional<RequestHead> parse_request_head(std::string_view head, HeadError& error) {
  auto refuse = [&error](int status, std::string reason) -> std::optional<RequestHead> {
    error = HeadError{status, std::move(reason)};
    return std::nullopt;
  };
  RequestHead req;

  // Request line: METHOD SP target SP HTTP/1.x
  auto eol = head.find("\r\n");
  const std::string_view line = head.substr(0, eol);
  // The last line carries no CRLF, since the caller cuts the blank line off; npos therefore means
  // that this line was the final one.
  head = eol == std::string_view::npos ? std::string_view{} : head.substr(eol + 2);
  const auto sp1 = line.find(' ');
  // With no first space, sp2 becomes npos too, so one test covers both. A third space is refused
  // as well: "GET /a b HTTP/1.1" fails.
  const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
    return refuse(400, "request line is not METHOD SP target SP version");
  req.method = std::string(line.substr(0, sp1));
  req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  const auto version = line.substr(sp2 + 1);
  if (!is_token(req.method)) return refuse(400, "method is not a token");
  if (req.target.empty() || has_control(req.target) || req.target.find(' ') != std::string::npos ||
      (req.target[0] != '/' && req.target != "*"))
    return refuse(400, "target is not in origin form");
  if (version == "HTTP/1.1")
    req.minor_version = 1;
  else if (version == "HTTP/1.0")
    req.minor_version = 0;
  else
    return refuse(400, "unsupported version " + std::string(version.substr(0, 16)));

  // Header fields, one per line; obsolete folding is refused.
  while (!head.empty()) {
    eol = head.find("\r\n");
    const std::string_view field = head.substr(0, eol);
    head = eol == std::string_view::npos ? std::string_view{} : head.substr(eol + 2);
    if (field.empty()) continue;
    if (field.front() == ' ' || field.front() == '\t') return refuse(400, "obsolete line folding");
    const auto colon = field.find(':');
    if (colon == std::string_view::npos) return refuse(400, "header line without a colon");
    const auto name = field.substr(0, colon);
    if (!is_token(name)) return refuse(400, "header name is not a token");
    const auto value = trim(field.substr(colon + 1));
    if (has_control(value)) return refuse(400, "control character in a header value");
    // Repeated headers stay as separate entries in order of arrival. header() sees just the first,
    // which is why the Content-Length check below walks the whole list.
    req.headers.emplace_back(lower(name), std::string(value));
  }

  // The caller finds the end of a body by Content-Length alone, so a body framed in another way
  // would leave the start of the next request unknown.
  if (req.header("transfer-encoding")) return refuse(501, "Transfer-Encoding is not supported");
  std::optional<std::size_t> length;
  for (const auto& [name, value] : req.headers) {
    if (name != "content-length") continue;
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
      return refuse(400, "Content-Length is not a number");
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // On overflow from_chars leaves n at 0, which would read as "no body". The largest value makes
    // the caller's size limit refuse the request instead.
    if (ec == std::errc::result_out_of_range) n = std::numeric_limits<std::size_t>::max();
    (void)end;
    // Repeats are compared as numbers: 5 and 05 agree, 5 and 6 leave the end of the body ambiguous
    // and are refused.
    if (length && *length != n) return refuse(400, "conflicting Content-Length headers");
    length = n;
  }
  req.content_length = length.value_or(0);

  if (req.minor_version == 1 && !req.header("host")) return refuse(400, "HTTP/1.1 request without Host");
  const auto connection = req.header("connection").value_or("");
  // HTTP/1.1 keeps the connection unless told "close"; HTTP/1.0 closes it unless asked for
  // "keep-alive".
  req.keep_alive = req.minor_version == 1 ? !contains_token(connection, "close")
                                          : contains_token(connection, "keep-alive");
  return req;
}

// The first match wins. A missing key gives nullopt, a key without a value gives an empty string:
// in "a=1&token" the key "token" yields "".
std::optional<std::string> query_param(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    // Pairs are split before decoding, so an encoded '&' or '=' inside a value stays data. `query`
    // has already moved past this pair, so `continue` makes progress.
    if (form_decode(pair.substr(0, eq)) != key) continue;
    return eq == std::string_view::npos ? std::string{} : form_decode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

namespace {

// A status not listed still gets a valid line with "Error"; clients go by the number, not by the
// phrase.
std::string_view reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Error";
  }
}

}  // namespace

std::string serialize_head(const Response& r) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + std::string(reason_of(r.status)) + "\r\n";
  if (!r.content_type.empty()) head += "Content-Type: " + r.content_type + "\r\n";
  // Taken from the body even when head_only is set, so a HEAD answer tells the size that GET would
  // send.
  head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  head += "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n";
  for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
  if (r.close) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

}  // namespace velto::test_host
