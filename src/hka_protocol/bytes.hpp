// src/hka_protocol/bytes.hpp: the control bytes of the fiscal printer's serial
// link and the byte buffer every function of this folder works on.
#pragma once

#include <cstdint>
#include <vector>

namespace velto::hka {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kStx = 0x02;  // starts a frame, both directions
inline constexpr std::uint8_t kEtx = 0x03;  // ends a frame; its value is folded into every LRC
inline constexpr std::uint8_t kEot = 0x04;  // printer: nothing (more) to send
inline constexpr std::uint8_t kEnq = 0x05;  // host: probe; printer: asks for an ACK during a report
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kEtb = 0x17;  // ends one block of a multi-block answer

}  // namespace velto::hka
