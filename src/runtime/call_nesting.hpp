// src/runtime/call_nesting.hpp: how deep a page call's arguments may nest,
// checked on the call's text before it is parsed. nlohmann's parser is
// iterative, but copying, comparing and writing a value recurse once per level:
// a call nested 100,000 levels deep would end the host on its stack. Both
// transports ask here first and refuse a deeper call before any work.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

// Levels of arrays and objects in a call's `args`, the args object itself
// being the first. Far beyond anything the page sends; shallow enough that every
// recursive walk of an accepted value stays a few kilobytes of stack.
inline constexpr std::size_t kMaxArgsNesting = 256;

// True when arrays and objects in `text` nest deeper than `limit` levels.
// Brackets inside strings do not count. One pass, no allocation, no
// validation: for valid JSON the answer is exact, and invalid JSON is the
// parser's to refuse.
bool json_nesting_exceeds(std::string_view text, std::size_t limit);

// True when the text of one call (an object holding `args`: {id, cmd, args} in
// the window, {cmd, args} over HTTP) nests deeper than kMaxArgsNesting inside it.
bool call_nesting_exceeds(std::string_view call_text);

// What the transport still needs from a call refused unparsed: the top-level
// "id" (a number, else null) and "cmd" (a string, else empty). Read by a SAX
// pass that builds nothing, so the depth costs it no stack.
struct CallHead {
  nlohmann::json id;
  std::string cmd;
};
CallHead read_call_head(std::string_view call_text);

// The refusal of such a call, in the operator's words; `cmd` may be empty.
HostError too_deeply_nested(std::string_view cmd, std::size_t text_bytes);

}  // namespace velto
