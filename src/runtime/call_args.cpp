// src/runtime/call_args.cpp
#include "runtime/call_args.hpp"

#include <sodium.h>

#include <limits>

namespace velto {

// Reads one page call's arguments by key and turns them into C++ values or a refusal. Except for
// value(), the readers look keys up through find(), which treats an explicit null as an absent
// key, then check the JSON type. Errors are built by invalid(), so a refusal names both the key
// and the call. The JSON object is held by reference and must outlive this reader.
CallArgs::CallArgs(const nlohmann::json& object, std::string call_name) : j_(object), name_(std::move(call_name)) {}

// The name is joined with a bar so that command() can split it again: "fs" and "write_file" give
// "fs|write_file".
CallArgs::CallArgs(const nlohmann::json& object, std::string_view service, std::string_view command)
    : CallArgs(object, std::string(service) + "|" + std::string(command)) {}

HostError CallArgs::invalid(std::string_view key, std::string_view why) const {
  return fail("Argumento inválido `" + std::string(key) + "` del comando `" + name_ + "`: " + std::string(why));
}

// The view points into name_, so it must not outlive this object. A name without a bar comes back
// whole.
std::string_view CallArgs::command() const {
  const std::string_view name = name_;
  const auto bar = name.find('|');
  return bar == std::string_view::npos ? name : name.substr(bar + 1);
}

const nlohmann::json* CallArgs::find(std::string_view key) const {
  // Arguments that are not an object act as an object with no keys, so required readers refuse and
  // optional ones give their default.
  if (!j_.is_object()) return nullptr;
  const auto it = j_.find(key);
  // The pointer leads into the caller's JSON, not to a copy.
  return it == j_.end() || it->is_null() ? nullptr : &*it;
}

Result<std::string> CallArgs::text(std::string_view key) const {
  const auto* v = find(key);
  if (!v) return invalid(key, "falta el valor requerido.");
  if (!v->is_string()) return invalid(key, "se esperaba un texto.");
  return v->get<std::string>();
}

Result<std::optional<std::string>> CallArgs::optional_text(std::string_view key) const {
  const auto* v = find(key);
  if (!v) return std::optional<std::string>{};
  if (!v->is_string()) return invalid(key, "se esperaba un texto o null.");
  return std::optional<std::string>{v->get<std::string>()};
}

// `absent` is the answer for a missing or null key; a value of the wrong type is still refused,
// not replaced by it.
Result<bool> CallArgs::flag(std::string_view key, bool absent) const {
  const auto* v = find(key);
  if (!v) return absent;
  if (!v->is_boolean()) return invalid(key, "se esperaba true o false.");
  return v->get<bool>();
}

Result<std::optional<std::int64_t>> CallArgs::optional_integer(std::string_view key) const {
  const auto* v = find(key);
  if (!v) return std::optional<std::int64_t>{};
  if (v->is_number_integer()) {
    // An unsigned value above 9223372036854775807 would turn negative in the conversion below, so
    // it is refused first.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return invalid(key, "el número es demasiado grande.");
    return std::optional<std::int64_t>{v->get<std::int64_t>()};
  }
  // The page's numbers are doubles: 3.0 is a whole number, 3.5 is not.
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (d == static_cast<double>(static_cast<std::int64_t>(d)) && d >= -9.0e15 && d <= 9.0e15)
      return std::optional<std::int64_t>{static_cast<std::int64_t>(d)};
  }
  return invalid(key, "se esperaba un número entero.");
}

// Builds on optional_integer, so 3.0 is accepted as 3 here too; what it adds is a refusal when the
// optional is empty.
Result<std::int64_t> CallArgs::integer(std::string_view key) const {
  auto r = optional_integer(key);
  if (!r) return std::move(r).error();
  if (!*r) return invalid(key, "falta el valor requerido.");
  return **r;
}

Result<std::uint64_t> CallArgs::length(std::string_view key) const {
  auto r = optional_integer(key);
  if (!r) return std::move(r).error();
  if (!*r) return std::uint64_t{0};
  // Checked before the cast, which would turn -1 into a huge unsigned value.
  if (**r < 0) return invalid(key, "se esperaba un número entero no negativo.");
  return static_cast<std::uint64_t>(**r);
}

Result<std::vector<std::string>> CallArgs::text_list(std::string_view key) const {
  const auto* v = find(key);
  if (!v) return invalid(key, "falta la lista requerida.");
  if (!v->is_array()) return invalid(key, "se esperaba una lista de textos.");
  std::vector<std::string> out;
  out.reserve(v->size());
  // One element of another type refuses the whole list, so a partial list is never returned. An
  // empty array gives an empty list.
  for (const auto& e : *v) {
    if (!e.is_string()) return invalid(key, "se esperaba una lista de textos.");
    out.push_back(e.get<std::string>());
  }
  return out;
}

Result<nlohmann::json> CallArgs::value(std::string_view key) const {
  // Asks contains() and not find(), because null is a valid value here and must be returned, not
  // refused.
  if (!j_.is_object() || !j_.contains(key)) return invalid(key, "falta el valor requerido.");
  return j_.at(key);
}

Result<std::vector<std::uint8_t>> CallArgs::bytes(std::string_view key) const {
  const auto* v = find(key);
  if (!v) return invalid(key, "falta la lista de bytes requerida.");
  if (!v->is_array()) return invalid(key, "se esperaba una lista de bytes (0 a 255).");
  std::vector<std::uint8_t> out;
  out.reserve(v->size());
  for (const auto& e : *v) {
    // The type check comes first because get() throws on a string. 256, -1 and 1.0 are all
    // refused.
    if (!e.is_number_integer() || e.get<std::int64_t>() < 0 || e.get<std::int64_t>() > 255)
      return invalid(key, "se esperaba una lista de bytes (0 a 255).");
    out.push_back(static_cast<std::uint8_t>(e.get<std::int64_t>()));
  }
  return out;
}

Result<std::vector<std::uint8_t>> CallArgs::data() const {
  // `data` wins when both keys are present, and a malformed one is refused without trying
  // dataBase64. A null `data` counts as absent and falls through.
  if (find("data")) return bytes("data");
  const auto* b = find("dataBase64");
  if (!b) return invalid("data", "falta el contenido (data o dataBase64).");
  if (!b->is_string()) return invalid("dataBase64", "se esperaba un texto en Base64.");
  const auto& text = b->get_ref<const std::string&>();
  // Four characters carry three bytes, and the extra three cover what the division drops. "TWFu"
  // has 4 characters, so 6 bytes are reserved and 3 are used.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  // No characters are set to be ignored and no end pointer is given, so the whole text must
  // decode: a line break or missing padding refuses it.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return invalid("dataBase64", "el texto no es Base64 válido.");
  out.resize(len);
  return out;
}

}  // namespace velto
