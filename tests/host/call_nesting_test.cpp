// tests/host/call_nesting_test.cpp: the depth check on a call's text, and the
// window transport refusing a call nested 100,000 levels deep while still
// answering it; the test host's side is in test_host_http_test.cpp.
#include "runtime/call_nesting.hpp"

#include <gtest/gtest.h>

#include "deep_calls.hpp"
#include "runtime/window_bridge.hpp"
#include "test_app.hpp"

namespace velto {
namespace {

using nlohmann::json;
using testing_host::deep_calls;
using testing_host::deep_refusal;
using testing_host::nested_arrays;

TEST(CallNesting, CountsArraysAndObjectsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool exceeds;
  };
  const Case cases[] = {
      {"1", 0, false},
      {"[]", 1, false},
      {"[]", 0, true},
      {R"({"a":[{"b":[]}]})", 4, false},
      {R"({"a":[{"b":[]}]})", 3, true},
      {"[[],[],[]]", 2, false},                 // siblings do not add up
      {R"(["[[[[", "{{{{"])", 1, false},        // brackets inside strings
      {R"(["\"[[[[", "\\", "]"])", 1, false},   // escaped quote and backslash
      {R"(["\\"  , [[]]])", 2, true},           // the string ends after an escaped backslash
      {"]]]]][[", 2, false},                    // unbalanced: the parser's to refuse
      {nested_arrays(256), 256, false},
      {nested_arrays(257), 256, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(json_nesting_exceeds(c.text, c.limit), c.exceeds);
  }
}

TEST(CallNesting, TheLimitCountsFromTheArgsObject) {
  // args itself is level 1, so a value under it may nest 255 levels.
  const std::string within = R"({"id":1,"cmd":"store|set","args":{"value":)" + nested_arrays(255) + "}}";
  const std::string beyond = R"({"id":1,"cmd":"store|set","args":{"value":)" + nested_arrays(256) + "}}";
  EXPECT_FALSE(call_nesting_exceeds(within));
  EXPECT_TRUE(call_nesting_exceeds(beyond));
}

TEST(CallNesting, TheWindowRefusesADeepCallAndStillAnswersIt) {
  std::int64_t id = 40;
  for (const auto& c : deep_calls()) {
    SCOPED_TRACE(c.cmd);
    ++id;
    const std::string text = R"({"id":)" + std::to_string(id) + R"(,"cmd":")" + c.cmd + R"(","args":)" + c.args + "}";
    ASSERT_GT(text.size(), 200'000u);
    const PageMessage m = decode_page_message(text);
    EXPECT_EQ(m.id, id);
    EXPECT_FALSE(m.error.empty());
    EXPECT_EQ(m.refusal, deep_refusal(c.cmd));
    EXPECT_TRUE(m.args.is_null());
    EXPECT_EQ(reply_text(Result<json>(fail(m.refusal))), "[false,\"" + deep_refusal(c.cmd) + "\"]");
  }
  // The id and cmd may come after the deep part.
  const PageMessage late = decode_page_message(R"({"args":{"v":)" + nested_arrays(100'000) + R"(},"cmd":"app|name","id":9})");
  EXPECT_EQ(late.id, 9);
  EXPECT_EQ(late.refusal, deep_refusal("app|name"));
  // Nothing to name: the refusal still reads as a sentence.
  const PageMessage bare = decode_page_message(R"({"id":3,"args":)" + nested_arrays(100'000) + "}");
  EXPECT_EQ(bare.id, 3);
  EXPECT_EQ(bare.refusal, "Los argumentos de la llamada superan los 256 niveles de anidamiento; no se atendió la llamada.");
}

// A value at the limit goes the whole way: decoded from the window's text,
// kept, handed back, saved and read again by a new application.
TEST(CallNesting, AValueAtTheLimitIsKeptSavedAndReturned) {
  testing_host::TestApp t;
  const std::string value = nested_arrays(255);
  const PageMessage m = decode_page_message(R"({"id":1,"cmd":"store|set","args":{"path":"a.dat","key":"k","value":)" +
                                            value + "}}");
  ASSERT_TRUE(m.error.empty()) << m.error;
  t.ok(m.cmd, m.args);
  t.ok("store|save", {{"path", "a.dat"}});
  auto again = testing_host::make_app(t.tmp.path());
  auto got = testing_host::call(*again, "store|get", {{"path", "a.dat"}, {"key", "k"}});
  ASSERT_TRUE(got.ok()) << got.error().operator_text;
  EXPECT_EQ(got->at("value").dump(), value);
  t.ok("event|emit", {{"event", "x"}, {"payload", json::parse(value)}});
}

}  // namespace
}  // namespace velto
