// src/context/asset_table.hpp: the packed page files. The table itself is C++
// source generated at build time by tools/pack_assets from the page's build
// output; lookup is constant-time and nothing is hashed or sorted at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velto {

struct AssetEntry {
  std::string_view key;                  // absolute path: "/index.html", "/assets/index-x.js"
  std::span<const std::uint8_t> brotli;  // stored bytes, Brotli-compressed (shared by identical files)
  std::size_t size;                      // decompressed length
};

class AssetTable {
 public:
  virtual ~AssetTable() = default;
  virtual const AssetEntry* find(std::string_view key) const = 0;
  virtual std::size_t size() const = 0;
  virtual const AssetEntry& at(std::size_t i) const = 0;  // for listing and benchmarks
};

// The page of this build (generated source, library velto_assets).
const AssetTable& embedded_asset_table();

}  // namespace velto
