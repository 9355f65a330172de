// src/hka_protocol/report.hpp: an X or Z report as the printer sends it (blocks
// ended by ETB, the last by ETX, ENQs asking for ACKs), its fields, and the JSON
// that `hka_report` answers.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hka_protocol/bytes.hpp"
#include "hka_protocol/status.hpp"

namespace velto::hka {

// The request for a kind as the page sends it: Z only for exactly "Z" or "z".
bool is_z_report(const std::optional<std::string>& kind);

// Follows the bytes of a report after its request. `feed` tells the caller what
// to do next; the caller owns the port and the deadline.
class ReportStream {
 public:
  enum class Step { more, ack, end };
  Step feed(std::uint8_t b);

  // The last block (ETX) and its LRC arrived.
  bool complete() const { return complete_; }
  // Every block's LRC matched and no terminator came outside a block.
  bool blocks_valid() const { return blocks_valid_; }
  std::size_t blocks() const { return blocks_; }
  const Bytes& raw() const { return raw_; }
  // The bodies of all blocks, concatenated: a line may run across two blocks.
  const Bytes& text() const { return text_; }

 private:
  enum class State { outside, in_block, block_lrc, final_lrc, done };
  State state_ = State::outside;
  bool in_block_ = false;
  std::uint8_t block_xor_ = 0;
  std::uint8_t expected_lrc_ = 0;
  bool complete_ = false;
  bool blocks_valid_ = true;
  std::size_t blocks_ = 0;
  Bytes raw_;
  Bytes text_;
};

inline constexpr std::size_t kReportAmountCount = 27;

struct ReportFields {
  std::uint64_t z_number = 0;             // line 0
  std::string z_report_date;              // line 1, as received
  std::uint64_t last_invoice = 0;         // line 3
  std::uint64_t last_debit_note = 0;      // line 6
  std::uint64_t last_credit_note = 0;     // line 7
  std::uint64_t last_non_fiscal = 0;      // line 8
  std::array<std::string, kReportAmountCount> amounts;  // in the order of report_amount_keys()
};

// The 27 amount keys with their report lines.
struct AmountKey {
  std::size_t line;
  std::string_view key;
};
std::span<const AmountKey> report_amount_keys();

// Never fails: missing lines give 0, "0.00" or "".
ReportFields parse_report_fields(std::span<const std::uint8_t> text);

nlohmann::json report_to_json(bool z, const S1Status& status, const ReportFields& fields,
                              std::span<const std::uint8_t> raw);

// The four-key failure answer; `report` repeats the page's kind ("X" when none).
nlohmann::json report_failure_json(const std::optional<std::string>& kind, const std::string& message);

}  // namespace velto::hka
