// src/lib/args.cpp
#include "lib/args.hpp"

namespace velto {

// Reads one named argument from a command's JSON and checks its type before converting it, so a
// wrong type comes back as an error result naming the argument and the command, not as a JSON
// exception. Required readers treat an absent key and an explicit null alike, as an error; the
// optional one turns both into an empty optional. An empty text or list passes.
HostError Args::invalid(std::string_view key, std::string_view why) const {
  return fail("Argumento inválido `" + std::string(key) + "` del comando `" + std::string(cmd_) + "`: " +
              std::string(why));
}

Result<std::string> Args::text(std::string_view key) const {
  const auto it = j_.find(key);
  if (it == j_.end() || it->is_null()) return invalid(key, "falta el valor requerido.");
  if (!it->is_string()) return invalid(key, "se esperaba un texto.");
  return it->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
  const auto it = j_.find(key);
  if (it == j_.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return invalid(key, "se esperaba un texto o null.");
  return std::optional<std::string>{it->get<std::string>()};
}

Result<std::vector<std::string>> Args::text_list(std::string_view key) const {
  const auto it = j_.find(key);
  if (it == j_.end() || it->is_null()) return invalid(key, "falta la lista requerida.");
  if (!it->is_array()) return invalid(key, "se esperaba una lista de textos.");
  std::vector<std::string> out;
  out.reserve(it->size());
  for (const auto& v : *it) {
    // One wrong element rejects the whole list; the texts gathered so far are dropped.
    if (!v.is_string()) return invalid(key, "se esperaba una lista de textos.");
    out.push_back(v.get<std::string>());
  }
  return out;
}

Result<std::vector<std::uint8_t>> Args::bytes(std::string_view key) const {
  const auto it = j_.find(key);
  if (it == j_.end() || it->is_null()) return invalid(key, "falta la lista de bytes requerida.");
  if (!it->is_array()) return invalid(key, "se esperaba una lista de bytes (0 a 255).");
  std::vector<std::uint8_t> out;
  out.reserve(it->size());
  for (const auto& v : *it) {
    // The type test comes first, so -1 and 3.0 are refused before the value is read. The range
    // test must precede the narrowing cast, which would turn 256 into 0.
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 255)
      return invalid(key, "se esperaba una lista de bytes (0 a 255).");
    out.push_back(static_cast<std::uint8_t>(v.get<std::uint64_t>()));
  }
  return out;
}

}  // namespace velto
