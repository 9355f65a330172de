// src/runtime/call_args.hpp: decoding of a page call's arguments by key and
// type, for host services and own commands alike. A missing key or a wrong type
// refuses the call, naming the key and the command, before any work starts.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace velto {

class CallArgs {
 public:
  CallArgs(const nlohmann::json& object, std::string call_name);  // "hka_status"
  CallArgs(const nlohmann::json& object, std::string_view service, std::string_view command);  // "fs|write_file"

  Result<std::string> text(std::string_view key) const;  // required string
  Result<std::optional<std::string>> optional_text(std::string_view key) const;  // null == absent
  Result<bool> flag(std::string_view key, bool absent) const;  // optional bool
  Result<std::int64_t> integer(std::string_view key) const;    // required whole number
  Result<std::optional<std::int64_t>> optional_integer(std::string_view key) const;
  Result<std::uint64_t> length(std::string_view key) const;  // optional, >= 0, default 0
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  Result<nlohmann::json> value(std::string_view key) const;  // present, any JSON (null too)
  const nlohmann::json* find(std::string_view key) const;    // null when absent or null
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;  // required array of 0..255
  // `data` as an array of bytes 0..255, or `dataBase64` as standard Base64.
  Result<std::vector<std::uint8_t>> data() const;

  HostError invalid(std::string_view key, std::string_view why) const;
  std::string_view command() const;  // "write_file" of "fs|write_file"

 private:
  const nlohmann::json& j_;
  std::string name_;  // the command as the page named it
};

}  // namespace velto
