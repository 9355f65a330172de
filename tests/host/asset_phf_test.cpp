// The build-time perfect hash: every key at its own slot through the same
// hash and formula the lookup uses; keys not in the set miss.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "../../tools/phf.hpp"

namespace velto {
namespace {

// Lays out generated keys with phf::build_layout, then checks the result both by repeating the
// hash, bucket and slot steps by hand and by searching a PhfAssetTable built from it. Keys come
// from a seeded generator and pass through a set, so they are distinct, sorted and repeatable. A
// layout only gives positions: the tests must put each entry at slot_of_key[i] before the table
// can find it.
std::vector<std::string> random_keys(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> len(1, 48), byte(0, 255);
  std::set<std::string> keys;
  while (keys.size() < count) {
    std::string k = "/";
    for (int i = len(rng); i > 0; --i) k += char(byte(rng));
    keys.insert(std::move(k));
  }
  return {keys.begin(), keys.end()};
}

TEST(AssetPhf, PlacesEveryKeyAtItsOwnSlot) {
  for (const std::size_t n : {1u, 2u, 5u, 6u, 76u, 3000u}) {
    SCOPED_TRACE(n);
    const auto keys = random_keys(n, std::uint32_t(n));
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    const auto layout = phf::build_layout(views);
    ASSERT_TRUE(layout.has_value());
    ASSERT_EQ(layout->displacements.size(), phf::bucket_count(n));
    std::vector<bool> used(n, false);
    for (std::size_t i = 0; i < n; ++i) {
      const auto h = asset_key_hash(keys[i], layout->seed);
      const auto& d = layout->displacements[asset_bucket(h, layout->displacements.size())];
      const std::size_t slot = asset_slot(h, d, n);
      ASSERT_EQ(slot, layout->slot_of_key[i]);
      // n distinct slots for n keys leave no gap, so the entry array needs exactly one place per
      // key.
      ASSERT_FALSE(used[slot]) << "two keys at slot " << slot;
      used[slot] = true;
    }
  }
  EXPECT_EQ(phf::bucket_count(76), 16u);
}

TEST(AssetPhf, TableFindsMembersAndMissesOthers) {
  const auto keys = random_keys(4000, 7);
  const std::vector<std::string_view> views(keys.begin(), keys.end());
  const auto layout = phf::build_layout(views);
  ASSERT_TRUE(layout.has_value());
  std::vector<AssetEntry> entries(keys.size());
  // size carries the key's index instead of a length, so the lookup below shows which key's entry
  // came back.
  for (std::size_t i = 0; i < keys.size(); ++i) entries[layout->slot_of_key[i]] = AssetEntry{keys[i], {}, i};
  const PhfAssetTable table(layout->seed, layout->displacements, entries);

  for (std::size_t i = 0; i < keys.size(); ++i) {
    const AssetEntry* e = table.find(keys[i]);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->size, i);
  }
  const std::set<std::string> members(keys.begin(), keys.end());
  for (const auto& absent : random_keys(4000, 8)) {
    // The two sets can overlap: a key may have a single byte after the slash, which allows only
    // 256 different keys.
    if (members.count(absent)) continue;
    ASSERT_EQ(table.find(absent), nullptr);
  }
  // Near misses of a member: a prefix, an extension, one byte changed.
  std::string k = keys[123];
  EXPECT_EQ(table.find(std::string_view(k).substr(0, k.size() - 1)), nullptr);
  EXPECT_EQ(table.find(k + "x"), nullptr);
  // Flipping the lowest bit keeps the length, so only the content can tell the keys apart; the
  // result may be another member, hence the check.
  k.back() = char(k.back() ^ 1);
  if (!members.count(k)) {
    EXPECT_EQ(table.find(k), nullptr);
  }
}

TEST(AssetPhf, IsDeterministicAndRejectsDuplicates) {
  const std::vector<std::string_view> keys = {"/index.html", "/favicon.ico", "/logo/logo.svg"};
  const auto a = phf::build_layout(keys), b = phf::build_layout(keys);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->seed, b->seed);
  EXPECT_EQ(a->slot_of_key, b->slot_of_key);

  // Equal keys hash alike under every seed, so no layout can separate them.
  EXPECT_FALSE(phf::build_layout({"/a", "/b", "/a"}).has_value());
  const auto empty = phf::build_layout({});
  ASSERT_TRUE(empty.has_value());
  // With no entries there is no slot to compare, and the lookup must still return null.
  EXPECT_EQ(PhfAssetTable(empty->seed, empty->displacements, {}).find("/index.html"), nullptr);
}

}  // namespace
}  // namespace velto
