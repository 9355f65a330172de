// src/runtime/window_bridge.hpp: the window transport's wire without the web
// view: the script injected at document start, decoding a page message, the
// answer to a call and the script that delivers an event. No GUI code lives here.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

// The page's own origin; every page file is served under it.
inline constexpr std::string_view kPageScheme = "velto";
inline constexpr std::string_view kPageOrigin = "velto://app";
inline constexpr std::string_view kPageHandler = "velto";  // script message handler name

// Defines window.__VELTO_IPC__ (invoke, settle, emit, listen). Runs at document
// start in the top frame, before any page script, so it captures what it uses.
std::string_view bridge_script();

// True for velto://app itself and anything under it; false for look-alikes such
// as "velto://app.other/" or "velto://app@other/".
bool is_page_uri(std::string_view uri);

// One message posted by the page: a JSON text {id, cmd, args}.
struct PageMessage {
  nlohmann::json id;    // a JSON number naming the call in logs; null when there is none
  std::string cmd;
  nlohmann::json args;  // as posted; absent or null become {}
  std::string error;    // why the message is unusable (for the log); empty when it is a call
  std::string refusal = "Llamada inválida al puente.";  // the page's rejection when `error` is set
};
PageMessage decode_page_message(std::string_view text);

// JSON text safe to splice into a script: invalid UTF-8 is replaced, and U+2028
// and U+2029 are escaped.
std::string script_json(const nlohmann::json& value);

// The answer to one call, returned through the promise of the page's postMessage:
// the JSON text [true, value], or [false, operator_text] for a rejection.
std::string reply_text(const Result<nlohmann::json>& result);

// `window.__VELTO_IPC__.emit(event, payload)`.
std::string emit_script(std::string_view event, const nlohmann::json& payload);

}  // namespace velto
