// src/lib/args.hpp: decoding of an own command's arguments by key and type. A
// missing key or a wrong type rejects the call, naming key and command, before
// any work starts.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace velto {

class Args {
 public:
  Args(const nlohmann::json& object, std::string_view command) : j_(object), cmd_(command) {}

  Result<std::string> text(std::string_view key) const;                   // required string
  Result<std::optional<std::string>> optional_text(std::string_view key) const;  // null == absent
  Result<std::vector<std::string>> text_list(std::string_view key) const;  // array of strings
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;     // array of 0..255

 private:
  HostError invalid(std::string_view key, std::string_view why) const;
  const nlohmann::json& j_;
  std::string_view cmd_;
};

}  // namespace velto
