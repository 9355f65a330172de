// tests/host/test_app.hpp: a real host application in temporary folders for
// tests: the services of configure_host, the test page's context, and a call
// through the real bridge that blocks until the answer comes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/run.hpp"
#include "runtime/application.hpp"

namespace velto {

const AssetTable& test_asset_table();  // library velto_test_assets

namespace testing_host {

// A fresh folder under $TMPDIR, removed (without following links) at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velto-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline AppContext test_context() {
  auto ctx = build_app_context(test_asset_table());
  if (!ctx) throw std::runtime_error("test context: " + ctx.error().operator_text);
  return std::move(ctx).value();
}

// The application over `root`/config and `root`/Downloads (neither is created:
// the services must make them when they need them).
inline std::unique_ptr<Application> make_app(const std::filesystem::path& root) {
  ApplicationBuilder builder;
  configure_host(builder);
  builder.paths(HostPaths{root / "config", root / "Downloads"});
  return builder.build(test_context());
}

// One page call through the real bridge; waits for the reply (a hung call fails
// the test instead of hanging the suite).
inline Result<nlohmann::json> call(Application& app, std::string_view cmd, nlohmann::json args = nlohmann::json::object()) {
  auto done = std::make_shared<std::promise<Result<nlohmann::json>>>();
  auto answer = done->get_future();
  app.bridge().call(cmd, std::move(args), [done](Result<nlohmann::json> r) { done->set_value(std::move(r)); });
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return fail("test: no reply to " + std::string(cmd));
  return answer.get();
}

// A service called directly, past the bridge and its permission set: for what
// the set keeps the page from reaching (unknown command names).
inline Result<nlohmann::json> call_service(Application& app, std::string_view service, std::string command,
                                           nlohmann::json args = nlohmann::json::object()) {
  HostService* svc = app.service(service);
  if (!svc) return fail("test: no service " + std::string(service));
  auto done = std::make_shared<std::promise<Result<nlohmann::json>>>();
  auto answer = done->get_future();
  app.executor().spawn([svc, done, command = std::move(command), args = std::move(args)]() -> asio::awaitable<void> {
    done->set_value(co_await svc->call(command, args));
  });
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return fail("test: no reply from " + std::string(service));
  return answer.get();
}

// The common set-up: temporary root, application, blocking calls.
struct TestApp {
  TempDir tmp;
  std::unique_ptr<Application> app = make_app(tmp.path());

  std::filesystem::path config_dir() const { return app->paths().config_dir; }
  std::filesystem::path download_dir() const { return app->paths().download_dir; }
  Result<nlohmann::json> call(std::string_view cmd, nlohmann::json args = nlohmann::json::object()) {
    return testing_host::call(*app, cmd, std::move(args));
  }
  // The value of a call that must succeed; a refusal fails the test with its text.
  nlohmann::json ok(std::string_view cmd, nlohmann::json args = nlohmann::json::object()) {
    auto r = call(cmd, std::move(args));
    EXPECT_TRUE(r.ok()) << cmd << ": " << (r.ok() ? "" : r.error().operator_text);
    return r.ok() ? r.value() : nlohmann::json();
  }
  // The operator text of a call that must be refused.
  std::string refused(std::string_view cmd, nlohmann::json args = nlohmann::json::object()) {
    auto r = call(cmd, std::move(args));
    EXPECT_FALSE(r.ok()) << cmd << " was accepted: " << (r.ok() ? r.value().dump() : "");
    return r.ok() ? std::string() : r.error().operator_text;
  }
};

}  // namespace testing_host
}  // namespace velto
