// src/context/asset_phf.hpp: the one key hash and slot formula of the packed page
// table (displacement pairs, CHD style) and the table type the generated source
// instantiates. Building the layout lives in tools/phf.hpp, at build time only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "context/asset_table.hpp"

namespace velto {

// Three independent 32-bit values from one seeded 64-bit hash of the key:
// `g` picks the bucket, `f1` and `f2` place the key given its bucket's pair.
struct AssetKeyHash {
  std::uint32_t g, f1, f2;
};

struct AssetDisplacement {
  std::uint32_t d0, d1;
};

namespace phf_detail {
inline constexpr std::uint64_t kMulA = 0x9E3779B97F4A7C15ull;
inline constexpr std::uint64_t kMulB = 0xC2B2AE3D27D4EB4Full;

constexpr std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

constexpr std::uint64_t fmix64(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

// Little-endian whatever the machine, so a table generated on one host looks
// up the same on another.
constexpr std::uint64_t load_le(std::string_view s, std::size_t at, std::size_t count) {
  std::uint64_t w = 0;
  for (std::size_t k = 0; k < count; ++k)
    w |= std::uint64_t(static_cast<unsigned char>(s[at + k])) << (8 * k);
  return w;
}

constexpr std::uint64_t absorb(std::uint64_t h, std::uint64_t w) {
  return rotl(h ^ (w * kMulB), 31) * kMulA;
}
}  // namespace phf_detail

constexpr AssetKeyHash asset_key_hash(std::string_view key, std::uint64_t seed) {
  using namespace phf_detail;
  // The length goes in first, so "a" and "a\0" (same zero-padded tail) differ.
  std::uint64_t h = seed ^ (std::uint64_t(key.size()) * kMulA);
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) h = absorb(h, load_le(key, i, 8));
  if (i < key.size()) h = absorb(h, load_le(key, i, key.size() - i));
  const std::uint64_t a = fmix64(h);
  const std::uint64_t b = fmix64(h ^ kMulB);
  return {std::uint32_t(a >> 32), std::uint32_t(a), std::uint32_t(b)};
}

// Slot of a key in a table of `n` entries (n < 2^32). Wrapping 32-bit
// arithmetic on purpose: a 32-bit division is the costliest step of a lookup,
// and the build-time search solves for exactly this formula.
constexpr std::size_t asset_slot(const AssetKeyHash& h, const AssetDisplacement& d, std::size_t n) {
  return std::uint32_t(h.f1 * d.d0 + h.f2 + d.d1) % std::uint32_t(n);
}

// g scaled into [0, buckets): a multiply instead of a second division.
constexpr std::size_t asset_bucket(const AssetKeyHash& h, std::size_t buckets) {
  return std::size_t((std::uint64_t(h.g) * std::uint32_t(buckets)) >> 32);
}

// Entries are stored in slot order: lookup is one hash, one pair, one key compare.
class PhfAssetTable final : public AssetTable {
 public:
  constexpr PhfAssetTable(std::uint64_t seed, std::span<const AssetDisplacement> displacements,
                          std::span<const AssetEntry> entries)
      : seed_(seed), displacements_(displacements), entries_(entries) {}

  const AssetEntry* find(std::string_view key) const override {
    if (entries_.empty() || displacements_.empty()) return nullptr;
    const AssetKeyHash h = asset_key_hash(key, seed_);
    const AssetEntry& e =
        entries_[asset_slot(h, displacements_[asset_bucket(h, displacements_.size())], entries_.size())];
    return e.key == key ? &e : nullptr;
  }
  std::size_t size() const override { return entries_.size(); }
  const AssetEntry& at(std::size_t i) const override { return entries_[i]; }

 private:
  std::uint64_t seed_;
  std::span<const AssetDisplacement> displacements_;
  std::span<const AssetEntry> entries_;
};

}  // namespace velto
