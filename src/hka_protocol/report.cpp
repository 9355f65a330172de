// src/hka_protocol/report.cpp
#include "hka_protocol/report.hpp"

#include "hka_protocol/frame.hpp"
#include "hka_protocol/text.hpp"

namespace velto::hka {

// Turns a report that arrives byte by byte into one JSON answer. The stream part strips the
// framing, checks each block's LRC and gathers the block bodies; the parser then reads that kind
// of text by fixed line position, and the JSON builder merges the fields with the printer's S1
// status. A bad LRC doesn't stop the stream, so a finished stream proves nothing by itself:
// completeness and block validity are separate flags, and both have to be read. The amount table
// ties the parser and the builder together by index.
bool is_z_report(const std::optional<std::string>& kind) {
  return kind && kind->size() == 1 && ((*kind)[0] == 'Z' || (*kind)[0] == 'z');
}

ReportStream::Step ReportStream::feed(std::uint8_t b) {
  if (state_ == State::done) return Step::end;
  raw_.push_back(b);
  // LRC states come before the control-byte switch because an LRC can hold any value, including
  // that of ENQ, STX or EOT. Taken as a control byte, it would derail the stream.
  switch (state_) {
    case State::block_lrc:
      // A mismatch is only remembered: the block is still acknowledged and its text stays in
      // text_. The flag is never set back to true.
      if (b != expected_lrc_) blocks_valid_ = false;
      state_ = State::outside;
      return Step::ack;
    case State::final_lrc:
      if (b != expected_lrc_) blocks_valid_ = false;
      complete_ = true;
      state_ = State::done;
      return Step::end;
    default:
      break;
  }
  switch (b) {
    case kEnq:
      return Step::ack;
    case kStx:
      in_block_ = true;
      block_xor_ = 0;
      state_ = State::in_block;
      return Step::more;
    case kEtb:
    case kEtx: {
      // A terminator with no block open cannot be checked: the report is not trusted.
      if (!in_block_) blocks_valid_ = false;
      // The XOR covers the body alone, and ETX is folded in here for both terminators. A body of
      // the single byte 0x41 expects 0x41 ^ 0x03 = 0x42.
      expected_lrc_ = static_cast<std::uint8_t>(block_xor_ ^ kEtx);
      in_block_ = false;
      ++blocks_;
      state_ = b == kEtb ? State::block_lrc : State::final_lrc;
      return Step::more;
    }
    case kEot:
      // Ending on EOT leaves complete_ false, which tells this end apart from one that came
      // through the final LRC.
      state_ = State::done;
      return Step::end;
    default:
      if (in_block_) {
        text_.push_back(b);
        block_xor_ ^= b;
      }
      return Step::more;
  }
}

namespace {

// The position in this table is also the position in ReportFields::amounts, so reordering affects
// both parsing and output. Line numbers are zero-based and skip from 29 to 33.
constexpr AmountKey kAmounts[kReportAmountCount] = {
    {9, "free_sales"},
    {10, "general_rate1_sale"},
    {11, "general_rate1_tax"},
    {12, "reduced_rate2_sale"},
    {13, "reduced_rate2_tax"},
    {14, "additional_rate3_sale"},
    {15, "additional_rate3_tax"},
    {16, "free_debit"},
    {17, "general_rate1_debit"},
    {18, "general_rate1_tax_debit"},
    {19, "reduced_rate2_debit"},
    {20, "reduced_rate2_tax_debit"},
    {21, "additional_rate3_debit"},
    {22, "additional_rate3_tax_debit"},
    {23, "free_devolution"},
    {24, "general_rate_devolution"},
    {25, "general_rate_tax_devolution"},
    {26, "reduced_rate_devolution"},
    {27, "reduced_rate_tax_devolution"},
    {28, "additional_rate_devolution"},
    {29, "additional_rate_tax_devolution"},
    {33, "igtf_base"},
    {34, "igtf_value"},
    {35, "igtf_base_debit"},
    {36, "igtf_value_debit"},
    {37, "igtf_base_devolution"},
    {38, "igtf_value_devolution"},
};

}  // namespace

std::span<const AmountKey> report_amount_keys() { return kAmounts; }

ReportFields parse_report_fields(std::span<const std::uint8_t> text) {
  const auto lines = body_lines(text);
  ReportFields f;
  f.z_number = line_number(lines, 0);
  f.z_report_date = lines.size() > 1 ? lines[1] : std::string();
  f.last_invoice = line_number(lines, 3);
  f.last_debit_note = line_number(lines, 6);
  f.last_credit_note = line_number(lines, 7);
  f.last_non_fiscal = line_number(lines, 8);
  for (std::size_t i = 0; i < kReportAmountCount; ++i) f.amounts[i] = format_amount_field(lines, kAmounts[i].line);
  return f;
}

// For an X report the Z number is lowered by one, so 12 gives "11"; 0 stays 0 because the unsigned
// subtraction would wrap. Counters go out as strings, while `error` is a number. A last invoice of
// 0 means the line was missing or unreadable, and the status value takes its place.
nlohmann::json report_to_json(bool z, const S1Status& status, const ReportFields& fields,
                              std::span<const std::uint8_t> raw) {
  // An X report's line 0 is the Z that the next close will print.
  const std::uint64_t last_z = z ? fields.z_number : (fields.z_number == 0 ? 0 : fields.z_number - 1);
  nlohmann::json j = {
      {"ok", true},
      {"report", z ? "Z" : "X"},
      {"machine_serial", status.serial},
      {"rif", status.rif},
      {"printer_datetime", format_printer_datetime(status.printer_date, status.printer_time)},
      {"last_z_number", std::to_string(last_z)},
      {"z_report_date", fields.z_report_date},
      {"daily_closure_counter", std::to_string(status.z_counter)},
      {"last_invoice_number",
       std::to_string(fields.last_invoice != 0 ? fields.last_invoice : status.last_invoice)},
      {"last_debit_note_number", std::to_string(fields.last_debit_note)},
      {"last_credit_note_number", std::to_string(fields.last_credit_note)},
      {"last_non_fiscal_number", std::to_string(fields.last_non_fiscal)},
      {"error", 0},
      {"message", "Reporte leído de la impresora fiscal."},
      {"raw_frame", hex_join(raw)},
  };
  for (std::size_t i = 0; i < kReportAmountCount; ++i) j[std::string(kAmounts[i].key)] = fields.amounts[i];
  return j;
}

nlohmann::json report_failure_json(const std::optional<std::string>& kind, const std::string& message) {
  return {{"ok", false}, {"report", kind.value_or("X")}, {"error", 0}, {"message", message}};
}

}  // namespace velto::hka
