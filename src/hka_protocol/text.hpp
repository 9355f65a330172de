// src/hka_protocol/text.hpp: the printer's line-separated answers turned into
// lines, numbers, amounts and a date, and bytes into a hexadecimal dump.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velto::hka {

// UTF-8 with every invalid sequence replaced by U+FFFD (the result is always valid UTF-8).
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);

// The decoded body split at every line feed; a trailing line feed leaves an empty
// last line; carriage returns stay in their line.
std::vector<std::string> body_lines(std::span<const std::uint8_t> body);

// ASCII digits 0-9 of `text`, in order; everything else (other scripts' digits too) dropped.
std::string digits_only(std::string_view text);

// Decimal value of the digits of line `index`; 0 when missing, digit-less or above 2^64-1.
std::uint64_t line_number(const std::vector<std::string>& lines, std::size_t index);

// Line `index` read as hundredths: "0000012345" -> "123.45", "7" -> "0.07", missing -> "0.00".
std::string format_amount_field(const std::vector<std::string>& lines, std::size_t index);

// Date digits ddmmyy and time digits hhmmss -> "dd/mm/20yy hh:mm:ss"; the time is
// left out with fewer than 6 digits; fewer than 6 date digits give "".
std::string format_printer_datetime(std::string_view date, std::string_view time);

// Each byte as two upper-case hex digits: 02 1F FF.
std::vector<std::string> hex_dump_bytes(std::span<const std::uint8_t> bytes);
// The dump joined by single blanks ("" when there are no bytes).
std::string hex_join(std::span<const std::uint8_t> bytes);

}  // namespace velto::hka
