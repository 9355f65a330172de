// src/lib/commands.cpp: the table of the 13 own commands: name, answer form,
// internal-failure text, and the body. Bodies decode their arguments in the
// order the protocol fixes; device work lives in src/hka_native, src/printing
// and src/pinpad and is wired here as it arrives.
#include <array>

#include "lib/dispatch.hpp"

namespace velto {
namespace {

using Json = nlohmann::json;
using Body = asio::awaitable<Result<Json>>;

#define VELTO_TRY(var, expr)            \
  auto var##_r = (expr);                \
  if (!var##_r.ok()) co_return std::move(var##_r).error(); \
  auto var = std::move(var##_r).value()

Body hka_run(const Args& a, CommandContext&, const CommandSpec& self) {
  VELTO_TRY(port, a.text("port"));
  VELTO_TRY(cmd, a.optional_text("cmd"));
  (void)port; (void)cmd;
  co_return command_not_available(self.name);
}

Body hka_with_commands(const Args& a, CommandContext&, const CommandSpec& self) {
  VELTO_TRY(port, a.text("port"));
  VELTO_TRY(commands, a.text_list("commands"));
  (void)port; (void)commands;
  co_return command_not_available(self.name);
}

Body hka_port_only(const Args& a, CommandContext&, const CommandSpec& self) {
  VELTO_TRY(port, a.text("port"));
  (void)port;
  co_return command_not_available(self.name);
}

Body hka_report(const Args& a, CommandContext&, const CommandSpec& self) {
  VELTO_TRY(port, a.text("port"));
  VELTO_TRY(kind, a.optional_text("kind"));
  (void)port; (void)kind;
  co_return command_not_available(self.name);
}

Body hka_detect_ports(const Args& a, CommandContext&, const CommandSpec& self) {
  VELTO_TRY(target, a.optional_text("targetSerial"));
  (void)target;
  co_return command_not_available(self.name);
}

Body raw_print(const Args& a, CommandContext&, const CommandSpec& self) {
  VELTO_TRY(mode, a.text("mode"));
  VELTO_TRY(target, a.text("target"));
  VELTO_TRY(data, a.bytes("data"));
  (void)mode; (void)target; (void)data;
  co_return command_not_available(self.name);
}

Body no_args(const Args&, CommandContext&, const CommandSpec& self) {
  co_return command_not_available(self.name);
}

Body sitef_agente(const Args& a, CommandContext&, const CommandSpec& self) {
  VELTO_TRY(conocido, a.optional_text("conocido"));
  (void)conocido;
  co_return command_not_available(self.name);
}

Body sitef_corregir_puerto(const Args& a, CommandContext&, const CommandSpec& self) {
  VELTO_TRY(ini, a.text("ini"));
  VELTO_TRY(ejecutable, a.text("ejecutable"));
  VELTO_TRY(puerto, a.text("puerto"));
  (void)ini; (void)ejecutable; (void)puerto;
  co_return command_not_available(self.name);
}

#undef VELTO_TRY

constexpr std::string_view kInternal = "Fallo interno";

const std::array<CommandSpec, 13> kCommands{{
    {"hka_run", AnswerForm::json_text, kInternal, hka_run},
    {"hka_emit", AnswerForm::json_text, kInternal, hka_with_commands},
    {"hka_config", AnswerForm::json_text, kInternal, hka_with_commands},
    {"hka_close_z", AnswerForm::json_text, kInternal, hka_port_only},
    {"hka_print_x", AnswerForm::json_text, kInternal, hka_port_only},
    {"hka_report", AnswerForm::json_text, kInternal, hka_report},
    {"hka_status", AnswerForm::json_text, kInternal, hka_port_only},
    {"hka_detect_ports", AnswerForm::json_text, "Fallo interno al detectar puertos", hka_detect_ports},
    {"raw_print", AnswerForm::plain, kInternal, raw_print},
    {"list_printers", AnswerForm::plain, kInternal, no_args},
    {"pinpad_puertos", AnswerForm::json_text, "Fallo interno al listar los puertos", no_args},
    {"sitef_agente", AnswerForm::json_text, "Fallo interno al buscar el agente de SiTef", sitef_agente},
    {"sitef_corregir_puerto", AnswerForm::plain, "Fallo interno al corregir el puerto", sitef_corregir_puerto},
}};

}  // namespace

std::span<const CommandSpec> own_commands() { return kCommands; }

}  // namespace velto
