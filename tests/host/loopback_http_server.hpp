// tests/host/loopback_http_server.hpp: a small HTTP server on 127.0.0.1 for the
// http service's tests. It records every request it reads, byte for byte, and
// misbehaves on demand: answer, read and close, or read and say nothing.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velto::testing {

// Runs one background thread that accepts connections on a loopback port the kernel picks, one at
// a time, stores the bytes read from each, and then replies, closes or holds the connection as the
// mode says. The constructor has the socket listening before the thread starts, so a client may
// connect as soon as the object exists. The waits for input are short polls that look at the
// shared stop flag again, which is how the destructor gets the thread to end. Connections are
// counted at accept but requests are stored only after reading ends, so the two can differ for a
// moment.
class LoopbackHttpServer {
 public:
  enum class Mode { answer, close_after_request, stall };

  explicit LoopbackHttpServer(Mode mode, std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
      : mode_(mode), reply_(std::move(reply)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The zeroed address asks for port 0, so bind picks a free port and getsockname writes it back
    // into addr.
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 8) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("loopback server: cannot listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttpServer() {
    stop_ = true;
    // The join comes before the close, so the thread never polls or accepts on a closed and
    // perhaps reused descriptor.
    thread_.join();
    ::close(listen_fd_);
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // A port that refuses connections: bound for a moment, then released.
  static int closed_port() {
    // The number is read first and the probe destroyed on return, so the listener is gone when the
    // caller gets the port.
    LoopbackHttpServer probe(Mode::answer);
    return probe.port();
  }

 private:
  // Waits for `fd` to be readable; false when the server is stopping.
  bool wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (!stop_) {
      // A timeout (0) and an error (-1) both go back to the stop test, so a stop is noticed within
      // about 20 ms.
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  // The head, then as many body bytes as Content-Length says.
  std::string read_request(int fd) {
    std::string in;
    char buf[4096];
    std::size_t want = std::string::npos;
    while (want == std::string::npos || in.size() < want) {
      if (!wait_readable(fd)) break;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      // End of stream or an error ends the reading, and the part that did arrive is still returned
      // and recorded.
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
      const auto head_end = in.find("\r\n\r\n");
      if (want == std::string::npos && head_end != std::string::npos) {
        std::size_t body = 0;
        const auto cl = in.find("Content-Length: ");
        if (cl != std::string::npos && cl < head_end) body = std::stoul(in.substr(cl + 16));
        // The 4 is the blank line after the head: a head ending at offset 50 with Content-Length:
        // 10 makes 64 bytes to wait for.
        want = head_end + 4 + body;
      }
    }
    return in;
  }

  void serve() {
    while (wait_readable(listen_fd_)) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      std::string request = read_request(fd);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
      }
      if (mode_ == Mode::answer) {
        [[maybe_unused]] const ssize_t n = ::write(fd, reply_.data(), reply_.size());
      } else if (mode_ == Mode::stall) {
        // Only the peer's hang-up or an error wakes this poll, so further input from the client
        // does not end the stall.
        pollfd p{fd, POLLRDHUP, 0};
        while (!stop_ && ::poll(&p, 1, 20) == 0) {
        }
      }
      ::close(fd);
    }
  }

  const Mode mode_;
  const std::string reply_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace velto::testing
