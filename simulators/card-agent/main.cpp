// simulators/card-agent/main.cpp: the card agent simulator, built as an
// executable named e-sitef so that the till finds it as it finds the real agent
// (by the name of the process's own executable). Copied into a folder beside its
// CliSitef.ini, it serves the agent's local HTTP API on 127.0.0.1 and reaches the
// pin pad on the port that ini names. README.md has the API and the faults.
//
// Port: --port N, else VELTO_CARD_AGENT_PORT, else the one of its last run in
// this folder (a restart by the till keeps it), else 5000; 0 picks a free one.
// Prints "HTTP 127.0.0.1:PORT" on stdout once it listens. It ends by itself when
// its folder disappears, so a copy restarted by the till never outlives a test,
// and with --exit-on-stdin-eof when its stdin closes. --pinpad-timeout-ms N: how
// long it waits for the pin pad's answer (default 3000).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <thread>

#include "agent.hpp"
#include "http_server.hpp"
#include "pinpad_link.hpp"

namespace {

std::string own_folder() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

void leave_with_folder(const std::string& folder) {
  std::thread([folder] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      struct stat st{};
      if (::stat(folder.c_str(), &st) != 0) {
        std::fprintf(stderr, "[card-agent] folder gone: leaving\n");
        std::_Exit(0);
      }
    }
  }).detach();
}

void leave_with_stdin() {
  std::thread([] {
    char buf[256];
    while (::read(0, buf, sizeof buf) > 0) {
    }
    std::fprintf(stderr, "[card-agent] stdin closed: leaving\n");
    std::_Exit(0);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  agent_sim::AgentConfig config;
  config.folder = own_folder();
  int port = -1;
  bool exit_on_stdin_eof = false;  // whoever started it holds stdin open for as long as it should run
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (k == "--exit-on-stdin-eof") exit_on_stdin_eof = true;
    else if (k == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (k == "--pinpad-timeout-ms" && i + 1 < argc) config.pinpad_timeout_ms = std::atoi(argv[++i]);
  }
  if (port < 0) {
    if (const char* env = std::getenv("VELTO_CARD_AGENT_PORT"); env && *env) port = std::atoi(env);
  }
  if (port < 0) {
    const int remembered = agent_sim::Agent::remembered_port(config.folder);
    port = remembered > 0 ? remembered : 5000;
  }
  config.pinpad_port = agent_sim::read_pinpad_port(config.folder + "/CliSitef.ini");

  int bound = 0;
  const int listener = agent_sim::listen_loopback(port, bound);
  if (listener < 0) {
    std::fprintf(stderr, "[card-agent] cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  config.port = bound;
  std::ofstream(config.folder + "/e-sitef.pid") << ::getpid() << "\n";
  agent_sim::Agent agent(config);
  leave_with_folder(config.folder);
  if (exit_on_stdin_eof) leave_with_stdin();
  std::printf("HTTP 127.0.0.1:%d\n", bound);
  std::fflush(stdout);
  std::fprintf(stderr, "[card-agent] listening on 127.0.0.1:%d, pin pad on «%s»\n", bound, config.pinpad_port.c_str());
  agent_sim::serve_forever(listener, [&agent](const agent_sim::HttpRequest& req) {
    try {
      return agent.handle(req);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[card-agent] error handling %s: %s\n", req.path.c_str(), e.what());
      agent_sim::HttpReply r;
      r.status = 400;
      r.body = R"({"message":"Petición inválida."})";
      return r;
    }
  });
}
