// src/runtime/services/update_fetch.hpp: the updater's downloads (libcurl): the
// manifest into memory and the package into an open file, both capped in size,
// both only over HTTPS or plain HTTP to this machine. Blocking: call from a worker.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

// https to any host, or http to 127.0.0.0/8, localhost or [::1]; nothing else.
bool update_url_allowed(std::string_view url);

// The body of `url` (HTTP 2xx only), refused when longer than `max_bytes`.
Result<std::string> fetch_update_text(const std::string& url, std::size_t max_bytes);

// Bytes received so far and the announced total (when the server sent one).
using FetchProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// Writes the body of `url` to `fd` (already open for writing, at offset 0);
// answers the byte count. Refused past `max_bytes`.
Result<std::uint64_t> fetch_update_file(const std::string& url, int fd, std::uint64_t max_bytes,
                                        const FetchProgress& progress);

}  // namespace velto
