// src/hka_protocol/frame.cpp
#include "hka_protocol/frame.hpp"

#include <cstdio>

#include "hka_protocol/text.hpp"

namespace velto::hka {
namespace {

// Builds the frames sent to the printer and unpacks those received, with the same XOR check for
// both directions. Unpacking returns only the body, once its check byte matches.
std::string hex_byte_lower(std::uint8_t b) {
  char out[5];
  std::snprintf(out, sizeof out, "0x%02x", b);
  return out;
}

}  // namespace

// Starting from ETX folds the terminator in. For "S1": 0x03 ^ 0x53 ^ 0x31 = 0x61, so the whole
// frame is 02 53 31 03 61.
std::uint8_t frame_lrc(std::span<const std::uint8_t> body) {
  std::uint8_t x = kEtx;
  for (const auto b : body) x ^= b;
  return x;
}

Bytes encode_frame(std::string_view command) {
  Bytes out;
  out.reserve(command.size() + 3);
  out.push_back(kStx);
  for (const char c : command) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(kEtx);
  out.push_back(frame_lrc(std::span(out).subspan(1, command.size())));
  return out;
}

Result<Bytes> parse_frame(std::span<const std::uint8_t> frame) {
  const auto diag = [&] { return "trama: " + hex_join(frame); };
  if (frame.size() < 3) return fail("trama demasiado corta", diag());
  if (frame[0] != kStx) return fail("falta STX", diag());
  std::size_t end = 1;
  while (end < frame.size() && frame[end] != kEtx && frame[end] != kEtb) ++end;
  if (end == frame.size()) return fail("falta ETX/ETB", diag());
  // The terminator may be the last byte received, leaving no check byte to read.
  if (end + 1 >= frame.size()) return fail("falta LRC", diag());
  const auto body = frame.subspan(1, end - 1);
  // The sum uses ETX even when the block ended in ETB.
  const std::uint8_t expected = frame_lrc(body);
  const std::uint8_t received = frame[end + 1];
  if (expected != received)
    return fail("LRC inválido: calculado " + hex_byte_lower(expected) + ", recibido " + hex_byte_lower(received),
                diag());
  return Bytes(body.begin(), body.end());
}

}  // namespace velto::hka
