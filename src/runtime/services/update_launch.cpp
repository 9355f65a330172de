// src/runtime/services/update_launch.cpp: the launch marker read as a decision,
// no file system access: which version it names and whether to take it.
#include <nlohmann/json.hpp>

#include "runtime/services/update_launch.hpp"
#include "runtime/services/update_manifest.hpp"

namespace velto {
namespace {

const char* const kKept = "Se inicia la versión instalada.";

std::string clipped(std::string_view s) { return std::string(s.substr(0, 60)); }

}  // namespace

Result<std::string> marked_newer_version(std::string_view text, const std::filesystem::path& updates_dir,
                                         std::string_view running, std::string_view launched_as) {
  const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return fail(kKept, "launch marker is not a JSON object");
  const auto version = j.find("version");
  const auto dir = j.find("dir");
  if (version == j.end() || !version->is_string() || dir == j.end() || !dir->is_string())
    return fail(kKept, "launch marker lacks \"version\" or \"dir\" as text");
  const std::string v = version->get<std::string>();
  const std::string d = dir->get<std::string>();

  // A checked semantic version holds no "/" and is never "." or "..": safe as a
  // folder name.
  const auto order = compare_versions(v, running);
  if (!order) return fail(kKept, "launch marker names \"" + clipped(v) + "\", not a semantic version");
  if (*order < 0) return fail(kKept, "launch marker names " + v + ", older than the running " + std::string(running));
  if (*order == 0) return fail(kKept, "launch marker names " + v + ", the running version");
  if (d != v && d != (updates_dir / v).string())
    return fail(kKept, "launch marker's dir \"" + clipped(d) + "\" is not updates/" + v + "; only that folder is ever run");
  if (v == launched_as)
    return fail(kKept, "this process was started as " + v + " from updates/ but reports " + std::string(running) +
                           "; not starting it again");
  return v;
}

}  // namespace velto
