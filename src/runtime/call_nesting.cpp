// src/runtime/call_nesting.cpp
#include "runtime/call_nesting.hpp"

namespace velto {

// Judges a call by its raw text, before a parser sees it, and recovers enough of a refused one to
// answer it. The scan tracks only the depth of open brackets and whether it is inside a string;
// call_nesting_exceeds() runs it with the limit for a whole call. For a refused call,
// read_call_head() takes the id and command from the same text and too_deeply_nested() words the
// refusal.
bool json_nesting_exceeds(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;  // the escaped character, '"' or '\\' included, is skipped
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        // With a limit of 2, "[[" passes and a third "[" returns at once, leaving the rest unread.
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;  // unbalanced text: the parser refuses it
        break;
      default:
        break;
    }
  }
  return false;
}

bool call_nesting_exceeds(std::string_view call_text) {
  // In {"args":{}} the call's brace is level 1 and args is level 2, so 256 levels of arguments
  // need a limit of 257.
  return json_nesting_exceeds(call_text, kMaxArgsNesting + 1);  // + the call object around args
}

namespace {

// Keeps the first "id" and "cmd" found at the top level and ignores the rest.
class HeadReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  CallHead head;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t v) override { return id(v); }
  bool number_unsigned(number_unsigned_t v) override { return id(v); }
  bool number_float(number_float_t v, const string_t&) override { return id(v); }
  bool string(string_t& v) override {
    // Depth 1 is directly inside the call object, so a "cmd" nested in args is passed over.
    if (depth_ == 1 && key_ == "cmd" && !has_cmd_) {
      head.cmd = v;
      has_cmd_ = true;
    }
    return more();
  }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return ++depth_, true; }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return ++depth_, true; }
  bool end_array() override { return --depth_, true; }
  bool key(string_t& k) override {
    // Nested keys are not kept, so key_ goes on naming the top-level member being read.
    if (depth_ == 1) key_ = k;
    return true;
  }
  // Returning false ends the pass without throwing; what was read before the error stays in head.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool id(const nlohmann::json& v) {
    // A null head.id doubles as the mark for "not found yet", so no separate flag is needed.
    if (depth_ == 1 && key_ == "id" && head.id.is_null()) head.id = v;
    return more();
  }
  // Stops the pass once both are known: the rest is what was refused.
  bool more() const { return !(has_cmd_ && !head.id.is_null()); }

  std::size_t depth_ = 0;
  std::string key_;
  bool has_cmd_ = false;
};

}  // namespace

CallHead read_call_head(std::string_view call_text) {
  HeadReader reader;
  // The result is not checked: false means either that more() stopped the pass or that the text is
  // broken, and head holds what was found in both cases.
  nlohmann::json::sax_parse(call_text, &reader, nlohmann::json::input_format_t::json, /*strict=*/false);
  return std::move(reader.head);
}

HostError too_deeply_nested(std::string_view cmd, std::size_t text_bytes) {
  const std::string limit = std::to_string(kMaxArgsNesting);
  const std::string named = cmd.empty() ? std::string("de la llamada") : "del comando " + std::string(cmd);
  return fail("Los argumentos " + named + " superan los " + limit +
                  " niveles de anidamiento; no se atendió la llamada.",
              "call of " + std::to_string(text_bytes) + " bytes nested deeper than " + limit +
                  " levels, refused before parsing");
}

}  // namespace velto
