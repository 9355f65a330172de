// src/hka_native/hka_companion.hpp: one run of the fiscal companion program
// (`hka-sidecar`) for hka_run, hka_emit, hka_config, hka_print_x and
// hka_close_z: its arguments, its private command file, its time limit, and
// its standard output handed back as the answer text (never parsed here). A
// run holds the port's turn, so no read of this host interleaves with it.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/application.hpp"
#include "runtime/result.hpp"
#include "runtime/services/shell.hpp"

namespace velto {

enum class CompanionMode { run, emit, config, print_x, close_z };

struct CompanionRequest {
  CompanionMode mode = CompanionMode::run;
  std::string port;
  std::optional<std::string> cmd;     // hka_run only
  std::vector<std::string> commands;  // hka_emit and hka_config
};

// Development and tests point at the program and the maker's library with these
// (absolute paths); a release finds both beside the executable.
inline constexpr const char* kSidecarPathSetting = "VELTO_HKA_SIDECAR";
inline constexpr const char* kMakerLibrarySetting = "VELTO_HKA_DLL";
// Test-only: every time limit (and the wait for the port) divided by this whole
// number (1 to 10000).
inline constexpr const char* kTestLimitDivisorSetting = "VELTO_HKA_TEST_LIMIT_DIVISOR";

// The limit after which the program is ended and the call answers a time-out.
std::chrono::milliseconds companion_time_limit(CompanionMode mode);

// The program's argument vector (after argv[0]) for `req`, library path `dll`
// and command file `file` (empty when the mode has none).
std::vector<std::string> companion_arguments(const CompanionRequest& req, const std::string& dll,
                                             const std::string& file);

// The trimmed standard output as a JSON string value, or the Spanish failure.
asio::awaitable<Result<nlohmann::json>> run_companion(ShellService& shell, const CompanionRequest& req);
// The same through the application's shell service, as the own commands run it.
asio::awaitable<Result<nlohmann::json>> run_companion(Application& app, const CompanionRequest& req);

}  // namespace velto
