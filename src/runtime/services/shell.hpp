// src/runtime/services/shell.hpp: the shell service. It starts programs with an
// argument vector (never through a shell) and reports their output and end as
// events. The page holds no grant for it: the host's own commands use the C++
// interface below; page calls are refused.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/service.hpp"
#include "runtime/services/child_process.hpp"

namespace velto {

class ShellService final : public HostService {
 public:
  explicit ShellService(ServiceEnv& env);
  asio::awaitable<Result<nlohmann::json>> call(std::string_view command, const nlohmann::json& args) override;

  // A program shipped beside the executable as "binaries/{name}": its absolute
  // path once it is known to be an executable file, or why not.
  Result<std::filesystem::path> locate_sidecar(std::string_view name) const;

  Result<std::unique_ptr<ChildProcess>> spawn(const std::filesystem::path& program,
                                              const std::vector<std::string>& args);

 private:
  ServiceEnv& env_;
};

// The folder of the running executable (resources ship beside it), or empty.
std::filesystem::path executable_dir();

}  // namespace velto
