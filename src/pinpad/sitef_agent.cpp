// src/pinpad/sitef_agent.cpp
#include "pinpad/sitef_agent.hpp"

#include <thread>

#include "pinpad/sitef_ini.hpp"
#include "pinpad/text.hpp"
#include "runtime/paths.hpp"

namespace fs = std::filesystem;

namespace velto::pinpad {
namespace {

using Json = nlohmann::json;

// A prefix test on the file name, in any case: "E-SiTef.exe" passes, and so does "e-sitef-2".
bool named_like_the_agent(const fs::path& p) {
  return p.has_filename() && ascii_lower(p.filename().string()).starts_with("e-sitef");
}

// The error_code overload keeps a failed look-up from throwing; it counts as a missing file.
bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The folder as the file system resolves it (links followed where they exist).
fs::path resolved_folder(const fs::path& file) {
  std::error_code ec;
  const fs::path folder = normalize_path(file).parent_path();
  fs::path r = fs::weakly_canonical(folder, ec);
  return ec ? folder : r;
}

// Inside the Downloads folder by its name or, through links, by the file it reaches.
bool inside(const fs::path& downloads, const fs::path& file) {
  // canonical fails for a file that doesn't exist; then only the path as written decides.
  std::error_code ec;
  const fs::path real = fs::canonical(file, ec);
  return path_within(downloads, normalize_path(file)) || (!ec && path_within(downloads, real));
}

// The paths the page names, before anything is written.
Result<void> check_agent_paths(const std::string& ini, const std::string& ejecutable, const fs::path& downloads) {
  const fs::path ini_path(ini), exe_path(ejecutable);
  if (!es_nombre_clisitef(ini_path)) return fail(std::string(kNotTheAgentIni), "ini: " + ini);
  std::error_code ec;
  // A relative path is refused because its meaning would depend on the host's current folder.
  if (!named_like_the_agent(exe_path) || !exe_path.is_absolute() || !fs::is_regular_file(exe_path, ec) ||
      inside(downloads, exe_path))
    return fail(std::string(kNotTheAgent), "ejecutable: " + ejecutable);
  // Both folders are compared after resolving, so one folder reached through a link on one side
  // and directly on the other still counts as the same.
  if (resolved_folder(ini_path) != resolved_folder(exe_path))
    return fail(std::string(kNotTheAgentIni), "ini " + ini + " is not beside " + ejecutable);
  return {};
}

}  // namespace

Json buscar_agente_json(AgentProcesses& processes, const std::optional<std::string>& conocido) {
  std::optional<fs::path> executable;
  bool corriendo = false;
  const auto running = processes.running();
  if (!running.empty()) {
    // Fallback when `conocido` matches no running agent: the first of the list, which on Linux has
    // the lowest process id.
    executable = running.front();
    if (conocido) {
      std::error_code ec;
      // On Linux the running paths come from /proc with links resolved, so the known path must be
      // resolved too before comparing.
      const fs::path known = fs::weakly_canonical(*conocido, ec);
      for (const auto& p : running)
        if (!ec && p == known) executable = p;
    }
    corriendo = true;
  } else if (conocido && file_exists(*conocido) && named_like_the_agent(*conocido)) {
    executable = fs::path(*conocido);
  }

  // Each early return below leaves the remaining keys null: an agent with no ini beside it still
  // reports corriendo and ejecutable.
  Json out{{"corriendo", corriendo}, {"ejecutable", nullptr}, {"ini", nullptr}, {"puerto", nullptr}};
  if (!executable) return out;
  out["ejecutable"] = decode_leniently(executable->string());
  const fs::path ini = executable->parent_path() / std::string(kIniFileName);
  if (!file_exists(ini)) return out;
  out["ini"] = decode_leniently(ini.string());
  // Stays null when the ini can't be read or its section has no Porta line.
  if (auto puerto = leer_puerto_ini(ini)) out["puerto"] = *puerto;
  return out;
}

Result<void> reiniciar_agente(AgentProcesses& processes, const std::string& ejecutable) {
  const fs::path exe(ejecutable);
  if (!named_like_the_agent(exe)) return fail(std::string(kNotTheAgent), "ejecutable: " + ejecutable);
  // A bare "e-sitef" has no folder to start in. Both refusals come before end(), so a bad path
  // leaves a running agent alone.
  if (exe.parent_path().empty()) return fail("El agente de SiTef no tiene carpeta.", "ejecutable: " + ejecutable);
  processes.end(exe);
  // Blocks the calling thread for the full pause, even when end() found nothing to end.
  std::this_thread::sleep_for(kAgentExitPause);
  return processes.start(exe);
}

Result<std::string> corregir_y_reiniciar(AgentProcesses& processes, const std::string& ini,
                                         const std::string& ejecutable, const std::string& puerto,
                                         const fs::path& downloads) {
  // Must come first: corregir_ini_pinpad checks only the ini's name, and not where it lies.
  if (auto checked = check_agent_paths(ini, ejecutable, downloads); !checked) return std::move(checked).error();
  auto backup = corregir_ini_pinpad(ini, puerto);
  // With the ini not rewritten, the agent isn't restarted and keeps running as it was.
  if (!backup) return backup;
  if (auto restarted = reiniciar_agente(processes, ejecutable); !restarted) return std::move(restarted).error();
  return backup;
}

}  // namespace velto::pinpad
