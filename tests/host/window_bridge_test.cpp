// Window transport texts: what the page may post, what the host answers,
// and which URIs count as the page's own origin.
#include "runtime/window_bridge.hpp"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(WindowBridge, DecodesWellFormedCalls) {
  const auto m = decode_page_message(R"({"id":7,"cmd":"sql|select","args":{"db":"sqlite:pos.db"}})");
  EXPECT_TRUE(m.error.empty()) << m.error;
  EXPECT_EQ(m.id, 7);
  EXPECT_EQ(m.cmd, "sql|select");
  EXPECT_EQ(m.args, (nlohmann::json{{"db", "sqlite:pos.db"}}));

  for (const char* absent : {R"({"id":1,"cmd":"hka_status"})", R"({"id":1,"cmd":"hka_status","args":null})"}) {
    SCOPED_TRACE(absent);
    const auto a = decode_page_message(absent);
    EXPECT_TRUE(a.error.empty()) << a.error;
    EXPECT_EQ(a.args, nlohmann::json::object());
  }
}

TEST(WindowBridge, RefusesMalformedMessages) {
  struct Case {
    const char* text;
    bool named;  // an id was read, so the refusal names the call in the log
  };
  const Case cases[] = {
      {"not json", false},
      {R"("a string")", false},
      {R"([1, "app|version", {}])", false},
      {R"({"cmd":"app|version"})", false},
      {R"({"id":"1","cmd":"app|version"})", false},
      {R"({"id":1})", true},
      {R"({"id":1,"cmd":""})", true},
      {R"({"id":1,"cmd":42})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto m = decode_page_message(c.text);
    EXPECT_FALSE(m.error.empty());
    EXPECT_EQ(!m.id.is_null(), c.named);
  }
}

TEST(WindowBridge, RepliesCarryValueOrOperatorText) {
  EXPECT_EQ(reply_text(Result<nlohmann::json>(nlohmann::json{{"a", 1}})), R"([true,{"a":1}])");
  EXPECT_EQ(reply_text(Result<nlohmann::json>(nlohmann::json(nullptr))), "[true,null]");
  EXPECT_EQ(reply_text(Result<nlohmann::json>(fail("Sin papel.", "port /dev/ttyS0 errno 5"))),
            R"([false,"Sin papel."])");
}

TEST(WindowBridge, ScriptJsonSurvivesLineSeparatorsAndBadBytes) {
  // U+2028 / U+2029 end a line in older script parsers; a stray byte from a device
  // must not throw on the UI thread.
  EXPECT_EQ(script_json("a\u2028b\u2029c"), R"("a\u2028b\u2029c")");
  EXPECT_EQ(script_json(std::string("caf\xC3\xA9 \xFF")), "\"caf\xC3\xA9 \xEF\xBF\xBD\"");
  EXPECT_EQ(script_json("\"</script>\\"), R"("\"</script>\\")");
  EXPECT_EQ(emit_script("fiscal://line", {{"text", "x\u2028"}}),
            R"(window.__VELTO_IPC__&&window.__VELTO_IPC__.emit("fiscal://line",{"text":"x\u2028"});)");
}

TEST(WindowBridge, OnlyThePageOriginIsOurs) {
  const struct {
    const char* uri;
    bool ours;
  } cases[] = {
      {"velto://app/index.html", true}, {"velto://app/", true},          {"velto://app", true},
      {"velto://app?x=1", true},        {"velto://app.evil/", false},    {"velto://app@evil/", false},
      {"velto://app:1/", false},        {"velto://other/", false},       {"https://app/", false},
      {"about:blank", false},           {"", false},                     {"xvelto://app/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(is_page_uri(c.uri), c.ours);
  }
}

}  // namespace
}  // namespace velto
