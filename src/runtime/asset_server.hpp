// src/runtime/asset_server.hpp: answers a request for a page file from the
// packed table. The decoded path is only ever a key into the table: it never
// reaches the file system.
#pragma once

#include <string>
#include <string_view>

#include "context/asset_table.hpp"
#include "runtime/result.hpp"

namespace velto {

struct ServedAsset {
  std::string key;   // the table key that answered ("/index.html" for a page route)
  std::string body;  // decompressed afresh on every request
  std::string mime;  // from the content and the file extension
};

// `request_path` is the URL path as requested (no query or fragment), still
// percent-encoded: strip one trailing "/", percent-decode, "" means index.html;
// then the path, path + ".html", path + "/index.html", and "index.html".
// Fails only when nothing matches, not even index.html, or decompression fails.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// MIME type of a file from its name and its first bytes.
std::string mime_for(std::string_view key, std::string_view content);

}  // namespace velto
