// src/printing/spooler.hpp: print queues behind one seam. CUPS in
// spooler_cups.cpp; the Windows spooler slots in beside it (open = OpenPrinterW,
// start = StartDocPrinterW + StartPagePrinter, write = WritePrinter, finish =
// EndPagePrinter + EndDocPrinter, close = ClosePrinter). Blocking: call from a
// worker, not the event loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "runtime/result.hpp"

namespace velto::printing {

// The spooler's error record. Its debug form reaches the operator inside
// "Error al imprimir en '{name}': {record}"; on this seam the message names
// the step that failed.
struct PrintersError {
  std::string message;
  std::string failure = "JobFailure";
};
// PrintersError { message: "…", failure: JobFailure, backtrace: <disabled> }
std::string debug_form(const PrintersError& e);

// One open printer. Closed by its destructor, also after a failed step (a
// job started and not finished is abandoned there).
class PrinterSession {
 public:
  virtual ~PrinterSession() = default;
  // One RAW job titled `title`.
  virtual std::optional<PrintersError> start_document(const std::string& title) = 0;
  virtual std::optional<PrintersError> write(std::span<const std::uint8_t> bytes) = 0;
  virtual std::optional<PrintersError> finish_document() = 0;
};

class Spooler {
 public:
  virtual ~Spooler() = default;
  // The queues' names in the spooler's order; empty when the listing fails.
  virtual std::vector<std::string> printer_names() = 0;
  virtual std::variant<std::unique_ptr<PrinterSession>, PrintersError> open_printer(const std::string& name) = 0;
};

// One per platform file; a fresh one per call (nothing is kept between calls).
std::unique_ptr<Spooler> make_system_spooler();

// The job's title: whole milliseconds since 1970-01-01 UTC in decimal; "0"
// for a clock before 1970.
std::string document_name(std::chrono::system_clock::time_point now);

// The first queue named exactly `name` (case-sensitive, no trimming): one RAW
// job of `bytes`, every step checked.
// Failures: "No se encontró la impresora '{name}'",
//           "Error al imprimir en '{name}': {debug form}".
Result<void> print_to_queue(Spooler& spooler, const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace velto::printing
