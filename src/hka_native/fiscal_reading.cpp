// src/hka_native/fiscal_reading.cpp
#include "hka_native/fiscal_reading.hpp"

#include "hka_protocol/frame.hpp"
#include "hka_protocol/report.hpp"
#include "hka_protocol/text.hpp"
#include "runtime/log.hpp"

namespace velto::hka {
namespace {

// Asks the fiscal printer for its status or for an X or Z report and turns every outcome into
// JSON. Both readers open the port and run the S1 exchange first; the report reader then sends its
// request and collects bytes until the stream ends, because its answer combines that status with
// the report's fields. Failures go to the log with their diagnostic, while the JSON carries only
// the operator's text.
void log_failure(const HostError& e) {
  log_warn("hka", e.operator_text + (e.diagnostic.empty() ? "" : " (" + e.diagnostic + ")"));
}

}  // namespace

Result<S1Status> query_status_s1(FiscalPort& port, Deadline deadline) {
  if (auto w = port.write_frame("S1"); !w) return std::move(w).error();
  auto frame = port.read_frame(deadline);
  if (!frame) return std::move(frame).error();
  // A successful read can still hold no frame: that is silence up to the deadline, told apart here
  // from a link error.
  if (!frame.value()) return fail("La impresora no respondió al status S1.", port.name() + ": no frame before deadline");
  auto body = parse_frame(*frame.value());
  if (!body) return std::move(body).error();
  return parse_status_s1(body.value());
}

nlohmann::json read_fiscal_status(const std::string& port_name, const ReadingTimings& t) {
  auto port = FiscalPort::open(port_name, Clock::now() + t.turn);
  if (!port) {
    log_failure(port.error());
    return status_failure_json(port.error().operator_text);
  }
  // The deadline is taken only after the open returns, so time spent waiting for a busy port does
  // not shorten the exchange.
  auto s = query_status_s1(port.value(), Clock::now() + t.status);
  if (!s) {
    log_failure(s.error());
    return status_failure_json(s.error().operator_text);
  }
  return status_json(s.value());
}

nlohmann::json read_fiscal_report(const std::string& port_name, const std::optional<std::string>& kind,
                                  const ReadingTimings& t) {
  const bool z = is_z_report(kind);
  auto port = FiscalPort::open(port_name, Clock::now() + t.turn);
  if (!port) {
    log_failure(port.error());
    return report_failure_json(kind, port.error().operator_text);
  }
  auto status = query_status_s1(port.value(), Clock::now() + t.status);
  if (!status) {
    log_failure(status.error());
    return report_failure_json(kind, status.error().operator_text);
  }

  // One fixed deadline covers the request and all the bytes of the report; a byte that arrives
  // does not extend it.
  const Deadline deadline = Clock::now() + t.report;
  // A failed request is not final: the printer may have taken it; read all the same.
  if (auto w = port->write_frame(z ? "U0Z" : "U0X"); !w) log_failure(w.error());
  ReportStream stream;
  for (;;) {
    auto b = port->read_byte_until(deadline);
    if (!b) {
      log_failure(b.error());
      break;
    }
    // No byte before the deadline ends the loop without an error; what was collected so far is
    // judged below.
    if (!b.value()) break;
    const auto step = stream.feed(*b.value());
    if (step == ReportStream::Step::ack) (void)port->write_byte(kAck);  // failures ignored
    if (step == ReportStream::Step::end) break;
  }

  // The stream decides, not the way the loop ended: a report already whole when a read failed is
  // still accepted. Completeness is tested first, so a cut report with a bad block gets the
  // incomplete message.
  if (!stream.complete() || !stream.blocks_valid()) {
    const std::string message = !stream.complete()
                                    ? "La impresora no envió el reporte completo. Intente leerlo de nuevo."
                                    : "El reporte de la impresora llegó con errores de verificación. Intente "
                                      "leerlo de nuevo.";
    log_warn("hka", port_name + " report " + (z ? "Z" : "X") + " refused (" +
              (stream.complete() ? "bad LRC" : "incomplete") + "): " + hex_join(stream.raw()));
    return report_failure_json(kind, message);
  }
  return report_to_json(z, status.value(), parse_report_fields(stream.text()), stream.raw());
}

}  // namespace velto::hka
