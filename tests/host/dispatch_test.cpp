// Own-command dispatch: exact names, argument decoding before any work, one
// task per call, worker failures answered as "Fallo interno".
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>

#include "lib/dispatch.hpp"

namespace velto {
// Calls dispatch_command directly, both on the application's own command table and on a small
// table made here. The fixture builds a whole application from the fixture page and hands its
// executor to the commands through one CommandContext. Dispatch reports at once whether the name
// exists; the answer comes through a callback, which call() turns back into a plain return value.
// Bad arguments and failing workers are therefore answers, while an unknown name gives no answer
// at all.
const AssetTable& test_asset_table();
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = build_app_context(test_asset_table());
    ASSERT_TRUE(ctx.ok());
    ApplicationBuilder b;
    const auto tmp = std::filesystem::temp_directory_path() / "velto-dispatch-test";
    app_ = b.paths(HostPaths{tmp / "config", tmp / "Downloads"}).build(std::move(ctx).value());
    cctx_ = std::make_unique<CommandContext>(CommandContext{*app_, app_->executor()});
  }

  // Dispatches and waits; nullopt when the name is unknown.
  std::optional<Result<json>> call(std::span<const CommandSpec> table, std::string_view name, json args) {
    std::promise<Result<json>> p;
    auto f = p.get_future();
    // The callback holds p by reference, so after a false return it must not run later: p is gone
    // by then.
    if (!dispatch_command(table, *cctx_, name, std::move(args),
                          [&p](Result<json> r) { p.set_value(std::move(r)); }))
      return std::nullopt;
    // A late answer records a failure, but get() still waits for it, which keeps p alive for the
    // callback.
    EXPECT_EQ(f.wait_for(10s), std::future_status::ready);
    return f.get();
  }

  std::unique_ptr<Application> app_;
  // Declared after app_ so that it is destroyed first; it is built from *app_.
  std::unique_ptr<CommandContext> cctx_;
};

TEST_F(Dispatch, NamesMatchExactly) {
  for (const auto* name : {"hka_statuz", "HKA_STATUS", "hka_status ", "hka_", "", "raw_print\n"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(call(own_commands(), name, json::object()).has_value());
  }
  // Change this count together with the command table.
  EXPECT_EQ(own_commands().size(), 13u);
}

TEST_F(Dispatch, RefusesBadArgumentsNamingKeyAndCommand) {
  struct Case { const char* cmd; json args; const char* key; };
  const Case cases[] = {
      {"hka_status", json::object(), "port"},
      {"hka_status", {{"port", 3}}, "port"},
      {"hka_report", {{"port", "/dev/ttyS0"}, {"kind", 7}}, "kind"},
      {"hka_emit", {{"port", "/dev/ttyS0"}, {"commands", {"A", 1}}}, "commands"},
      {"raw_print", {{"mode", "tcp"}, {"target", "x:9100"}, {"data", {0, 256}}}, "data"},
      {"raw_print", {{"mode", "tcp"}, {"target", "x:9100"}, {"data", {-1}}}, "data"},
      {"raw_print", {{"mode", "tcp"}, {"target", "x:9100"}, {"data", {1.5}}}, "data"},
      {"sitef_corregir_puerto", {{"ini", "a"}, {"ejecutable", "b"}}, "puerto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump());
    auto r = call(own_commands(), c.cmd, c.args);
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(r->ok());
    const auto& text = r->error().operator_text;
    EXPECT_NE(text.find(std::string("`") + c.key + "`"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("`") + c.cmd + "`"), std::string::npos) << text;
  }
}

TEST_F(Dispatch, OptionalTextTakesNullAndAbsentAlike) {
  // Both reach the command's body: neither is refused as an argument error.
  for (const json& args : {json{{"port", "/dev/null"}, {"kind", nullptr}}, json{{"port", "/dev/null"}},
                           json{{"port", "/dev/null"}, {"kind", "Z"}}}) {
    SCOPED_TRACE(args.dump());
    auto r = call(own_commands(), "hka_report", args);
    ASSERT_TRUE(r.has_value());
    // A command on /dev/null may fail in its own way; only an argument refusal would show that
    // kind was decoded wrongly.
    if (!r->ok()) {
      EXPECT_EQ(r->error().operator_text.find("Argumento inválido"), std::string::npos);
    }
  }
}

// Two calls whose work waits for the other: both finish only if they run at once.
asio::awaitable<Result<json>> meet(const Args&, CommandContext& ctx, const CommandSpec& self) {
  // Static so that both calls share it. It is never reset, and a third call would count below
  // zero, so meet can run only twice in a process.
  static std::latch both(2);
  auto work = []() -> Result<json> {
    both.count_down();
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    // Polls instead of blocking, so that calls run one after the other end in "alone" after 10
    // seconds rather than hang.
    while (!both.try_wait())
      if (std::chrono::steady_clock::now() > give_up) return fail("alone");
    return json("met");
  };
  co_return co_await run_on_worker(ctx, self, work);
}

asio::awaitable<Result<json>> explode(const Args&, CommandContext& ctx, const CommandSpec& self) {
  auto work = [cause = std::string("puerto roto")]() -> Result<json> { throw std::runtime_error(cause); };
  co_return co_await run_on_worker(ctx, self, work);
}

TEST_F(Dispatch, CallsRunAtOnceAndWorkerFailuresAreInternal) {
  // The third field opens the failure text: with the exception's message it gives "Fallo interno
  // al detectar puertos: puerto roto".
  const CommandSpec table[] = {
      {"meet", AnswerForm::plain, "Fallo interno", meet},
      {"explode", AnswerForm::plain, "Fallo interno al detectar puertos", explode},
  };
  std::promise<Result<json>> p1, p2;
  // Both calls are started before either result is awaited; call() would wait for the first, and
  // the two could never meet.
  ASSERT_TRUE(dispatch_command(table, *cctx_, "meet", json::object(), [&](Result<json> r) { p1.set_value(std::move(r)); }));
  ASSERT_TRUE(dispatch_command(table, *cctx_, "meet", json::object(), [&](Result<json> r) { p2.set_value(std::move(r)); }));
  auto r1 = p1.get_future().get(), r2 = p2.get_future().get();
  ASSERT_TRUE(r1.ok() && r2.ok());
  EXPECT_EQ(r1.value(), "met");

  auto r = call(table, "explode", json::object());
  ASSERT_TRUE(r && !r->ok());
  EXPECT_EQ(r->error().operator_text, "Fallo interno al detectar puertos: puerto roto");
}

}  // namespace
}  // namespace velto
