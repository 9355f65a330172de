// tests/host/deep_calls.hpp: calls nested far deeper than the bridge takes, one
// per service and own command, as texts (a value this deep cannot be built as
// JSON without the recursion it is meant to show).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velto::testing_host {

inline constexpr std::size_t kDeep = 100'000;  // about 200 KB of brackets

// `levels` arrays, one inside the other.
inline std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct DeepCall {
  std::string cmd;
  std::string args;  // JSON text of the args object
};

// Each command with its deep argument where the page would put a value.
inline std::vector<DeepCall> deep_calls(std::size_t levels = kDeep) {
  const std::string v = nested_arrays(levels);
  return {
      {"event|emit", R"({"event":"x","payload":)" + v + "}"},
      {"event|emit_to", R"({"target":"main","event":"x","payload":)" + v + "}"},
      {"sql|load", R"({"db":)" + v + "}"},
      {"sql|execute", R"({"db":"sqlite:pos.db","query":"select ?","values":)" + v + "}"},
      {"store|set", R"({"path":"a.dat","key":"k","value":)" + v + "}"},
      {"store|save", R"({"path":)" + v + "}"},
      {"fs|write_file", R"({"path":"$DOWNLOAD/x","data":)" + v + "}"},
      {"opener|open_url", R"({"url":)" + v + "}"},
      {"path|join", R"({"paths":)" + v + "}"},
      {"process|exit", R"({"code":)" + v + "}"},
      {"app|version", R"({"x":)" + v + "}"},
      {"updater|check", R"({"progress":)" + v + "}"},
      {"window|set_fullscreen", R"({"value":)" + v + "}"},
      {"shell|execute", R"({"args":)" + v + "}"},
      {"hka_status", R"({"port":)" + v + "}"},
      {"raw_print", R"({"mode":"tcp","target":"127.0.0.1:9","data":)" + v + "}"},
  };
}

inline std::string deep_refusal(std::string_view cmd) {
  return "Los argumentos del comando " + std::string(cmd) +
         " superan los 256 niveles de anidamiento; no se atendió la llamada.";
}

}  // namespace velto::testing_host
