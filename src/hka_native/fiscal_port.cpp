// src/hka_native/fiscal_port.cpp
#include "hka_native/fiscal_port.hpp"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include "hka_protocol/frame.hpp"
#include "hka_protocol/text.hpp"
#include "runtime/log.hpp"

namespace velto::hka {

bool is_serial_port_name(std::string_view port) {
  if (port.empty() || port.find('\0') != std::string_view::npos) return false;
#ifdef _WIN32
  if (port.size() < 4 || port.size() > 6) return false;
  if (std::toupper(static_cast<unsigned char>(port[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(port[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(port[2])) != 'M')
    return false;
  return std::all_of(port.begin() + 3, port.end(), [](char c) { return c >= '0' && c <= '9'; });
#else
  constexpr std::string_view kDev = "/dev/";
  if (port.size() <= kDev.size() || port.substr(0, kDev.size()) != kDev) return false;
  // Every component a plain name: no "", "." or ".." that could leave /dev.
  std::string_view rest = port.substr(kDev.size());
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
    if (rest.empty()) return false;
  }
  return true;
#endif
}

struct FiscalPort::Impl {
  asio::io_context io;
  asio::serial_port port{io};
};

namespace {

// How often a port held by another process is tried again while waiting.
constexpr std::chrono::milliseconds kBusyRetry{20};

// Sleeps one retry pause; false when the pause would pass `give_up_at`.
bool pause_before_retry(Deadline give_up_at) {
  if (Clock::now() + kBusyRetry >= give_up_at) return false;
  std::this_thread::sleep_for(kBusyRetry);
  return true;
}

}  // namespace

FiscalPort::FiscalPort(PortTurn turn, std::unique_ptr<Impl> impl, std::string name)
    : turn_(std::move(turn)), impl_(std::move(impl)), name_(std::move(name)) {}
FiscalPort::FiscalPort(FiscalPort&&) noexcept = default;
FiscalPort& FiscalPort::operator=(FiscalPort&& other) noexcept {
  if (this != &other) {
    close();  // before the turn changes hands
    turn_ = std::move(other.turn_);
    impl_ = std::move(other.impl_);
    name_ = std::move(other.name_);
  }
  return *this;
}
FiscalPort::~FiscalPort() { close(); }

void FiscalPort::close() {
  if (!impl_ || !impl_->port.is_open()) return;
  // The exclusive mode belongs to the terminal, not to this descriptor: it
  // would outlive the close while another descriptor keeps the terminal open.
  (void)::ioctl(impl_->port.native_handle(), TIOCNXCL);
  asio::error_code ignored;
  impl_->port.close(ignored);  // the flock goes with the descriptor
}

Result<FiscalPort> FiscalPort::open(const std::string& port, Deadline give_up_at) {
  const auto refuse = [&](const std::string& detail, const std::string& diag) {
    return fail("No se pudo abrir el puerto " + port + ": " + detail, "open " + port + ": " + diag);
  };
  const auto busy = [&](const std::string& diag) { return fail(port_busy_text(port), port + ": " + diag); };
  if (!is_serial_port_name(port))
    return refuse("no es un puerto serie (se espera una ruta bajo /dev)", "refused port name");
  auto turn = PortTurn::take(port, give_up_at);
  if (!turn) return std::move(turn).error();

  auto impl = std::make_unique<Impl>();
  asio::error_code ec;
  for (;;) {  // EBUSY: another process holds the terminal in exclusive mode
    impl->port.open(port, ec);
    if (ec.value() != EBUSY) break;
    if (!pause_before_retry(give_up_at)) return busy("open EBUSY (exclusive to another process)");
  }
  if (ec) return refuse(ec.message(), "errno " + std::to_string(ec.value()));
  const int fd = impl->port.native_handle();
  for (;;) {  // kept open while waiting: reopening would toggle the modem lines
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    const int e = errno;
    if (e == EINTR) continue;
    if (e != EWOULDBLOCK) {  // a device without flock: the other guards still hold
      log_warn("hka", port + ": flock failed, errno " + std::to_string(e) + " (" + std::strerror(e) + ")");
      break;
    }
    if (!pause_before_retry(give_up_at)) return busy("flock held by another process");
  }
  if (::ioctl(fd, TIOCEXCL) != 0) log_warn("hka", port + ": TIOCEXCL failed, errno " + std::to_string(errno));

  using sp = asio::serial_port_base;
  const auto set = [&](const auto& option) {
    if (!ec) impl->port.set_option(option, ec);
  };
  set(sp::baud_rate(9600));
  set(sp::character_size(8));
  set(sp::parity(sp::parity::even));
  set(sp::stop_bits(sp::stop_bits::one));
  set(sp::flow_control(sp::flow_control::none));
  FiscalPort opened(std::move(turn).value(), std::move(impl), port);
  if (ec) return refuse(ec.message(), "set_option errno " + std::to_string(ec.value()));
  return opened;
}

Result<void> FiscalPort::write_all(const Bytes& bytes) {
  asio::error_code ec;
  bool done = false;
  asio::async_write(impl_->port, asio::buffer(bytes), [&](const asio::error_code& e, std::size_t) {
    ec = e;
    done = true;
  });
  impl_->io.restart();
  impl_->io.run_for(kPortTimeout);
  if (!done) {
    asio::error_code ignored;
    impl_->port.cancel(ignored);
    impl_->io.restart();
    impl_->io.run();
    if (ec == asio::error::operation_aborted || !ec) ec = asio::error::timed_out;
  }
  if (ec) return fail("Error al escribir en el puerto: " + ec.message(), name_ + " write " + hex_join(bytes));
  // Waits until the bytes left; a failure here changes nothing for the caller.
  (void)::tcdrain(impl_->port.native_handle());
  return {};
}

Result<void> FiscalPort::write_frame(std::string_view command) { return write_all(encode_frame(command)); }

Result<void> FiscalPort::write_byte(std::uint8_t b) { return write_all(Bytes{b}); }

Result<std::optional<std::uint8_t>> FiscalPort::read_byte_until(Deadline deadline) {
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return std::optional<std::uint8_t>{};
    const auto slice = std::min<Clock::duration>(deadline - now, kPortTimeout);
    std::uint8_t byte = 0;
    std::size_t got = 0;
    asio::error_code ec;
    bool done = false;
    impl_->port.async_read_some(asio::buffer(&byte, 1), [&](const asio::error_code& e, std::size_t n) {
      ec = e;
      got = n;
      done = true;
    });
    impl_->io.restart();
    impl_->io.run_for(slice);
    if (!done) {  // the port's time-out: cancel and let the handler run
      asio::error_code ignored;
      impl_->port.cancel(ignored);
      impl_->io.restart();
      impl_->io.run();
    }
    if (got == 1) return std::optional<std::uint8_t>{byte};
    if (!ec || ec == asio::error::operation_aborted) continue;
    if (ec == asio::error::eof) {  // zero bytes: try again, without spinning
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    return fail("Error de lectura del puerto: " + ec.message(), name_ + " read errno " + std::to_string(ec.value()));
  }
}

Result<std::optional<Bytes>> FiscalPort::read_frame(Deadline deadline) {
  // Before the frame: noise is dropped, EOT means the printer has nothing.
  for (;;) {
    auto b = read_byte_until(deadline);
    if (!b) return std::move(b).error();
    if (!b.value()) return std::optional<Bytes>{};
    if (*b.value() == kStx) break;
    if (*b.value() == kEot) return std::optional<Bytes>{};
  }
  Bytes frame{kStx};
  for (;;) {
    auto b = read_byte_until(deadline);
    if (!b) return std::move(b).error();
    if (!b.value())
      return fail("Respuesta incompleta de la impresora (timeout).", name_ + " partial frame: " + hex_join(frame));
    frame.push_back(*b.value());
    if (*b.value() == kEtx || *b.value() == kEtb) break;
  }
  auto lrc = read_byte_until(deadline);
  if (!lrc) return std::move(lrc).error();
  if (lrc.value()) frame.push_back(*lrc.value());  // without it the frame check says "falta LRC"
  return std::optional<Bytes>{std::move(frame)};
}

}  // namespace velto::hka
