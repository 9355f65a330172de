// src/runtime/services/shell.cpp
#include "runtime/services/shell.hpp"

#include <unistd.h>

#include <system_error>

#include "runtime/service_table.hpp"
#include "runtime/services.hpp"

namespace velto {

// Finds helper programs beside the running executable and starts them as child processes for the
// host's own code. The folder comes from the /proc/self/exe link, not from the working folder; an
// unreadable link gives an empty path, which locate_sidecar turns into an error. spawn does no
// lookup, so a shipped helper is located first.
std::filesystem::path executable_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path();
}

ShellService::ShellService(ServiceEnv& env) : env_(env) {}

asio::awaitable<Result<nlohmann::json>> ShellService::call(std::string_view command, const nlohmann::json& args) {
  // No command of the page: the host's own commands use the C++ interface. Even
  // a permission set that granted one would find nothing here.
  static const CommandTable<ShellService> table{"shell", RunsOn::task, {}};
  co_return co_await call_command(*this, table, env_.executor, command, args);
}

Result<std::filesystem::path> ShellService::locate_sidecar(std::string_view name) const {
  const auto dir = executable_dir();
  if (dir.empty()) return fail("no se pudo determinar la carpeta del programa", "/proc/self/exe unreadable");
  const auto path = dir / "binaries" / std::string(name);
  std::error_code ec;
  // With ec given, a path that cannot be examined answers false instead of throwing, and is
  // reported as missing too.
  if (!std::filesystem::is_regular_file(path, ec)) return fail("no existe " + path.string(), path.string());
  if (::access(path.c_str(), X_OK) != 0) return fail("no es ejecutable: " + path.string(), path.string());
  return path;
}

Result<std::unique_ptr<ChildProcess>> ShellService::spawn(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args) {
  // The caller owns the returned child; the service keeps no list of them.
  return ChildProcess::start(env_.executor.tasks(), program, args);
}

std::unique_ptr<HostService> make_shell_service(ServiceEnv& env) { return std::make_unique<ShellService>(env); }

}  // namespace velto
