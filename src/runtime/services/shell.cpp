// src/runtime/services/shell.cpp
#include "runtime/services/shell.hpp"

#include <unistd.h>

#include <system_error>

#include "runtime/executor.hpp"
#include "runtime/services.hpp"

namespace velto {

std::filesystem::path executable_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path();
}

ShellService::ShellService(ServiceEnv& env) : env_(env) {}

asio::awaitable<Result<nlohmann::json>> ShellService::call(std::string_view command, const nlohmann::json&) {
  // Reached only if the permission set ever granted the page a shell command; it does not.
  co_return unknown_service_command("shell", command);
}

Result<std::filesystem::path> ShellService::locate_sidecar(std::string_view name) const {
  const auto dir = executable_dir();
  if (dir.empty()) return fail("no se pudo determinar la carpeta del programa", "/proc/self/exe unreadable");
  const auto path = dir / "binaries" / std::string(name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return fail("no existe " + path.string(), path.string());
  if (::access(path.c_str(), X_OK) != 0) return fail("no es ejecutable: " + path.string(), path.string());
  return path;
}

Result<std::unique_ptr<ChildProcess>> ShellService::spawn(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args) {
  return ChildProcess::start(env_.executor.tasks(), program, args);
}

std::unique_ptr<HostService> make_shell_service(ServiceEnv& env) { return std::make_unique<ShellService>(env); }

}  // namespace velto
