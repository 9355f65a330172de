// src/lib/commands.cpp: the table of the 13 own commands: name, answer form,
// internal-failure text, and the body. Bodies decode their arguments in the
// order the protocol fixes; device work lives in src/hka_native, src/printing
// and src/pinpad and is wired here as it arrives.
#include <array>

#include "lib/commands_hka.hpp"
#include "lib/commands_pinpad.hpp"
#include "lib/commands_printing.hpp"
#include "lib/dispatch.hpp"

namespace velto {
namespace {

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
    {"pinpad_puertos", AnswerForm::json_text, "Fallo interno al listar los puertos", pinpad_puertos_command},
    {"sitef_agente", AnswerForm::json_text, "Fallo interno al buscar el agente de SiTef", sitef_agente_command},
    {"sitef_corregir_puerto", AnswerForm::plain, "Fallo interno al corregir el puerto",
     sitef_corregir_puerto_command},
}};

}  // namespace

std::span<const CommandSpec> own_commands() { return kCommands; }

}  // namespace velto
