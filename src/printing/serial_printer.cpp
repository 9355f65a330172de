// src/printing/serial_printer.cpp
#include "printing/serial_printer.hpp"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "printing/deadline_io.hpp"
#include "runtime/log.hpp"

namespace velto::printing {
namespace {

constexpr auto kWriteTimeout = std::chrono::milliseconds(5000);

bool is_character_device(const struct stat& st) { return S_ISCHR(st.st_mode); }

// Here the device path itself; on Windows the device namespace applies.
std::string device_path(const std::string& port) {
#ifdef _WIN32
  return windows_device_path(port);
#else
  return port;
#endif
}

}  // namespace

std::string windows_device_path(std::string_view name) {
  if (!name.empty() && name.front() == '\\') return std::string(name);
  return "\\\\.\\" + std::string(name);
}

Result<void> print_serial(const std::string& port, std::span<const std::uint8_t> bytes) {
  const auto refuse = [&](const std::string& cause, const std::string& diag) {
    return fail("No se pudo abrir el puerto " + port + ": " + cause, "receipt printer open " + port + ": " + diag);
  };
  const std::string path = device_path(port);
  // A path to an ordinary file (pos.db included) must never get a receipt.
  struct stat st {};
  if (path.rfind("/dev/", 0) != 0 || ::stat(path.c_str(), &st) != 0 || !is_character_device(st))
    return refuse("no es un puerto serie (se espera un dispositivo bajo /dev)", "not a character device under /dev");

  asio::io_context io;
  asio::serial_port sp(io);
  asio::error_code ec;
  sp.open(path, ec);
  if (ec.value() == EBUSY) return refuse("el puerto está en uso", "open EBUSY (held exclusively)");
  if (ec) return refuse(ec.message(), "errno " + std::to_string(ec.value()));
  const int fd = sp.native_handle();
  // Checked again on the open descriptor: the path may have changed since stat.
  if (::fstat(fd, &st) != 0 || !is_character_device(st))
    return refuse("no es un puerto serie (se espera un dispositivo bajo /dev)", "descriptor is not a character device");
  // Two guards against a second print mixing into this one: the lock holds
  // against every opener that asks for it, the terminal's exclusive mode
  // against the rest (root passes it, hence the lock).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    if (e == EWOULDBLOCK) return refuse("el puerto está en uso", "flock held by another print");
    log_warn("printing", port + ": flock failed, errno " + std::to_string(e) + " (" + std::strerror(e) + ")");
  }
  if (::ioctl(fd, TIOCEXCL) != 0) log_warn("printing", port + ": TIOCEXCL failed, errno " + std::to_string(errno));
  // The exclusive mode belongs to the terminal, not to this descriptor: undone
  // before every close, or it would outlive this print.
  struct Release {
    asio::serial_port& sp;
    ~Release() {
      (void)::ioctl(sp.native_handle(), TIOCNXCL);
      asio::error_code ignored;
      sp.close(ignored);
    }
  } release{sp};

  using base = asio::serial_port_base;
  const auto set = [&](const auto& option) {
    if (!ec) sp.set_option(option, ec);
  };
  set(base::baud_rate(19200));
  set(base::character_size(8));
  set(base::parity(base::parity::none));
  set(base::stop_bits(base::stop_bits::one));
  set(base::flow_control(base::flow_control::none));
  if (ec) return refuse(ec.message(), "set_option errno " + std::to_string(ec.value()));

  if (bytes.empty()) return {};
  bool done = false;
  asio::async_write(sp, asio::buffer(bytes.data(), bytes.size()), [&](const asio::error_code& e, std::size_t) {
    ec = e;
    done = true;
  });
  const auto cancel = [&] {
    asio::error_code ignored;
    sp.cancel(ignored);
  };
  if (!run_until(io, Clock::now() + kWriteTimeout, done, cancel))
    return fail("Error al enviar por " + port + ": tiempo de espera agotado (5 s)",
                "receipt printer write " + port + ": not done within 5000 ms");
  if (ec)
    return fail("Error al enviar por " + port + ": " + ec.message(),
                "receipt printer write " + port + ": errno " + std::to_string(ec.value()));
  return {};
}

}  // namespace velto::printing
