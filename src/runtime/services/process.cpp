// src/runtime/services/process.cpp: the process service: exit at once with a
// code, or restart with the same arguments (after an update: the installed build
// when it is newer, else this executable again). Nothing is flushed but stdio:
// the journals live in the database, which SQLite keeps consistent across an
// abrupt end.
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "context/app_context.hpp"
#include "runtime/log.hpp"
#include "runtime/paths.hpp"
#include "runtime/service_table.hpp"
#include "runtime/services.hpp"
#include "runtime/services/process_exec.hpp"
#include "runtime/services/update_launch.hpp"

using nlohmann::json;

namespace velto {
namespace {

class ProcessService final : public HostService {
 public:
  explicit ProcessService(ServiceEnv& env) : env_(env) {}

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    static const CommandTable<ProcessService> table{
        "process",
        RunsOn::task,
        {{"exit", &ProcessService::exit}, {"restart", &ProcessService::restart}},
    };
    co_return co_await call_command(*this, table, env_.executor, command, args);
  }

 private:
  Result<json> exit(const CallArgs& a) {
    auto code = a.optional_integer("code");
    if (!code) return std::move(code).error();
    const std::int64_t c = code->value_or(0);
    if (c < INT_MIN || c > INT_MAX) return a.invalid("code", "el código de salida está fuera de rango.");
    std::fflush(stderr);
    ::_exit(static_cast<int>(c));
  }

  // Returns only when no exec took place.
  Result<json> restart(const CallArgs&) {
    const std::vector<std::string> arguments = own_arguments();
    if (arguments.empty()) return fail("No se pudo reiniciar la aplicación.", "/proc/self/cmdline is empty");
    const std::string& running = env_.context.identity.version;
    if (env_.context.updater.launch_installed) {
      auto chosen = choose_installed_build(env_.paths.config_dir / kUpdatesFolderName, running, launched_build_version());
      if (!chosen) {
        log_info(kTag, "restarting the running build " + running + ": " + chosen.error().diagnostic);
      } else if (*chosen) {
        const InstalledBuild& build = **chosen;
        log_info(kTag, "restarting into the installed build " + build.version + " (" + build.executable.string() + ")");
        const HostError e = exec_replacing_process(build.executable, arguments, {{kLaunchedBuildVariable, build.version}});
        log_warn(kTag, "restarting the running build " + running + " instead: " + e.diagnostic);
      }
    }
    return exec_replacing_process("/proc/self/exe", arguments);  // the bridge logs the diagnostic
  }

  static constexpr std::string_view kTag = "process";
  ServiceEnv& env_;
};

}  // namespace

std::unique_ptr<HostService> make_process_service(ServiceEnv& env) { return std::make_unique<ProcessService>(env); }

}  // namespace velto
