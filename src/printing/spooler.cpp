// src/printing/spooler.cpp: what every spooler shares: the exact-name lookup,
// the job's steps in order and the error texts. The platform calls live in
// spooler_cups.cpp (and its Windows sibling).
#include "printing/spooler.hpp"

#include <algorithm>

namespace velto::printing {

// Prints to a queue in two stages: the name must first appear in the spooler's listing, then a
// session is opened and taken through start, write and finish, stopping at the first step that
// returns an error. That error travels up as a record, and is turned into the operator's text and
// the log's diagnostic only at the top.
std::string debug_form(const PrintersError& e) {
  return "PrintersError { message: \"" + e.message + "\", failure: " + e.failure + ", backtrace: <disabled> }";
}

std::string document_name(std::chrono::system_clock::time_point now) {
  // The cast drops the fraction: 1.9999 s after the epoch gives "1999".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return std::to_string(ms < 0 ? 0 : ms);
}

namespace {

std::optional<PrintersError> print_raw_document(Spooler& spooler, const std::string& name,
                                                std::span<const std::uint8_t> bytes) {
  auto opened = spooler.open_printer(name);
  if (auto* e = std::get_if<PrintersError>(&opened)) return *e;
  // The session stays owned by `opened`, so each return below destroys it and thereby closes the
  // printer.
  auto& printer = *std::get<std::unique_ptr<PrinterSession>>(opened);
  if (auto e = printer.start_document(document_name(std::chrono::system_clock::now()))) return e;
  // Empty input skips only the write; the job is still started and finished.
  if (!bytes.empty())
    if (auto e = printer.write(bytes)) return e;
  return printer.finish_document();
}

}  // namespace

Result<void> print_to_queue(Spooler& spooler, const std::string& name, std::span<const std::uint8_t> bytes) {
  const auto names = spooler.printer_names();
  if (std::find(names.begin(), names.end(), name) == names.end())
    return fail("No se encontró la impresora '" + name + "'", "print queue '" + name + "' not listed");
  if (auto e = print_raw_document(spooler, name, bytes))
    return fail("Error al imprimir en '" + name + "': " + debug_form(*e), "print queue '" + name + "': " + e->message);
  return {};
}

}  // namespace velto::printing
