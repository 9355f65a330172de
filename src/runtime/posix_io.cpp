// src/runtime/posix_io.cpp
#include "runtime/posix_io.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velto {

// Sends a buffer by advancing p and shrinking left by what each write took, so 10 bytes may go as
// 4 and then 6. An empty buffer returns 0 without a system call.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      // Interrupted before anything was written, so the same range is tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

int write_all(int fd, std::string_view bytes) {
  return write_all(fd, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string errno_text(std::string_view call, const std::filesystem::path& path, int err) {
  return std::string(call) + "(" + path.string() + "): " + std::strerror(err);
}

std::string errno_text(std::string_view call, int err) { return std::string(call) + ": " + std::strerror(err); }

}  // namespace velto
