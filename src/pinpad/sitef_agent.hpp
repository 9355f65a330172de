// src/pinpad/sitef_agent.hpp: the card agent as the page sees it: where it is
// and which port its ini names; and the repair: the ini rewritten, then the
// agent restarted. Blocking: call from a worker.
//
// Failures of corregir_y_reiniciar, in order: the paths' checks (before
// anything is written), those of corregir_ini_pinpad (sitef_ini.hpp), then
//   "Sólo se puede reiniciar el agente de SiTef."
//   "El agente de SiTef no tiene carpeta."
//   "No se pudo volver a abrir el agente de SiTef: {error}"
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "pinpad/agent_processes.hpp"
#include "runtime/result.hpp"

namespace velto::pinpad {

inline constexpr std::string_view kNotTheAgent = "Sólo se puede reiniciar el agente de SiTef.";

// Time the ended agent gets to let go of the pin pad's port before the new one starts.
inline constexpr std::chrono::milliseconds kAgentExitPause{1500};

// {"corriendo", "ejecutable", "ini", "puerto"}. A running agent first (the one
// at `conocido` when several run), else `conocido` when that file exists and its
// name begins with e-sitef (corriendo false), else nulls. Never fails.
nlohmann::json buscar_agente_json(AgentProcesses& processes, const std::optional<std::string>& conocido);

// Ends the agents at `ejecutable`, waits kAgentExitPause, starts it again in its folder.
Result<void> reiniciar_agente(AgentProcesses& processes, const std::string& ejecutable);

// The job of sitef_corregir_puerto. The page names both paths, so first:
// `ejecutable` must be an existing file whose name begins with e-sitef, given
// with its folder, outside `downloads` (where the page can write files), and
// `ini` the CliSitef.ini beside it. Then corregir_ini_pinpad and, only when it
// succeeded, reiniciar_agente. Answers the backup's path.
Result<std::string> corregir_y_reiniciar(AgentProcesses& processes, const std::string& ini,
                                         const std::string& ejecutable, const std::string& puerto,
                                         const std::filesystem::path& downloads);

}  // namespace velto::pinpad
