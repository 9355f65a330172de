// src/runtime/log.cpp: one mutex so that lines from several threads never interleave.
#include "runtime/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace velto {
namespace {

// Filters log lines by a level taken from VELTO_LOG and writes those that pass to stderr. The
// variable is read once, on first use, so later changes to it have no effect; an unset or unknown
// value means info.
LogLevel threshold() {
  static const LogLevel level = [] {
    const char* v = std::getenv("VELTO_LOG");
    const std::string s = v ? v : "";
    if (s == "debug") return LogLevel::debug;
    if (s == "warn") return LogLevel::warn;
    if (s == "error") return LogLevel::error;
    return LogLevel::info;
  }();
  return level;
}

const char* name_of(LogLevel l) {
  switch (l) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::warn: return "warn";
    case LogLevel::error: return "error";
  }
  return "?";
}

}  // namespace

// Needs LogLevel's values to rise with severity, so that a threshold of warn passes error and
// drops info.
bool log_enabled(LogLevel level) { return level >= threshold(); }

void log_line(LogLevel level, std::string_view tag, std::string_view message) {
  if (!log_enabled(level)) return;
  static std::mutex mu;
  std::lock_guard lock(mu);
  // A string_view need not end in a null byte, so the lengths are passed as precisions.
  std::fprintf(stderr, "[%s] %.*s: %.*s\n", name_of(level), static_cast<int>(tag.size()), tag.data(),
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

}  // namespace velto
