// src/runtime/services/update_manifest.hpp: the update manifest ("latest.json")
// as the update server publishes it, and version order. Pure: the updater
// service fetches the text; nothing here trusts it beyond its shape.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

// One build offered for this platform. `signature` is the Base64 of the
// two-line signature file of the package at `url` (empty when the manifest
// gives none: such an offer is never installed).
struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;
};

// The platform key of this build in the manifest's "platforms": "linux-x86_64",
// "windows-x86_64", ...
std::string update_platform_key();

// {"version", "notes"?, "pub_date"?, "platforms": {KEY: {"url", "signature"}}}.
// Fails on anything but that shape, or when `platform` has no entry.
Result<UpdateOffer> parse_update_manifest(std::string_view text, std::string_view platform);

// Semantic-version order: negative, 0 or positive as `a` is older, equal or
// newer than `b`; nullopt when either is not MAJOR.MINOR.PATCH[-pre][+build].
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace velto
