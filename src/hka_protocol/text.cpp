// src/hka_protocol/text.cpp
#include "hka_protocol/text.hpp"

#include <cstdio>

namespace velto::hka {
namespace {

// Decodes the printer's bytes to valid UTF-8, splits them into lines and reads numbers, amounts
// and dates from those lines. Numbers pass through digits_only first, so padding, signs and
// separators vanish before the value is built: "-12" reads as 12. Bad input yields a neutral
// value, not an error, so a caller can't tell a real 0 from a missing line. The hex helpers work
// on the raw bytes instead.
void append_replacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// Length of the valid sequence at `i`, or 0 with `bad` set to how many bytes form
// the longest valid-looking prefix (each such maximal prefix is one U+FFFD).
std::size_t utf8_sequence(std::span<const std::uint8_t> s, std::size_t i, std::size_t& bad) {
  const std::uint8_t b0 = s[i];
  // At least one byte counts as bad, so the decoding loop moves forward even on a stray byte.
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size()) return 0;
    const std::uint8_t b = s[i + k];
    // Only the second byte has a narrowed range. For E2 82 41, 82 fits and sets `bad` to 2, then
    // 41 fails: the first two bytes become one U+FFFD and 41 is decoded afresh as "A".
    const bool fits = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!fits) return 0;
    bad = k + 1;
  }
  return need;
}

}  // namespace

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 1;
    const std::size_t n = utf8_sequence(bytes, i, bad);
    if (n == 0) {
      append_replacement(out);
      i += bad;
    } else {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
      i += n;
    }
  }
  return out;
}

// Decoding before splitting is harmless to line positions, since a line feed is never swallowed by
// a broken sequence. An empty body gives one empty line, not an empty list.
std::vector<std::string> body_lines(std::span<const std::uint8_t> body) {
  const std::string text = decode_utf8_lossy(body);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::string digits_only(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

std::uint64_t line_number(const std::vector<std::string>& lines, std::size_t index) {
  if (index >= lines.size()) return 0;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = UINT64_MAX;
  for (const char c : digits_only(lines[index])) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, because unsigned overflow would wrap unnoticed. With value
    // 1844674407370955161, a next digit 5 just fits the maximum, while 6 lowers the limit to
    // 1844674407370955160 and the result is 0.
    if (value > (kMax - d) / 10) return 0;  // does not fit in 64 bits
    value = value * 10 + d;
  }
  return value;
}

std::string format_amount_field(const std::vector<std::string>& lines, std::size_t index) {
  const std::uint64_t cents = line_number(lines, index);
  char frac[3];
  // Padding to two digits matters: 1205 hundredths must give "12.05", not "12.5". The remainder is
  // at most 99, so two digits and the terminator fit.
  std::snprintf(frac, sizeof frac, "%02u", static_cast<unsigned>(cents % 100));
  return std::to_string(cents / 100) + "." + frac;
}

std::string format_printer_datetime(std::string_view date, std::string_view time) {
  const std::string d = digits_only(date);
  if (d.size() < 6) return "";
  std::string out = d.substr(0, 2) + "/" + d.substr(2, 2) + "/20" + d.substr(4, 2);
  const std::string t = digits_only(time);
  if (t.size() >= 6) out += " " + t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
  return out;
}

std::vector<std::string> hex_dump_bytes(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> out;
  out.reserve(bytes.size());
  for (const auto b : bytes) {
    char h[3];
    std::snprintf(h, sizeof h, "%02X", b);
    out.emplace_back(h);
  }
  return out;
}

std::string hex_join(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (const auto& h : hex_dump_bytes(bytes)) {
    if (!out.empty()) out.push_back(' ');
    out += h;
  }
  return out;
}

}  // namespace velto::hka
