// src/runtime/log.hpp: diagnostics on stderr, one line each, with a tag.
// Never log a PIN, password, token, terminal key or card number.
#pragma once

#include <string_view>

namespace velto {

enum class LogLevel { debug, info, warn, error };

// VELTO_LOG=debug|info|warn|error picks the threshold (info by default).
bool log_enabled(LogLevel level);
void log_line(LogLevel level, std::string_view tag, std::string_view message);

inline void log_debug(std::string_view tag, std::string_view m) { log_line(LogLevel::debug, tag, m); }
inline void log_info(std::string_view tag, std::string_view m) { log_line(LogLevel::info, tag, m); }
inline void log_warn(std::string_view tag, std::string_view m) { log_line(LogLevel::warn, tag, m); }
inline void log_error(std::string_view tag, std::string_view m) { log_line(LogLevel::error, tag, m); }

}  // namespace velto
