// src/lib/commands.cpp: the table of the 13 own commands: name, answer form,
// internal-failure text, and the body. Bodies decode their arguments in the
// order the protocol fixes; device work lives in src/hka_native, src/printing
// and src/pinpad and is wired here as it arrives.
#include <array>

#include "lib/commands_hka.hpp"
#include "lib/commands_printing.hpp"
#include "lib/dispatch.hpp"

namespace velto {
namespace {

using Json = nlohmann::json;
using Body = asio::awaitable<Result<Json>>;

Body no_args(const Args&, CommandContext&, const CommandSpec& self) {
  co_return command_not_available(self.name);
}

Body sitef_agente(const Args& a, CommandContext&, const CommandSpec& self) {
  VELTO_CO_TRY(conocido, a.optional_text("conocido"));
  (void)conocido;
  co_return command_not_available(self.name);
}

Body sitef_corregir_puerto(const Args& a, CommandContext&, const CommandSpec& self) {
  VELTO_CO_TRY(ini, a.text("ini"));
  VELTO_CO_TRY(ejecutable, a.text("ejecutable"));
  VELTO_CO_TRY(puerto, a.text("puerto"));
  (void)ini; (void)ejecutable; (void)puerto;
  co_return command_not_available(self.name);
}

constexpr std::string_view kInternal = "Fallo interno";

const std::array<CommandSpec, 13> kCommands{{
    // The companion's answer is its own JSON text, handed on unchanged (plain string).
    {"hka_run", AnswerForm::plain, kInternal, hka_run_command},
    {"hka_emit", AnswerForm::plain, kInternal, hka_emit_command},
    {"hka_config", AnswerForm::plain, kInternal, hka_config_command},
    {"hka_close_z", AnswerForm::plain, kInternal, hka_close_z_command},
    {"hka_print_x", AnswerForm::plain, kInternal, hka_print_x_command},
    {"hka_report", AnswerForm::json_text, kInternal, hka_report_command},
    {"hka_status", AnswerForm::json_text, kInternal, hka_status_command},
    {"hka_detect_ports", AnswerForm::json_text, "Fallo interno al detectar puertos", hka_detect_ports_command},
    {"raw_print", AnswerForm::plain, kInternal, raw_print_command},
    {"list_printers", AnswerForm::plain, kInternal, list_printers_command},
    {"pinpad_puertos", AnswerForm::json_text, "Fallo interno al listar los puertos", no_args},
    {"sitef_agente", AnswerForm::json_text, "Fallo interno al buscar el agente de SiTef", sitef_agente},
    {"sitef_corregir_puerto", AnswerForm::plain, "Fallo interno al corregir el puerto", sitef_corregir_puerto},
}};

}  // namespace

std::span<const CommandSpec> own_commands() { return kCommands; }

}  // namespace velto
