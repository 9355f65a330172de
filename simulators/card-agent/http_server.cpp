// simulators/card-agent/http_server.cpp: request parsing (request line, headers,
// Content-Length body) and the reply, over blocking sockets.
#include "http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace agent_sim {
namespace {

// Serves a small part of HTTP/1.1 over blocking sockets, one request per connection.
// listen_loopback opens the port, then serve_forever accepts connections and gives each a thread,
// where serve_connection reads the request, calls the handler and writes the reply. The handler
// therefore runs on several threads at once and must do its own locking.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 1024 * 1024;

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

bool write_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data, so the loop goes on from what was sent. MSG_NOSIGNAL
    // turns a client that has gone away into an error return; otherwise SIGPIPE could end the
    // process.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// False when the connection ended or the request is malformed (the connection is then closed).
bool read_request(int fd, HttpRequest& req) {
  std::string buf;
  std::size_t head_end;
  char chunk[4096];
  while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
    if (buf.size() > kMaxHead) return false;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  const std::string head = buf.substr(0, head_end);
  // The read that completes the headers may already hold the start of the body, so these bytes
  // count towards Content-Length.
  std::string rest = buf.substr(head_end + 4);
  const auto line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const auto sp1 = request_line.find(' ');
  const auto sp2 = request_line.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
  req.method = request_line.substr(0, sp1);
  req.path = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  // The query is cut off because the handler compares whole paths.
  if (const auto q = req.path.find('?'); q != std::string::npos) req.path.erase(q);
  std::size_t length = 0;
  std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    auto next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    const std::string field = head.substr(pos, next - pos);
    // Header names match in any letter case. strtoull skips the blank after the colon; without the
    // header the length stays 0 and the body is empty.
    if (const auto colon = field.find(':'); colon != std::string::npos &&
                                            lower(field.substr(0, colon)) == "content-length")
      length = std::strtoull(field.c_str() + colon + 1, nullptr, 10);
    pos = next + 2;
  }
  if (length > kMaxBody) return false;
  while (rest.size() < length) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    rest.append(chunk, static_cast<std::size_t>(n));
  }
  req.body = rest.substr(0, length);
  return true;
}

void serve_connection(int fd, const HttpHandler& handle) {
  HttpRequest req;
  if (read_request(fd, req)) {
    const HttpReply reply = handle(req);
    // A dropped reply sends nothing at all: the client sees the connection close after its
    // request, without a status line.
    if (!reply.drop) {
      std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
      out += "Content-Type: " + reply.content_type + "\r\n";
      out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
      out += "Connection: close\r\n\r\n";
      out += reply.body;
      write_all(fd, out);
    }
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace

// Port 0 lets the system choose, and getsockname then tells which port it was. Returns -1 when the
// port cannot be opened, and bound_port is then left untouched.
int listen_loopback(int port, int& bound_port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Lets a restarted agent bind its old port while earlier connections are still in TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  bound_port = ntohs(addr.sin_port);
  return fd;
}

void serve_forever(int listener, const HttpHandler& handle) {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A client that connects and never sends its request does not keep a thread for ever.
    const timeval idle{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    // The thread is detached and holds the handler by reference, so the handler must outlive it. A
    // reply held back for long blocks its own thread and not the accept loop.
    std::thread([fd, &handle] { serve_connection(fd, handle); }).detach();
  }
}

}  // namespace agent_sim
