// src/runtime/services/download_scope.hpp: where the page may write and open
// files: the Downloads folder and below, as the permission set's patterns
// "$DOWNLOAD" and "$DOWNLOAD/**" say. Shared by the fs and opener services.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/paths.hpp"
#include "runtime/result.hpp"

namespace velto {

// Expands "$DOWNLOAD", normalises lexically and checks the result against the
// scope `patterns`, following links of the nearest existing ancestor; a path
// that is itself a dangling link is refused too (creating through it would land
// wherever it points). Touches the file system only to read, never to create.
// Refusal: "Ruta no permitida: {raw}".
Result<std::filesystem::path> resolve_scoped_path(const HostPaths& paths,
                                                  const std::vector<std::string>& patterns,
                                                  std::string_view raw);

HostError path_refused(std::string_view raw);

}  // namespace velto
