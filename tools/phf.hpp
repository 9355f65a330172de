// tools/phf.hpp: build-time search for the packed table's perfect hash (seed and
// one displacement pair per bucket of about five keys). The hash and the slot
// formula it solves for are those of src/context/asset_phf.hpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_phf.hpp"

namespace velto::phf {

inline constexpr std::size_t kKeysPerBucket = 5;

struct Layout {
  std::uint64_t seed = 0;
  std::vector<AssetDisplacement> displacements;  // one per bucket
  std::vector<std::size_t> slot_of_key;          // keys[i] lives at slot_of_key[i]
};

inline std::size_t bucket_count(std::size_t keys) {
  return (keys + kKeysPerBucket - 1) / kKeysPerBucket;
}

namespace detail {

// Seeds come from a fixed sequence, so the same keys give the same table on
// every build (the generated source is then byte-identical).
inline std::uint64_t next_seed(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  return phf_detail::fmix64(state);
}

inline std::optional<Layout> try_seed(const std::vector<std::string_view>& keys, std::uint64_t seed) {
  const std::size_t n = keys.size();
  const std::size_t nb = bucket_count(n);
  std::vector<AssetKeyHash> hashes(n);
  std::vector<std::vector<std::size_t>> buckets(nb);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = asset_key_hash(keys[i], seed);
    buckets[asset_bucket(hashes[i], nb)].push_back(i);
  }
  // Largest buckets first, while the table is still empty enough to place them.
  std::vector<std::size_t> order(nb);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  Layout layout{seed, std::vector<AssetDisplacement>(nb, AssetDisplacement{0, 0}), std::vector<std::size_t>(n)};
  std::vector<bool> taken(n, false);
  // try_mark[slot] == generation marks a slot claimed by the pair being tried,
  // which also catches two keys of one bucket landing on the same slot.
  std::vector<std::uint64_t> try_mark(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::size_t> slots;
  for (const std::size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) continue;
    bool placed = false;
    for (std::uint32_t d0 = 0; d0 < n && !placed; ++d0) {
      for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
        ++generation;
        slots.clear();
        const AssetDisplacement d{d0, d1};
        bool fits = true;
        for (const std::size_t k : members) {
          const std::size_t s = asset_slot(hashes[k], d, n);
          if (taken[s] || try_mark[s] == generation) { fits = false; break; }
          try_mark[s] = generation;
          slots.push_back(s);
        }
        if (!fits) continue;
        layout.displacements[b] = d;
        for (std::size_t j = 0; j < members.size(); ++j) {
          taken[slots[j]] = true;
          layout.slot_of_key[members[j]] = slots[j];
        }
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace detail

// Keys must be distinct (nullopt otherwise, as for a search that gives up).
// An empty key set gives an empty layout.
inline std::optional<Layout> build_layout(const std::vector<std::string_view>& keys,
                                          int max_seeds = 1000) {
  if (keys.empty()) return Layout{};
  std::vector<std::string_view> sorted(keys);
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
  std::uint64_t state = 0x56454C544F504846ull;
  for (int attempt = 0; attempt < max_seeds; ++attempt)
    if (auto layout = detail::try_seed(keys, detail::next_seed(state))) return layout;
  return std::nullopt;
}

}  // namespace velto::phf
