// src/runtime/asset_server.cpp: page files from the packed table: path to key
// with the route fallbacks, Brotli decompression per request, MIME type.
#include "runtime/asset_server.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include <nlohmann/json.hpp>

namespace velto {
namespace {

// Turns a request path into a page file unpacked from a compressed table. The path loses one
// trailing slash, has its escapes decoded and is tried as up to three keys; if none matches, or an
// escape is malformed, the index page answers instead. The chosen entry is unpacked into a new
// body, and its MIME type comes from the key's extension or, failing that, from the unpacked
// bytes. Nothing is cached between calls.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// nullopt on a malformed escape ("%", "%4", "%zz"): such a path names no file.
std::optional<std::string> percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Two more characters must follow: "%4" has size 2, and 0 + 2 >= 2 rejects it, while "%41"
    // passes and gives 4 * 16 + 1 = 65, the letter A.
    if (i + 2 >= in.size()) return std::nullopt;
    const int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
    // Skipping both digits means that output is never decoded again: "%2541" becomes "%41", not
    // "A".
    i += 2;
  }
  return out;
}

Result<std::string> decompress(const AssetEntry& entry) {
  std::string body(entry.size, '\0');
  // Goes in as the room available and comes back as the bytes written. Data longer than the
  // recorded size fails with a decoder result other than success, and shorter data is caught by
  // comparing `got`.
  std::size_t got = body.size();
  const auto rc = BrotliDecoderDecompress(entry.brotli.size(), entry.brotli.data(), &got,
                                          reinterpret_cast<std::uint8_t*>(body.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || got != entry.size)
    return fail("La página de la aplicación está dañada.",
                "asset " + std::string(entry.key) + ": Brotli result " + std::to_string(int(rc)) + ", " +
                    std::to_string(got) + " of " + std::to_string(entry.size) + " bytes from " +
                    std::to_string(entry.brotli.size()) + " stored");
  return body;
}

std::string lower_extension(std::string_view key) {
  // Only the part after the last slash counts, so the dot in "/v1.2/page" is no extension. A name
  // whose only dot comes first, such as "/.config", has none either.
  const auto slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // may hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// Only `s` is folded, so `prefix` must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

std::string_view skip_bom_and_space(std::string_view s) {
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\r' || s[0] == '\n')) s.remove_prefix(1);
  return s;
}

}  // namespace

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  // "/about/" becomes "/about", and "/" becomes empty, which is mapped to index.html below. Only
  // one slash is removed.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  const std::optional<std::string> decoded = percent_decode(request_path);

  const AssetEntry* entry = nullptr;
  if (decoded) {
    std::string_view path = *decoded;
    if (path.empty()) path = "index.html";
    else if (path.front() == '/') path.remove_prefix(1);
    std::string key(1, '/');
    key.append(path);
    // For "/about" the keys tried are "/about", "/about.html" and "/about/index.html", so an exact
    // file wins over a page of the same name. After a full miss `entry` is null again, which leads
    // to the index page.
    for (const std::string& candidate : {key, key + ".html", key + "/index.html"})
      if ((entry = table.find(candidate))) break;
  }
  // Any other route is the page's own: it answers with index.html and routes there.
  if (!entry) entry = table.find("/index.html");
  if (!entry)
    return fail("La página de la aplicación no está disponible.",
                "asset request '" + std::string(request_path) + "' matched nothing and the table has no /index.html");

  auto body = decompress(*entry);
  if (!body) return std::move(body).error();
  // The key is that of the entry found, not the path requested: "/about" served from "/about.html"
  // gets its HTML type through this key.
  ServedAsset served{std::string(entry->key), std::move(*body), {}};
  served.mime = mime_for(served.key, served.body);
  return served;
}

std::string mime_for(std::string_view key, std::string_view content) {
  struct Known {
    std::string_view ext, mime;
  };
  static constexpr std::array<Known, 18> kByExtension{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
  }};
  const std::string ext = lower_extension(key);
  // A known extension decides alone; the content is examined only when none matches.
  for (const auto& k : kByExtension)
    if (k.ext == ext) return std::string(k.mime);

  // Unknown or no extension: look at the bytes.
  if (content.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "image/png";
  const std::string_view text = skip_bom_and_space(content);
  if (starts_with_nocase(text, "<!doctype html") || starts_with_nocase(text, "<html"))
    return "text/html; charset=utf-8";
  // The first-character test spares other content a full parse, and leaves bare JSON values such
  // as a number as octet-stream. accept reports invalid JSON as false instead of throwing.
  if (!text.empty() && (text[0] == '{' || text[0] == '[') && nlohmann::json::accept(text))
    return "application/json";
  return "application/octet-stream";
}

}  // namespace velto
