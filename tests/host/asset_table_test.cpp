// The packed fixture page: every file on disk is in the table under "/" + its
// relative path, decompresses to the same bytes, and identical files share one
// stored array.
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "context/asset_table.hpp"

namespace velto {
const AssetTable& test_asset_table();
namespace {

namespace fs = std::filesystem;

const fs::path kFixturePage = fs::path(VELTO_SOURCE_DIR) / "tests/host/fixtures/page";

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

std::string decompress(const AssetEntry& e) {
  std::string out(e.size, '\0');
  std::size_t got = out.size();
  EXPECT_EQ(BrotliDecoderDecompress(e.brotli.size(), e.brotli.data(), &got,
                                    reinterpret_cast<std::uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(got, e.size);
  return out;
}

TEST(AssetTable, HoldsEveryFixtureFileByteForByte) {
  const AssetTable& table = test_asset_table();
  std::set<std::string> on_disk;
  for (const auto& f : fs::recursive_directory_iterator(kFixturePage)) {
    if (!f.is_regular_file()) continue;
    const std::string key = "/" + f.path().lexically_relative(kFixturePage).generic_string();
    SCOPED_TRACE(key);
    on_disk.insert(key);
    const AssetEntry* e = table.find(key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, key);
    EXPECT_EQ(decompress(*e), read_file(f.path()));
  }
  // The fixture has the cases that matter: a nested file, a non-ASCII name, an
  // empty file, incompressible bytes.
  for (const char* key : {"/logo/logo.svg", "/assets/año.txt", "/assets/empty.css", "/assets/random.bin"})
    EXPECT_TRUE(on_disk.count(key)) << key;

  // Nothing else in the table, and listing reaches every entry.
  ASSERT_EQ(table.size(), on_disk.size());
  std::set<std::string> listed;
  for (std::size_t i = 0; i < table.size(); ++i) {
    listed.insert(std::string(table.at(i).key));
    EXPECT_EQ(table.find(table.at(i).key), &table.at(i));
  }
  EXPECT_EQ(listed, on_disk);
}

TEST(AssetTable, StoresIdenticalFilesOnce) {
  const AssetTable& table = test_asset_table();
  const AssetEntry* a = table.find("/favicon.png");
  const AssetEntry* b = table.find("/logo/favicon.png");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->brotli.data(), b->brotli.data());
  EXPECT_EQ(a->brotli.size(), b->brotli.size());
  // Different files do not share.
  EXPECT_NE(table.find("/index.html")->brotli.data(), table.find("/about.html")->brotli.data());
}

TEST(AssetTable, MissesKeysNotPacked) {
  const AssetTable& table = test_asset_table();
  using namespace std::string_view_literals;
  for (const std::string_view key : {""sv, "/"sv, "index.html"sv, "/INDEX.HTML"sv, "/index.html/"sv, "/logo"sv,
                                     "/assets/"sv, "/assets/app-Fx12.js\0x"sv, "/../index.html"sv}) {
    SCOPED_TRACE(std::string(key));
    EXPECT_EQ(table.find(key), nullptr);
  }
}

}  // namespace
}  // namespace velto
