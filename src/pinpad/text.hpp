// src/pinpad/text.hpp: the few text rules the pin-pad functions share: white
// space trimmed as Unicode defines it, ASCII case folding, lenient decoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velto::pinpad {

// `text` (UTF-8) without the Unicode white space (tab, line breaks, blank,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000) at either end.
std::string_view trim_white_space(std::string_view text);

// ASCII letters lower-cased; every other byte kept.
std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decode_leniently(std::span<const std::uint8_t> bytes);
std::string decode_leniently(std::string_view bytes);

}  // namespace velto::pinpad
