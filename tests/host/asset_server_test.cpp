// Serving page files: request path to table key with the route fallbacks,
// decompressed bodies equal to the files, errors for a table without
// index.html or with damaged bytes, and the MIME table.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "../../tools/phf.hpp"
#include "runtime/asset_server.hpp"

namespace velto {
// Drives serve_asset and mime_for over two kinds of table: the packed fixture page and small
// tables that OwnedTable compresses in memory. A served answer carries the key it resolved to, the
// decompressed body and the MIME type; a failed one carries text for the operator and a separate
// diagnostic. The damage test first builds a good table and then alters its entries in place,
// before the requests that should fail.
const AssetTable& test_asset_table();
namespace {

namespace fs = std::filesystem;

// Drops the leading slash before joining, because the / operator of fs::path discards the left
// side when the right side is absolute. A file that cannot be opened records a failure and reads
// as empty.
std::string read_fixture(std::string_view key) {
  std::ifstream f(fs::path(VELTO_SOURCE_DIR) / "tests/host/fixtures/page" / fs::path(key.substr(1)),
                  std::ios::binary);
  EXPECT_TRUE(f) << key;
  return {std::istreambuf_iterator<char>(f), {}};
}

// A table built in the test the way the generator builds one, for the cases
// the fixture page cannot show (no index.html, damaged bytes).
class OwnedTable {
 public:
  // Packs each body as its own Brotli stream, then lays out the keys and places the entries. Keys
  // must be distinct, since the layout result is dereferenced without a check.
  explicit OwnedTable(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string_view> keys;
    for (const auto& [key, body] : files) {
      keys_.push_back(key);
      std::vector<std::uint8_t> blob(BrotliEncoderMaxCompressedSize(body.size()) + 16);
      // len goes in as the buffer's capacity and comes out as the stream's length, which the
      // resize then applies.
      std::size_t len = blob.size();
      EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                                        reinterpret_cast<const std::uint8_t*>(body.data()), &len, blob.data()));
      blob.resize(len);
      blobs_.push_back(std::move(blob));
      sizes_.push_back(body.size());
    }
    // Views are taken only once keys_ has stopped growing: a reallocation would move the strings
    // and leave earlier views dangling.
    for (const auto& k : keys_) keys.push_back(k);
    layout_ = *phf::build_layout(keys);
    entries_.resize(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i)
      entries_[layout_.slot_of_key[i]] = AssetEntry{keys_[i], blobs_[i], sizes_[i]};
    table_.emplace(layout_.seed, layout_.displacements, entries_);
  }
  const AssetTable& table() const { return *table_; }
  // Gives write access to a stored entry so a test can damage it after packing. The key must be in
  // the table, as a miss would dereference null.
  AssetEntry& entry(std::string_view key) { return *const_cast<AssetEntry*>(table_->find(key)); }

 private:
  std::vector<std::string> keys_;
  // The entries' brotli spans point into these buffers, so they must stay unchanged while the
  // table is in use.
  std::vector<std::vector<std::uint8_t>> blobs_;
  std::vector<std::size_t> sizes_;
  phf::Layout layout_;
  std::vector<AssetEntry> entries_;
  // Optional because the table can only be constructed after the constructor body has filled the
  // layout and entries.
  std::optional<PhfAssetTable> table_;
};

TEST(AssetServer, MapsRequestPathsToFiles) {
  struct Case {
    std::string_view request, key;
  };
  // Escapes are decoded before the lookup: %C3%B1 becomes the two UTF-8 bytes of ñ, and %2F a
  // slash. A path that is no key itself can still name a page, so /about finds /about.html and
  // /docs finds /docs/index.html; anything else ends at /index.html.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      // Page routes that are no file: index.html, so a reload anywhere works.
      {"/dashboard", "/index.html"},
      {"/dashboard/", "/index.html"},
      {"/ventas/12/detalle", "/index.html"},
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/about.html", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/logo/logo.svg", "/logo/logo.svg"},
      {"/assets/app-Fx12.js", "/assets/app-Fx12.js"},
      {"/assets/empty.css", "/assets/empty.css"},
      {"/assets/nota%20de%20venta.txt", "/assets/nota de venta.txt"},
      {"/assets/a%C3%B1o.txt", "/assets/año.txt"},
      {"/assets/a%c3%b1o.txt", "/assets/año.txt"},
      {"/logo%2Flogo.svg", "/logo/logo.svg"},
      // Malformed escapes name no file.
      {"/assets/nota%20de%20venta.txt%", "/index.html"},
      {"/assets/a%C3%B", "/index.html"},
      {"/assets/a%zzo.txt", "/index.html"},
      // Traversal is only ever a key that is not in the table.
      {"/..%2f..%2fetc%2fpasswd", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
      {"/assets/../about.html", "/index.html"},
      {"/assets/app-Fx12.js%00", "/index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.request));
    const auto served = serve_asset(test_asset_table(), c.request);
    ASSERT_TRUE(served.ok()) << served.error().diagnostic;
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->body, read_fixture(c.key));
    // This only checks that serving agrees with mime_for on the resolved key and body; the
    // expected type strings are pinned in the MIME test below.
    EXPECT_EQ(served->mime, mime_for(c.key, served->body));
  }
}

