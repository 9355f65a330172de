// src/runtime/window_bridge.cpp: the injected bridge script and the texts that
// cross between the host and the page in the window transport.
#include "runtime/window_bridge.hpp"

#include "runtime/call_nesting.hpp"

namespace velto {
namespace {

// Page code runs after this script and may replace globals; everything the
// transport needs is captured here first. The host answers each message through
// the promise postMessage returns, with reply_text's [ok, value]; listeners
// receive {event, payload}, the same shape the test host's event stream carries.
constexpr std::string_view kBridgeScript = R"js((() => {
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__VELTO_IPC__')) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velto;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const listeners = new Set();
  let nextId = 1;
  const reasonOf = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
  const settle = (text) => {
    const [ok, value] = parse(text);
    if (ok) return value;
    throw value;
  };
  const lost = (e) => { throw reasonOf(e); };

  const ipc = Object.freeze({
    invoke(cmd, args) {
      let answer;
      try {
        answer = post(stringify({ id: nextId++, cmd, args: args === undefined ? {} : args }));
      } catch (e) {
        return Promise.reject(reasonOf(e));
      }
      return answer.then(settle, lost);
    },
    emit(event, payload) {
      for (const handler of Array.from(listeners)) {
        try {
          handler({ event, payload });
        } catch (e) {
          console.error('[bridge] event listener failed:', e);
        }
      }
    },
    listen(handler) {
      if (typeof handler !== 'function') throw new TypeError('__VELTO_IPC__.listen needs a function');
      listeners.add(handler);
      return () => { listeners.delete(handler); };
    },
  });
  Object.defineProperty(window, '__VELTO_IPC__', { value: ipc, enumerable: false, configurable: false, writable: false });
})();
)js";

}  // namespace

std::string_view bridge_script() { return kBridgeScript; }

bool is_page_uri(std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) return false;
  const auto rest = uri.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

PageMessage decode_page_message(std::string_view text) {
  PageMessage m;
  // Refused unparsed, but answered: the page's promise is rejected, not left hanging.
  if (call_nesting_exceeds(text)) {
    CallHead head = read_call_head(text);
    if (head.id.is_number()) m.id = std::move(head.id);
    HostError refusal = too_deeply_nested(head.cmd, text.size());
    m.error = std::move(refusal.diagnostic);
    m.refusal = std::move(refusal.operator_text);
    return m;
  }
  auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    m.error = "message is not JSON";
    return m;
  }
  if (!doc.is_object()) {
    m.error = std::string("message is a JSON ") + doc.type_name() + ", not an object";
    return m;
  }
  const auto id = doc.find("id");
  if (id == doc.end() || !id->is_number()) {
    m.error = "message has no numeric id";
    return m;
  }
  m.id = *id;
  const auto cmd = doc.find("cmd");
  if (cmd == doc.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    m.error = "cmd is not a non-empty string";
    return m;
  }
  m.cmd = std::move(cmd->get_ref<std::string&>());
  // A non-object args is left to the bridge, which refuses it in the operator's words.
  // Moved out, not copied: the message is decoded once and its tree handed on.
  const auto args = doc.find("args");
  if (args != doc.end() && !args->is_null()) m.args = std::move(*args);
  else m.args = nlohmann::json::object();
  return m;
}

std::string script_json(const nlohmann::json& value) {
  // Replacing keeps one bad byte from a device or file from throwing on the UI thread.
  std::string out = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // U+2028 and U+2029 can only occur inside strings here, where \uXXXX means the same.
  for (std::size_t at = out.find("\xE2\x80"); at != std::string::npos; at = out.find("\xE2\x80", at)) {
    if (at + 2 < out.size() && (out[at + 2] == '\xA8' || out[at + 2] == '\xA9')) {
      out.replace(at, 3, out[at + 2] == '\xA8' ? "\\u2028" : "\\u2029");
      at += 6;
    } else {
      at += 2;
    }
  }
  return out;
}

std::string reply_text(const Result<nlohmann::json>& result) {
  if (!result.ok()) return "[false," + script_json(result.error().operator_text) + "]";
  return "[true," + script_json(result.value()) + "]";
}

std::string emit_script(std::string_view event, const nlohmann::json& payload) {
  return "window.__VELTO_IPC__&&window.__VELTO_IPC__.emit(" + script_json(std::string(event)) + "," +
         script_json(payload) + ");";
}

}  // namespace velto
