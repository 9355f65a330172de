// src/hka_protocol/status.hpp: the printer's answer to "S1" (its counters, RIF,
// serial, date and time) and the JSON that `hka_status` answers with it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

namespace velto::hka {

struct S1Status {
  std::uint64_t last_invoice = 0;      // line 2
  std::uint64_t invoices_today = 0;    // line 3
  std::uint64_t last_debit_note = 0;   // line 4
  std::uint64_t last_credit_note = 0;  // line 6
  std::uint64_t last_non_fiscal = 0;   // line 8
  std::uint64_t z_counter = 0;         // line 10
  std::string rif;                     // line 12, as received (not trimmed)
  std::string serial;                  // line 13, as received
  std::string printer_time;            // line 14, hhmmss
  std::string printer_date;            // line 15, ddmmyy
};

// Never fails: a missing line leaves 0 or "".
S1Status parse_status_s1(std::span<const std::uint8_t> body);

// The success answer of `hka_status` (nlohmann's object keeps keys in byte order).
nlohmann::json status_json(const S1Status& s);
// The failure answer: `ok` false and the text.
nlohmann::json status_failure_json(const std::string& message);

}  // namespace velto::hka
