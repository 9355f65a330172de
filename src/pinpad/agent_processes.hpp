// src/pinpad/agent_processes.hpp: the card agent's processes behind one seam.
// Linux in agent_processes_linux.cpp (/proc, SIGKILL, posix_spawn); the Windows
// one slots in beside it (Get-Process e-sitef through powershell, taskkill /IM
// e-sitef.exe /F, CreateProcessW with DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
// all without a console window). Blocking: call from a worker.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "runtime/result.hpp"

namespace velto::pinpad {

class AgentProcesses {
 public:
  virtual ~AgentProcesses() = default;
  // Executables of this user's running agents (named e-sitef or e-sitef.exe),
  // in process-id order; empty when none runs or the look-up fails.
  virtual std::vector<std::filesystem::path> running() = 0;
  // Ends, forcibly, the running agents that `executable` stands for; never
  // fails (none running is fine). Linux: only processes of that very file.
  virtual void end(const std::filesystem::path& executable) = 0;
  // Starts `executable` in its folder, detached from the host (a session of its
  // own, standard streams on the null device), without waiting for it.
  // Failure: "No se pudo volver a abrir el agente de SiTef: {error}".
  virtual Result<void> start(const std::filesystem::path& executable) = 0;
};

// One per platform file; a fresh one per call (nothing is kept between calls).
std::unique_ptr<AgentProcesses> make_system_agent_processes();

}  // namespace velto::pinpad
