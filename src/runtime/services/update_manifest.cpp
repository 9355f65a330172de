// src/runtime/services/update_manifest.cpp: reading the manifest and ordering
// versions by semantic-version precedence (build metadata ignored, a pre-release
// older than its release, numeric identifiers compared as numbers).
#include "runtime/services/update_manifest.hpp"

#include <nlohmann/json.hpp>
#include <vector>

namespace velto {
namespace {

// Versions are parsed into three numbers plus a list of pre-release identifiers, and all ordering
// works on that form. compare_versions parses both sides and gives nullopt if either is malformed,
// so it serves as validator as well as comparison. parse_update_manifest uses it that way on the
// offered version, then picks the entry for one platform and copies its fields into an offer.
// Nothing here keeps state, and whether the offer is newer is left to the caller.
struct Version {
  unsigned long long core[3]{};
  std::vector<std::string> pre;  // empty: a release
};

bool all_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// Empty pieces are kept, so "1.2." gives "1", "2" and "", and an empty text gives one empty piece.
// The callers depend on this to refuse stray dots.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

bool identifier(std::string_view id) {
  return !id.empty() &&
         id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") == std::string_view::npos;
}

std::optional<Version> parse_version(std::string_view text) {
  // One leading v is dropped, so "v1.2.3" and "1.2.3" compare as equal.
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  // The build part is cut off before the dash is looked for; otherwise the dash in "1.0.0+a-b"
  // would be taken for the start of a pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (const auto id : split(text.substr(plus + 1), '.'))  // ignored for order, but still well-formed
      if (!identifier(id)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view pre;
  // The first dash splits; later ones belong to the identifier, so "1.0.0-rc-1" has the
  // pre-release "rc-1".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    if (pre.empty()) return std::nullopt;
  }
  const auto parts = split(text, '.');
  if (parts.size() != 3) return std::nullopt;
  Version v;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto p = parts[i];
    // Eighteen digits stay below the limit of unsigned long long, so stoull cannot throw. A lone
    // "0" is accepted, "01" is not.
    if (!all_digits(p) || p.size() > 18 || (p.size() > 1 && p.front() == '0')) return std::nullopt;
    v.core[i] = std::stoull(std::string(p));
  }
  if (!pre.empty())
    for (const auto id : split(pre, '.')) {
      if (!identifier(id)) return std::nullopt;
      v.pre.emplace_back(id);
    }
  return v;
}

int compare_identifiers(const std::string& a, const std::string& b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    // Comparing lengths first orders digits by value without converting them, whatever their
    // length: "9" is before "10", though plain text order would say the opposite.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (na != nb) return na ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// A missing field and one of another type both become empty, so each caller decides whether empty
// is acceptable.
std::string text_field(const nlohmann::json& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Fixed at compile time by the target. A system that is neither Windows nor Apple counts as linux,
// and an unlisted processor gets the suffix "-other".
std::string update_platform_key() {
#if defined(_WIN32)
  std::string os = "windows";
#elif defined(__APPLE__)
  std::string os = "darwin";
#else
  std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return os + "-aarch64";
#else
  return os + "-other";
#endif
}

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto va = parse_version(a), vb = parse_version(b);
  if (!va || !vb) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i)
    if (va->core[i] != vb->core[i]) return va->core[i] < vb->core[i] ? -1 : 1;
  // With equal numbers, a release beats its pre-release: 1.0.0 against 1.0.0-rc gives 1.
  if (va->pre.empty() || vb->pre.empty()) return va->pre.empty() == vb->pre.empty() ? 0 : (va->pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < va->pre.size() && i < vb->pre.size(); ++i)
    if (const int c = compare_identifiers(va->pre[i], vb->pre[i]); c != 0) return c;
  // All shared identifiers are equal here, so the longer list is newer: 1.0.0-rc is older than
  // 1.0.0-rc.1. For rc.2 against rc.10 the loop above has already answered -1.
  if (va->pre.size() == vb->pre.size()) return 0;
  return va->pre.size() < vb->pre.size() ? -1 : 1;
}

Result<UpdateOffer> parse_update_manifest(std::string_view text, std::string_view platform) {
  const std::string bad = "La información de la actualización no es válida.";
  const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return fail(bad, "manifest is not a JSON object");
  UpdateOffer offer;
  offer.version = text_field(j, "version");
  // Comparing the version with itself gives 0 when it parses and nullopt when it does not; the
  // test is on the optional, not on the 0 inside it.
  if (!compare_versions(offer.version, offer.version))
    return fail(bad, "manifest version is not a semantic version: \"" + offer.version.substr(0, 40) + "\"");
  offer.notes = text_field(j, "notes");
  offer.pub_date = text_field(j, "pub_date");
  const auto platforms = j.find("platforms");
  if (platforms == j.end() || !platforms->is_object()) return fail(bad, "manifest has no \"platforms\" object");
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object())
    return fail("No hay una actualización para este equipo.", "manifest has no platform \"" + std::string(platform) + "\"");
  offer.url = text_field(*entry, "url");
  if (offer.url.empty()) return fail(bad, "platform \"" + std::string(platform) + "\" has no url");
  // An empty signature is let through here, unlike an empty url; parse_update_signature refuses it
  // with its own message.
  offer.signature = text_field(*entry, "signature");
  return offer;
}

}  // namespace velto
