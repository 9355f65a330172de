// src/hka_protocol/frame.hpp: the frame of the fiscal printer's link: building a
// command frame and checking an answer frame. Pure functions over bytes; the
// port itself lives in src/hka_native.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "hka_protocol/bytes.hpp"
#include "runtime/result.hpp"

namespace velto::hka {

// XOR of `body` and of ETX (0x03). ETX's value is used even for a block ended by
// ETB: the printer computes it that way.
std::uint8_t frame_lrc(std::span<const std::uint8_t> body);

// STX, the ASCII command, ETX, LRC ("S1" -> 02 53 31 03 61).
Bytes encode_frame(std::string_view command);

// The body of a frame from STX up to its LRC, or one of the check's texts:
// "trama demasiado corta", "falta STX", "falta ETX/ETB", "falta LRC",
// "LRC inválido: calculado 0x.., recibido 0x..". The diagnostic holds the bytes.
Result<Bytes> parse_frame(std::span<const std::uint8_t> frame);

}  // namespace velto::hka
