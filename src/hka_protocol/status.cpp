// src/hka_protocol/status.cpp
#include "hka_protocol/status.hpp"

#include "hka_protocol/text.hpp"

namespace velto::hka {

// Picks the counters and identity texts out of an S1 answer by fixed line position, and builds the
// JSON for success or failure. Line positions are zero-based, and the unread ones in between still
// count, so dropping an empty line would shift all later fields.
S1Status parse_status_s1(std::span<const std::uint8_t> body) {
  const auto lines = body_lines(body);
  // Bounds check for the text fields; line_number does the same for the counters, so a short
  // answer is read without indexing past the end.
  const auto text = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  S1Status s;
  s.last_invoice = line_number(lines, 2);
  s.invoices_today = line_number(lines, 3);
  s.last_debit_note = line_number(lines, 4);
  s.last_credit_note = line_number(lines, 6);
  s.last_non_fiscal = line_number(lines, 8);
  s.z_counter = line_number(lines, 10);
  s.rif = text(12);
  s.serial = text(13);
  s.printer_time = text(14);
  s.printer_date = text(15);
  return s;
}

// The printer's date and time are parsed but left out here; report_to_json is what uses them.
nlohmann::json status_json(const S1Status& s) {
  return {{"ok", true},
          {"last_invoice", s.last_invoice},
          {"invoices_today", s.invoices_today},
          {"last_debit_note", s.last_debit_note},
          {"last_credit_note", s.last_credit_note},
          {"last_non_fiscal", s.last_non_fiscal},
          {"z_counter", s.z_counter},
          {"rif", s.rif},
          {"serial", s.serial},
          {"message", ""}};
}

nlohmann::json status_failure_json(const std::string& message) {
  return {{"ok", false}, {"message", message}};
}

}  // namespace velto::hka
