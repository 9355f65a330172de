// src/runtime/services/update_signature.hpp: the small two-line key and signature
// files of update packages, and the Ed25519 check (libsodium). Pure functions:
// no network, no files; the updater service decides what a failure means.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

// Both files: line 1 an untrusted comment ("untrusted comment: ..."), line 2
// Base64 of a 2-byte algorithm tag ("Ed": Ed25519 over the package's bytes), the
// signer's 8-byte key id, then the 32-byte public key or the 64-byte signature.
// Only the bytes of line 2 are trusted; the comment is never read for meaning.
struct UpdateKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct UpdateSignature {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
};

// `encoded` is the Base64 of the whole two-line file (the build setting, and the
// manifest's "signature" field).
Result<UpdateKey> parse_update_key(std::string_view encoded);
Result<UpdateSignature> parse_update_signature(std::string_view encoded);

// True only when the key ids match and the signature verifies over `package`.
Result<void> verify_update_signature(const UpdateKey& key, const UpdateSignature& sig,
                                     std::span<const std::uint8_t> package);

// "A1B2..." (16 hex digits, as the key's comment line names it) for logs.
std::string key_id_hex(const std::array<std::uint8_t, 8>& id);

}  // namespace velto
