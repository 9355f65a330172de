// src/pinpad/sitef_ini.hpp: the card agent's CliSitef.ini: the port its
// [PinPad] section names, and the rewrite of that port with a backup copy of
// the file as it was. Files only; the agent's process is in sitef_agent.hpp.
//
// Failures of corregir_ini_pinpad, in the order they are checked (nothing is
// changed by the first four):
//   "Sólo se puede corregir el CliSitef.ini del agente de SiTef."
//   "«{puerto}» no es un puerto serie."
//   "No se pudo leer {ini}: {error}"
//   "No se pudo guardar la copia del .ini: {error}"
//   "No se pudo escribir {ini}: {error}"
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace velto::pinpad {

inline constexpr std::string_view kIniFileName = "CliSitef.ini";
inline constexpr std::string_view kNotTheAgentIni = "Sólo se puede corregir el CliSitef.ini del agente de SiTef.";

// The file name of `ini` is CliSitef.ini in any ASCII case.
bool es_nombre_clisitef(const std::filesystem::path& ini);

// `puerto`, trimmed, is COM1..COM999 (any case, 1 to 3 digits), /dev/tty
// followed by letters and digits, or /dev/pts/ followed by digits.
bool es_puerto_serie(std::string_view puerto);

// The value of Porta in [PinPad], trimmed; "" for a key without value; nullopt
// when the file, the section or the key is missing or the file cannot be read.
std::optional<std::string> leer_puerto_ini(const std::filesystem::path& ini);

// The file's bytes with Porta={puerto} in its [PinPad] section: the first Porta
// line there replaced (keeping its line ending), else the key added at the
// section's end, else the section added at the file's end. Every other byte kept.
std::string reescribir_puerto(std::string_view content, std::string_view puerto);

// "CliSitef.ini.antes-{seconds since 1970, 0 before}".
std::string nombre_copia(std::chrono::system_clock::time_point now);

// Checks, backs up and rewrites `ini` with the trimmed port; answers the
// backup's path. The backup never replaces a file: it is created exclusively,
// with "-1", "-2", ... after the name when it is taken, and is on disk before
// the ini is touched.
Result<std::string> corregir_ini_pinpad(const std::string& ini, const std::string& puerto,
                                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace velto::pinpad
