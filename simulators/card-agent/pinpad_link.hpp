// simulators/card-agent/pinpad_link.hpp: one question to the pin pad on the serial
// port that CliSitef.ini names, and its one-line answer (protocol in
// simulators/pinpad/README.md). Opened per question, as a port may come and go.
#pragma once

#include <optional>
#include <string>

namespace agent_sim {

/**
 * Sends `line` and waits up to `timeout_ms` for one answer line (without its
 * line end). Empty when the port cannot be opened or nothing answers in time.
 */
std::optional<std::string> ask_pinpad(const std::string& port, const std::string& line, int timeout_ms);

/** `Porta` of the section `PinPad` of an ini file, trimmed; empty when absent or unreadable. */
std::string read_pinpad_port(const std::string& ini_path);

}  // namespace agent_sim
