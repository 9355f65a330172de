// src/printing/network_printer.cpp
#include "printing/network_printer.hpp"

#include "printing/deadline_io.hpp"

namespace velto::printing {
namespace {

// Sends raw bytes to a TCP printer in one blocking call: the address is completed, split and
// resolved, then the socket connects, writes and closes. Connecting and writing are each started
// asynchronously on a local io_context and driven by run_until with a deadline of their own, so
// the two together may take ten seconds. Their callbacks report through the shared ec and done,
// and each failure carries a text for the operator and a separate diagnostic.
constexpr auto kConnectTimeout = std::chrono::seconds(5);
constexpr auto kSendTimeout = std::chrono::seconds(5);

struct HostPort {
  std::string host, port;
};

// "host:port", "[v6]:port"; the port is what follows the last colon.
HostPort split_address(const std::string& address) {
  // network_address has made sure that there is a colon. "[::1]:9100" splits into "[::1]" and
  // "9100", and the brackets are then taken off because the resolver wants the bare "::1".
  const auto colon = address.rfind(':');
  std::string host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {host, address.substr(colon + 1)};
}

}  // namespace

std::string network_address(std::string_view target) {
  if (target.find(':') != std::string_view::npos) return std::string(target);
  return std::string(target) + ":9100";
}

Result<void> print_network(std::string_view target, std::span<const std::uint8_t> bytes) {
  const std::string address = network_address(target);
  const auto no_connect = [&](const std::string& cause, const std::string& diag) {
    return fail("No se pudo conectar a " + address + ": " + cause, "receipt printer connect " + address + ": " + diag);
  };
  const HostPort hp = split_address(address);

  asio::io_context io;
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(io);
  // numeric_service admits only a port number; a service name such as "http" fails here.
  const auto endpoints = resolver.resolve(hp.host, hp.port, asio::ip::resolver_base::numeric_service, ec);
  if (ec) return no_connect(ec.message(), "resolve: " + std::to_string(ec.value()));

  // Every address of the name is tried in turn, all within the one bound.
  asio::ip::tcp::socket socket(io);
  // Closing the socket aborts the pending operation. run_until then drains its handler, which
  // writes to this function's locals and so must run before they go away.
  const auto close = [&] {
    asio::error_code ignored;
    socket.close(ignored);
  };
  bool done = false;
  asio::async_connect(socket, endpoints, [&](const asio::error_code& e, const asio::ip::tcp::endpoint&) {
    ec = e;
    done = true;
  });
  if (!run_until(io, Clock::now() + kConnectTimeout, done, close))
    return no_connect("tiempo de espera agotado (5 s)", "no answer within 5 s");
  if (ec) return no_connect(ec.message(), "errno " + std::to_string(ec.value()));

  // Left true from the connect, this flag would make run_until return before the write had
  // finished.
  done = false;
  asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()), [&](const asio::error_code& e, std::size_t) {
    ec = e;
    done = true;
  });
  const bool in_time = run_until(io, Clock::now() + kSendTimeout, done, close);
  if (!in_time)
    return fail("Error al enviar a " + address + ": tiempo de espera agotado (5 s)",
                "receipt printer send " + address + ": not done within 5 s");
  if (ec)
    return fail("Error al enviar a " + address + ": " + ec.message(),
                "receipt printer send " + address + ": errno " + std::to_string(ec.value()));
  // Success means that the system's TCP stack took the bytes, not that the paper came out.
  close();  // no shutdown handshake, nothing read
  return {};
}

}  // namespace velto::printing
