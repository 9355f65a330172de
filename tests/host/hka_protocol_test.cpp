// The fiscal printer's wire bytes as pure functions: frames, the frame check,
// the S1 and report layouts, the text helpers and the answers' JSON text.
#include <gtest/gtest.h>

#include <string>

#include "hka_protocol/frame.hpp"
#include "hka_protocol/report.hpp"
#include "hka_protocol/status.hpp"
#include "hka_protocol/text.hpp"

namespace velto::hka {
namespace {

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string join_lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  bool first = true;
  for (auto l : lines) {
    if (!first) out += '\n';
    out += l;
    first = false;
  }
  return out;
}

TEST(HkaFrame, EncodesCommands) {
  struct Case { std::string_view cmd; Bytes wire; };
  const Case cases[] = {
      {"S1", {0x02, 0x53, 0x31, 0x03, 0x61}},
      {"U0X", {0x02, 0x55, 0x30, 0x58, 0x03, 0x3E}},
      {"U0Z", {0x02, 0x55, 0x30, 0x5A, 0x03, 0x3C}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(encode_frame(c.cmd), c.wire);
  }
}

TEST(HkaFrame, ChecksAnswerFrames) {
  struct Case { const char* name; Bytes frame; std::string error; Bytes body; };
  const Case cases[] = {
      {"empty body", {0x02, 0x03, 0x03}, "", {}},
      {"ETB folds ETX's value", {0x02, 0x41, 0x17, 0x42}, "", {0x41}},
      {"bad check byte", {0x02, 0x41, 0x17, 0x56}, "LRC inválido: calculado 0x42, recibido 0x56", {}},
      {"spec sample text", {0x02, 0x3C, 0x03, 0x41}, "LRC inválido: calculado 0x3f, recibido 0x41", {}},
      {"too short", {0x02, 0x03}, "trama demasiado corta", {}},
      {"no STX", {0x41, 0x03, 0x42}, "falta STX", {}},
      {"no ETX/ETB", {0x02, 0x41, 0x42, 0x43}, "falta ETX/ETB", {}},
      {"no check byte", {0x02, 0x41, 0x03}, "falta LRC", {}},
      {"body of several bytes", {0x02, 0x53, 0x31, 0x03, 0x61}, "", {0x53, 0x31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parse_frame(c.frame);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().operator_text;
      EXPECT_EQ(r.value(), c.body);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().operator_text, c.error);
    }
  }
}

TEST(HkaText, NumbersOfLines) {
  const std::vector<std::string> lines = {"12a34", std::string(25, '9'), std::string(20, '0') + "12345", "", "-150",
                                          "\xD9\xA3" "7"};
  EXPECT_EQ(line_number(lines, 0), 1234u);
  EXPECT_EQ(line_number(lines, 1), 0u);  // beyond 2^64-1
  EXPECT_EQ(line_number(lines, 2), 12345u);
  EXPECT_EQ(line_number(lines, 3), 0u);
  EXPECT_EQ(line_number(lines, 5), 7u);  // an Arabic-Indic digit is not a digit here
  EXPECT_EQ(line_number(lines, 99), 0u);
  EXPECT_EQ(line_number({"18446744073709551615"}, 0), UINT64_MAX);
  EXPECT_EQ(line_number({"18446744073709551616"}, 0), 0u);

  const std::vector<std::string> amounts = {"0000012345", "7", "", "-150"};
  EXPECT_EQ(format_amount_field(amounts, 0), "123.45");
  EXPECT_EQ(format_amount_field(amounts, 1), "0.07");
  EXPECT_EQ(format_amount_field(amounts, 2), "0.00");
  EXPECT_EQ(format_amount_field(amounts, 3), "1.50");
  EXPECT_EQ(format_amount_field(amounts, 9), "0.00");
}

TEST(HkaText, DateTimeAndHex) {
  EXPECT_EQ(format_printer_datetime("150124", "093005"), "15/01/2024 09:30:05");
  EXPECT_EQ(format_printer_datetime("150124", "0930"), "15/01/2024");
  EXPECT_EQ(format_printer_datetime("15-01-2", "093005"), "");
  EXPECT_EQ(hex_dump_bytes(Bytes{0x02, 0x1F, 0xFF}), (std::vector<std::string>{"02", "1F", "FF"}));
  EXPECT_EQ(hex_join(Bytes{0x05, 0x02, 0x41}), "05 02 41");
  EXPECT_EQ(hex_join(Bytes{}), "");
}

TEST(HkaText, LinesDecodeLossilyAndKeepCarriageReturns) {
  const auto lines = body_lines(bytes_of("a\r\n\xFF" "b\n"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a\r");
  EXPECT_EQ(lines[1], "\xEF\xBF\xBD" "b");
  EXPECT_EQ(lines[2], "");
  // A truncated 3-byte sequence is one replacement, then the next byte stands.
  EXPECT_EQ(decode_utf8_lossy(bytes_of("\xE2\x82" "A")), "\xEF\xBF\xBD" "A");
  EXPECT_EQ(decode_utf8_lossy(bytes_of("\xC3\xB1")), "\xC3\xB1");
}

TEST(HkaStatus, ParsesS1AndAnswersSortedCompactJson) {
  const std::string body = join_lines({"x", "x", "00000123", "0004", "00000009", "x", "00000011", "x", "00000044",
                                       "x", "0007", "x", "J-12345678-9", "ZPA1234567\r", "093005", "150124"});
  const auto s = parse_status_s1(bytes_of(body));
  EXPECT_EQ(status_json(s).dump(),
            R"({"invoices_today":4,"last_credit_note":11,"last_debit_note":9,"last_invoice":123,)"
            R"("last_non_fiscal":44,"message":"","ok":true,"rif":"J-12345678-9","serial":"ZPA1234567\r",)"
            R"("z_counter":7})");
  EXPECT_EQ(status_failure_json("La impresora no respondió al status S1.").dump(),
            R"({"message":"La impresora no respondió al status S1.","ok":false})");

  // Thirteen lines: the RIF is there, the rest is empty.
  const auto short_s = parse_status_s1(bytes_of(join_lines({"", "", "5", "", "", "", "", "", "", "", "", "", "RIF"})));
  EXPECT_EQ(short_s.last_invoice, 5u);
  EXPECT_EQ(short_s.rif, "RIF");
  EXPECT_EQ(short_s.serial, "");
  EXPECT_EQ(short_s.printer_time, "");
  EXPECT_EQ(short_s.printer_date, "");
}

TEST(HkaReport, KindChoosesZOnlyForOneLetter) {
  EXPECT_TRUE(is_z_report(std::string("Z")));
  EXPECT_TRUE(is_z_report(std::string("z")));
  for (const char* k : {"ZZ", "x", "X", "", " Z"}) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(is_z_report(std::string(k)));
  }
  EXPECT_FALSE(is_z_report(std::nullopt));
  EXPECT_EQ(report_failure_json(std::nullopt, "m").dump(), R"({"error":0,"message":"m","ok":false,"report":"X"})");
  EXPECT_EQ(report_failure_json(std::string("z"), "m").dump(), R"({"error":0,"message":"m","ok":false,"report":"z"})");
}

// A report body of 39 lines where line n holds `n` unless overridden.
std::string report_body(std::uint64_t z, std::string_view line3) {
  std::vector<std::string> lines;
  for (int i = 0; i < 39; ++i) lines.push_back(std::to_string(1000 + i));
  lines[0] = std::to_string(z);
  lines[1] = "150124";
  lines[3] = std::string(line3);
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(HkaReport, BuildsJsonFromStatusAndFields) {
  S1Status st;
  st.serial = "ZPA1";
  st.rif = "J-1";
  st.z_counter = 124;
  st.last_invoice = 88;
  st.printer_date = "150124";
  st.printer_time = "093005";

  struct Case { bool z; std::uint64_t line0; const char* line3; const char* last_z; const char* last_invoice; };
  const Case cases[] = {
      {true, 125, "00000090", "125", "90"},
      {false, 125, "00000090", "124", "90"},
      {false, 0, "", "0", "88"},
      {true, 0, "0", "0", "88"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.line0) + (c.z ? " Z" : " X"));
    const std::string body = report_body(c.line0, c.line3);
    const auto j = report_to_json(c.z, st, parse_report_fields(bytes_of(body)), Bytes{0x05});
    EXPECT_EQ(j["report"], c.z ? "Z" : "X");
    EXPECT_EQ(j["last_z_number"], c.last_z);
    EXPECT_EQ(j["last_invoice_number"], c.last_invoice);
    EXPECT_EQ(j["printer_datetime"], "15/01/2024 09:30:05");
    EXPECT_EQ(j["daily_closure_counter"], "124");
    EXPECT_EQ(j["free_sales"], "10.09");             // line 9
    EXPECT_EQ(j["additional_rate_tax_devolution"], "10.29");  // line 29
    EXPECT_EQ(j["igtf_base"], "10.33");
    EXPECT_EQ(j["igtf_value_devolution"], "10.38");
    EXPECT_EQ(j["raw_frame"], "05");
    EXPECT_EQ(j.size(), 15u + 27u);
  }
}

Bytes block(std::string_view body, std::uint8_t end) {
  Bytes b{kStx};
  b.insert(b.end(), body.begin(), body.end());
  b.push_back(end);
  b.push_back(frame_lrc(bytes_of(body)));
  return b;
}

TEST(HkaReport, StreamAssemblesBlocksSplitMidLine) {
  Bytes wire{kEnq};
  for (auto b : block("125\n1501", kEtb)) wire.push_back(b);
  wire.push_back(kEnq);
  for (auto b : block("24\n0\n77\n", kEtx)) wire.push_back(b);
  ReportStream s;
  int acks = 0;
  ReportStream::Step last = ReportStream::Step::more;
  for (auto b : wire) {
    last = s.feed(b);
    if (last == ReportStream::Step::ack) ++acks;
  }
  EXPECT_EQ(last, ReportStream::Step::end);
  EXPECT_EQ(acks, 3);  // two ENQs and the first block
  EXPECT_TRUE(s.complete());
  EXPECT_TRUE(s.blocks_valid());
  EXPECT_EQ(std::string(s.text().begin(), s.text().end()), "125\n150124\n0\n77\n");
  EXPECT_EQ(s.raw(), wire);
  EXPECT_EQ(parse_report_fields(s.text()).z_report_date, "150124");
}

TEST(HkaReport, StreamRefusesBadCheckBytesAndCutReports) {
  Bytes bad = block("1\n2\n", kEtb);
  bad.back() ^= 0x01;
  for (auto b : block("3\n", kEtx)) bad.push_back(b);
  ReportStream s1;
  for (auto b : bad) s1.feed(b);
  EXPECT_TRUE(s1.complete());
  EXPECT_FALSE(s1.blocks_valid());

  ReportStream s2;
  for (auto b : block("1\n2\n", kEtb)) s2.feed(b);
  EXPECT_FALSE(s2.complete());

  ReportStream s3;
  EXPECT_EQ(s3.feed(kEot), ReportStream::Step::end);
  EXPECT_FALSE(s3.complete());
}

}  // namespace
}  // namespace velto::hka
