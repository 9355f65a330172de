// src/runtime/services/process.cpp: the process service: exit at once with a
// code, or restart the same executable with the same arguments (after an update).
// Nothing is flushed but stderr: the journals live in the database, which SQLite
// keeps consistent across an abrupt end.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "runtime/services.hpp"
#include "runtime/call_args.hpp"

using nlohmann::json;

namespace velto {
namespace {

// The arguments the process was started with, NUL-separated in /proc/self/cmdline.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::ostringstream raw;
  raw << in.rdbuf();
  std::vector<std::string> out;
  std::string arg;
  for (const char c : raw.str()) {
    if (c == '\0') {
      out.push_back(std::move(arg));
      arg.clear();
    } else {
      arg.push_back(c);
    }
  }
  if (!arg.empty()) out.push_back(std::move(arg));
  return out;
}

class ProcessService final : public HostService {
 public:
  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    const CallArgs a(args, "process", command);
    if (command == "exit") {
      auto code = a.optional_integer("code");
      if (!code) co_return std::move(code).error();
      const std::int64_t c = code->value_or(0);
      if (c < INT_MIN || c > INT_MAX) co_return a.invalid("code", "el código de salida está fuera de rango.");
      std::fflush(stderr);
      ::_exit(static_cast<int>(c));
    }
    if (command == "restart") {
      std::vector<std::string> arguments = own_arguments();
      if (arguments.empty()) co_return fail("No se pudo reiniciar la aplicación.", "/proc/self/cmdline is empty");
      std::vector<char*> argv;
      for (auto& s : arguments) argv.push_back(s.data());
      argv.push_back(nullptr);
      std::fflush(stderr);
      ::execv("/proc/self/exe", argv.data());
      co_return fail("No se pudo reiniciar la aplicación.", std::string("execv(/proc/self/exe): ") + std::strerror(errno));
    }
    co_return unknown_service_command("process", command);
  }
};

}  // namespace

std::unique_ptr<HostService> make_process_service(ServiceEnv&) { return std::make_unique<ProcessService>(); }

}  // namespace velto