TEST(AssetServer, AnswersPageRoutesAsHtml) {
  const auto served = serve_asset(test_asset_table(), "/dashboard");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(served->mime, "text/html; charset=utf-8");
  EXPECT_NE(served->body.find("<div id=\"root\">"), std::string::npos);
}

TEST(AssetServer, FailsWhenNothingMatchesNotEvenIndex) {
  OwnedTable owned({{"/logo/logo.svg", "<svg/>"}, {"/about.html", "<p>a</p>"}});
  // /logo is only the folder part of a stored key and has no page of its own, so it fails like the
  // others.
  for (const char* request : {"/", "", "/dashboard", "/logo"}) {
    SCOPED_TRACE(request);
    const auto served = serve_asset(owned.table(), request);
    ASSERT_FALSE(served.ok());
    EXPECT_FALSE(served.error().operator_text.empty());
  }
  // The files that are there are still served.
  const auto logo = serve_asset(owned.table(), "/logo/logo.svg");
  ASSERT_TRUE(logo.ok());
  EXPECT_EQ(logo->body, "<svg/>");
  EXPECT_TRUE(serve_asset(owned.table(), "/about").ok());
}

TEST(AssetServer, FailsOnDamagedStoredBytes) {
  const std::string script(5000, 'x');
  OwnedTable owned({{"/index.html", "<!doctype html>"}, {"/a.js", script}, {"/b.js", script}, {"/c.js", script}});
  // Shows that the undamaged table serves, so the failures below come from the changes to the
  // entries.
  ASSERT_TRUE(serve_asset(owned.table(), "/a.js").ok());

  owned.entry("/a.js").size += 1;  // stream shorter than recorded
  owned.entry("/b.js").size -= 1;  // stream longer than recorded
  auto& c = owned.entry("/c.js");
  c.brotli = c.brotli.first(c.brotli.size() / 2);  // truncated stream
  for (const char* request : {"/a.js", "/b.js", "/c.js"}) {
    SCOPED_TRACE(request);
    const auto served = serve_asset(owned.table(), request);
    ASSERT_FALSE(served.ok());
    EXPECT_EQ(served.error().operator_text, "La página de la aplicación está dañada.");
    EXPECT_NE(served.error().diagnostic.find(request), std::string::npos);
  }
}

TEST(AssetServer, ChoosesMimeFromExtensionThenContent) {
  struct Case {
    std::string_view key, content, mime;
  };
  using namespace std::string_view_literals;
  // Extensions match without regard to case, and a dot in a folder name does not count:
  // /v1.2/config is judged by content. The sv suffix keeps the zero bytes of the PNG sample, which
  // would otherwise end after its first 8 bytes. A bare 42 is valid JSON but not an object or
  // array, so it stays binary.
  const Case cases[] = {
      {"/index.html", "", "text/html; charset=utf-8"},
      {"/assets/index-D0gjOptc.js", "", "text/javascript; charset=utf-8"},
      {"/assets/worker.MJS", "", "text/javascript; charset=utf-8"},
      {"/assets/index.css", "", "text/css; charset=utf-8"},
      {"/manifest.json", "", "application/json"},
      {"/assets/index.js.map", "", "application/json"},
      {"/logo/logo.svg", "", "image/svg+xml"},
      {"/logo/logo.png", "", "image/png"},
      {"/favicon.ico", "", "image/x-icon"},
      {"/fonts/inter.woff2", "", "font/woff2"},
      {"/fonts/inter.woff", "", "font/woff"},
      {"/fonts/inter.ttf", "", "font/ttf"},
      {"/img/foto.webp", "", "image/webp"},
      {"/robots.txt", "", "text/plain; charset=utf-8"},
      // The extension wins over the content.
      {"/data.txt", "<!doctype html>", "text/plain; charset=utf-8"},
      // No known extension: the bytes decide.
      {"/dashboard", "\xEF\xBB\xBF\n  <!DOCTYPE html><html>", "text/html; charset=utf-8"},
      {"/page", "<HTML><body>", "text/html; charset=utf-8"},
      {"/icon", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
      {"/v1.2/config", " {\"a\": [1, 2]}\n", "application/json"},
      {"/list.data", "[1,2,3]", "application/json"},
      {"/broken", "{\"a\": ", "application/octet-stream"},
      {"/number", "42", "application/octet-stream"},
      {"/blob.bin", "\x01\x02\x03", "application/octet-stream"},
      {"/empty", "", "application/octet-stream"},
      {"/.htaccess", "deny", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    EXPECT_EQ(mime_for(c.key, c.content), c.mime);
  }
}

}  // namespace
}  // namespace velto
