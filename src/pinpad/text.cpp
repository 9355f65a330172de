// src/pinpad/text.cpp
#include "pinpad/text.hpp"

#include <array>

#include "hka_protocol/text.hpp"

namespace velto::pinpad {
namespace {

// The UTF-8 forms of the white space outside ASCII.
constexpr std::array<std::string_view, 19> kWideSpaces{
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// The range '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage return.
// Bytes of multi-byte UTF-8 characters fail both tests whether char is signed or not.
bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of the white space that `text` starts (or ends) with; 0 when none.
std::size_t space_length(std::string_view text, bool at_end) {
  if (text.empty()) return 0;
  if (ascii_space(at_end ? text.back() : text.front())) return 1;
  // A match gives the full 2 or 3 bytes of the character, so trimming never leaves half of one
  // behind.
  for (auto s : kWideSpaces)
    if (at_end ? text.ends_with(s) : text.starts_with(s)) return s.size();
  return 0;
}

}  // namespace

// The result is a view into the caller's buffer, not a copy, so it is valid only as long as that
// buffer. Text made up entirely of white space is emptied by the first loop, and the second then
// stops at once.
std::string_view trim_white_space(std::string_view text) {
  while (const auto n = space_length(text, false)) text.remove_prefix(n);
  while (const auto n = space_length(text, true)) text.remove_suffix(n);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Folding keeps the length, so unequal sizes settle the answer before either copy is made.
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

std::string decode_leniently(std::span<const std::uint8_t> bytes) { return hka::decode_utf8_lossy(bytes); }

std::string decode_leniently(std::string_view bytes) {
  return hka::decode_utf8_lossy(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace velto::pinpad
