// src/test_host/http_message.hpp: HTTP/1.1 messages as the test host sees them:
// the request head and the parser that decides what is malformed, the answer
// and its head. Pure functions; the socket work lives in http_server.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::test_host {

struct RequestHead {
  std::string method;
  std::string target;  // origin-form ("/path?query") or "*"
  int minor_version = 1;  // HTTP/1.<minor>
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, values trimmed
  std::size_t content_length = 0;
  bool keep_alive = true;  // after Connection and the version are applied

  // First value of a header (names compare lower-case), if present.
  std::optional<std::string_view> header(std::string_view lower_name) const;
  std::string_view path() const;   // target without query or fragment
  std::string_view query() const;  // after "?", without fragment
};

// Why a head was refused: the status to answer before closing the connection.
struct HeadError {
  int status;          // 400, 501
  std::string reason;  // for the log
};

// `head` is everything before the blank line (the CRLF CRLF itself excluded).
// Refuses obsolete line folding, header names with white space, conflicting or
// non-numeric Content-Length and any Transfer-Encoding (request smuggling).
std::optional<RequestHead> parse_request_head(std::string_view head, HeadError& error);

struct Response {
  int status = 200;
  std::string content_type;  // none when empty
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides the ones every answer carries
  bool head_only = false;  // HEAD: the same head, no body
  bool close = false;      // close the connection after this answer
};

// Status line and fields, ending with the blank line. Every answer says
// nosniff and no-store.
std::string serialize_head(const Response& response);

// Value of `key` in an application/x-www-form-urlencoded query, percent-decoded.
std::optional<std::string> query_param(std::string_view query, std::string_view key);

}  // namespace velto::test_host
