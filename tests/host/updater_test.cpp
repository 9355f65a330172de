// tests/host/updater_test.cpp: the updater service through the real bridge
// against a loopback update server of the test's own, with a key pair made here
// (libsodium) and real tar.gz packages: a good signature installs beside the
// running build; every bad signature, key or version installs nothing.
#include <sodium.h>

#include <asio.hpp>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/services/update_install.hpp"
#include "runtime/services/update_launch.hpp"
#include "runtime/services/update_manifest.hpp"
#include "test_app.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velto::testing_host::read_file;
using velto::testing_host::TempDir;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The encoded length includes a terminating NUL, which libsodium writes. The 42 bytes of a key
// blob give 56 characters plus that NUL, which is then dropped.
std::string base64(const Bytes& b) {
  std::string out(sodium_base64_ENCODED_LEN(b.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), b.data(), b.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}
// Encodes the text byte for byte, for the outer layer around a whole key or signature file.
std::string base64(const std::string& s) { return base64(Bytes(s.begin(), s.end())); }

// A signing key pair in the two-line formats: the build's setting and the
// manifest's "signature" are the Base64 of the whole file.
struct KeyPair {
  Bytes key_id = Bytes(8);
  Bytes pk = Bytes(crypto_sign_PUBLICKEYBYTES);
  Bytes sk = Bytes(crypto_sign_SECRETKEYBYTES);

  KeyPair() {
    // gtest's ASSERT macros can't be used in a constructor. sodium_init returns 1 if the library
    // was already initialised, as it is from the second key pair on, so anything not negative is
    // good.
    EXPECT_GE(sodium_init(), 0);
    randombytes_buf(key_id.data(), key_id.size());
    crypto_sign_keypair(pk.data(), sk.data());
  }
  std::string public_setting() const {
    // The blob is 2 + 8 + 32 = 42 bytes: the letters "Ed", the key id and the public key. It is
    // encoded once as the second line of the file, and then the whole file is encoded again.
    Bytes blob = {'E', 'd'};
    blob.insert(blob.end(), key_id.begin(), key_id.end());
    blob.insert(blob.end(), pk.begin(), pk.end());
    return base64("untrusted comment: clave pública de actualizaciones de prueba\n" + base64(blob) + "\n");
  }
  // Signs under `claimed_id` (this key's own id unless a test lies about it).
  std::string sign(const std::string& package, const Bytes* claimed_id = nullptr) const {
    Bytes sig(crypto_sign_BYTES);
    // The length output may be null because a detached signature has a fixed size.
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                         sk.data());
    // Same layout as the public key, with the 64-byte signature in place of the key: 74 bytes. The
    // id is only a label here, so a test can claim another one while the signature still comes
    // from this key.
    Bytes blob = {'E', 'd'};
    const Bytes& id = claimed_id ? *claimed_id : key_id;
    blob.insert(blob.end(), id.begin(), id.end());
    blob.insert(blob.end(), sig.begin(), sig.end());
    return base64("untrusted comment: firma del paquete de prueba\n" + base64(blob) + "\n");
  }
};

// A build's files as the update package: VERSION and the program at the root.
std::string make_package(const std::string& version) {
  // The folder is removed on return, so the function hands back the package's bytes and not a
  // path.
  TempDir dir;
  fs::create_directories(dir.path() / "tree");
  std::ofstream(dir.path() / "tree" / "VERSION") << version << "\n";
  std::ofstream(dir.path() / "tree" / "velto") << "#!/bin/sh\necho " << version << "\n";
  fs::permissions(dir.path() / "tree" / "velto", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                     fs::perms::others_read | fs::perms::others_exec);
  const fs::path out = dir.path() / "pkg.tar.gz";
  // -C with "." packs the contents of tree, so VERSION and velto sit at the root of the archive
  // and not under tree/.
  const std::string cmd = "tar -czf '" + out.string() + "' -C '" + (dir.path() / "tree").string() + "' .";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return read_file(out);
}

// The update server: GET of a known path answers its body, anything else 404.
class UpdateServer {
 public:
  // Port 0 lets the system choose a free one. The acceptor is already listening before the thread
  // starts, so a client that connects early waits in the queue.
  UpdateServer() : acceptor_(io_, {asio::ip::make_address_v4("127.0.0.1"), 0}) {
    // Started in the body and not in the initializer list, because serve() uses members declared
    // after thread_, which exist only by then.
    thread_ = std::thread([this] { serve(); });
  }
  ~UpdateServer() {
    // The flag must be set before the wake-up connection. accept() blocks, so the thread sees the
    // flag only when a connection arrives; without one, join() would wait forever.
    stopping_ = true;
    asio::error_code ec;
    asio::ip::tcp::socket wake(io_);
    wake.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }
  // May be called while the server runs, and has to be: a manifest contains the server's URL,
  // which is known only once the server exists.
  void put(const std::string& path, std::string body) {
    std::lock_guard lock(mu_);
    files_[path] = std::move(body);
  }
  int requests() const { return requests_; }

 private:
  // Handles one connection at a time and one request on each. The socket closes when it goes out
  // of scope at the end of the round, as the Connection: close header announces.
  void serve() {
    while (true) {
      asio::ip::tcp::socket s(io_);
      asio::error_code ec;
      acceptor_.accept(s, ec);
      // Tested before the error, so the destructor's connection ends the loop whether or not the
      // accept succeeded.
      if (stopping_) return;
      if (ec) continue;
      std::string head;
      asio::read_until(s, asio::dynamic_buffer(head), "\r\n\r\n", ec);
      if (ec) continue;
      // Counted once a full head has arrived, including requests answered with 404. The wake-up
      // connection is never counted.
      ++requests_;
      // In "GET /latest.json HTTP/1.1" the spaces are at 3 and 16, so the path is the 12
      // characters from position 4.
      const auto sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
      const std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
      std::string body, status = "200 OK";
      {
        // The lock covers only the lookup. The body is copied out, so a slow client can't hold up
        // put().
        std::lock_guard lock(mu_);
        const auto it = files_.find(path);
        if (it == files_.end()) status = "404 Not Found";
        else body = it->second;
      }
      const std::string reply = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
      // A client that hangs up early is ignored. A thrown error would leave the thread function
      // and end the whole test program.
      asio::write(s, asio::buffer(reply), ec);
    }
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::mutex mu_;
  std::map<std::string, std::string> files_;
};

// Offers one package for the platform the test runs on. Without a signature the field is left out
// altogether, not written as null or empty.
json manifest(const std::string& version, const std::string& url, const std::optional<std::string>& signature) {
  json entry = {{"url", url}};
  if (signature) entry["signature"] = *signature;
  return {{"version", version},
          {"notes", "Correcciones"},
          {"pub_date", "2025-03-01T12:00:00Z"},
          {"platforms", {{velto::update_platform_key(), entry}}}};
}

// A host over temporary folders whose updater reads `server` and trusts `key`.
struct UpdaterApp {
  // Declared before app, so the folders outlive the application that uses them.
  TempDir tmp;
  std::unique_ptr<velto::Application> app;

  UpdaterApp(const std::string& endpoint, const std::string& pubkey) {
    auto ctx = velto::testing_host::test_context();
    ctx.updater.endpoints = {endpoint};
    ctx.updater.pubkey = pubkey;
    velto::ApplicationBuilder builder;
    velto::configure_host(builder);
    builder.paths(velto::HostPaths{tmp.path() / "config", tmp.path() / "Downloads"});
    app = builder.build(std::move(ctx));
  }
  fs::path updates() const { return app->paths().config_dir / "updates"; }
  velto::Result<json> call(std::string_view cmd, json args = json::object()) {
    return velto::testing_host::call(*app, cmd, std::move(args));
  }
  // Names under updates/ (hidden staging and download files included).
  std::vector<std::string> installed() const {
    std::vector<std::string> names;
    // If updates/ doesn't exist, the error code is set and the loop body never runs, so a folder
    // that was never made looks the same as an empty one.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(updates(), ec)) names.push_back(e.path().filename().string());
    return names;
  }
};

constexpr const char* kNewer = "99.0.0";

TEST(Updater, GoodSignatureInstallsBesideTheRunningBuildForTheNextStart) {
  KeyPair key;
  UpdateServer server;
  const std::string pkg = make_package(kNewer);
  server.put("/pkg.tar.gz", pkg);
  // The signature covers the very bytes served as the package; any change to pkg after signing
  // would break it.
  server.put("/latest.json", manifest(kNewer, server.url("/pkg.tar.gz"), key.sign(pkg)).dump());
  UpdaterApp t(server.url("/latest.json"), key.public_setting());
  std::mutex mu;
  std::vector<std::string> progress;
  t.app->events().set_sink([&](const std::string& event, const json& payload) {
    // The sink may be called from another thread, so the list is guarded here and when it is read
    // at the end.
    std::lock_guard lock(mu);
    if (event == "updater://download-progress") progress.push_back(payload["event"].get<std::string>());
  });

  // Whatever the page sends, the build's endpoint and key are the ones used.
  auto offer = t.call("updater|check", {{"endpoints", {"http://127.0.0.1:1/x"}}, {"pubkey", ""}});
  ASSERT_TRUE(offer.ok()) << offer.error().operator_text;
  EXPECT_EQ(offer.value()["version"], kNewer);
  EXPECT_EQ(offer.value()["currentVersion"], t.app->context().identity.version);
  EXPECT_EQ(offer.value()["body"], "Correcciones");

  // Installs what the preceding check offered; the command is given neither a version nor an
  // address.
  auto done = t.call("updater|download_and_install", {{"progress", true}});
  ASSERT_TRUE(done.ok()) << done.error().operator_text;
  EXPECT_EQ(read_file(t.updates() / kNewer / "VERSION"), std::string(kNewer) + "\n");
  // What the next start takes: the installed folder passes the launcher's checks.
  const auto next = velto::choose_installed_build(t.updates(), t.app->context().identity.version, "");
  ASSERT_TRUE(next.ok()) << next.error().diagnostic;
  ASSERT_TRUE(next.value().has_value());
  EXPECT_EQ(next.value()->executable, t.updates() / kNewer / "velto");
  EXPECT_EQ(json::parse(read_file(t.updates() / std::string(velto::kUpdateMarker))),
            (json{{"version", kNewer}, {"dir", kNewer}}));
  std::vector<std::string> names = t.installed();
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{kNewer, "launch.json"})) << "no download or staging file is left";
  std::lock_guard lock(mu);
  ASSERT_FALSE(progress.empty());
  // Only the first and last events are pinned; whatever is reported in between is left open.
  EXPECT_EQ(progress.front(), "Started");
  EXPECT_EQ(progress.back(), "Finished");
}

TEST(Updater, NothingIsInstalledWithoutAGoodSignatureOrANewerVersion) {
  struct Case {
    const char* name;
    std::string expected;  // the first refusal's operator text
  };
  const Case cases[] = {
      {"tampered package", "La firma de la actualización no corresponde al paquete; no se instaló."},
      {"another key under the build's key id", "La firma de la actualización no corresponde al paquete; no se instaló."},
      {"another key with its own id", "La actualización está firmada con otra clave; no se instaló."},
      {"no signature", "La actualización no trae firma; no se instaló."},
      {"signature not Base64", "La firma de la actualización está dañada; no se instaló."},
      {"signature one byte short", "La firma de la actualización está dañada; no se instaló."},
      {"older version", "No hay una actualización pendiente."},
      {"old signed package announced as new", "El paquete no corresponde a la versión anunciada; no se instaló."},
      {"package over plain http elsewhere", "La dirección de la actualización no es segura; no se usó."},
  };
  // Each round starts from an update that would install and spoils one thing, chosen by the case's
  // name. A misspelled name would change nothing, and the case would fail because the install
  // succeeds.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A std::string makes the comparisons below compare text; with const char* they would compare
    // addresses.
    const std::string name = c.name;
    KeyPair key, other;
    UpdateServer server;
    std::string version = kNewer;
    std::string pkg = make_package(version);
    std::optional<std::string> sig = key.sign(pkg);
    std::string url = server.url("/pkg.tar.gz");
    // Flips one bit after signing. The size stays the same, so only verifying the signature can
    // reveal it.
    if (name == "tampered package") pkg[pkg.size() / 2] = static_cast<char>(pkg[pkg.size() / 2] ^ 0x01);
    // The claimed id matches the build's key, so the id check passes and the signature itself has
    // to fail. The next case keeps the other key's own id and gets a different message.
    if (name == "another key under the build's key id") sig = other.sign(pkg, &key.key_id);
    if (name == "another key with its own id") sig = other.sign(pkg);
    if (name == "no signature") sig.reset();
    if (name == "signature not Base64") sig = "no es una firma";
    if (name == "signature one byte short") {
      // Both Base64 layers decode, but the blob has 73 bytes where a proper one has 2 + 8 + 64 =
      // 74.
      const std::string file = "untrusted comment: x\n" + base64(Bytes(73, 'E')) + "\n";
      sig = base64(file);
    }
    // The check itself succeeds here without offering anything, so the refusal comes from the
    // install step, which finds no pending update.
    if (name == "older version") version = "0.0.1";
    if (name == "old signed package announced as new") {
      // The signature is genuine and the manifest still says 99.0.0. Only the VERSION file inside
      // the package gives away the older build.
      pkg = make_package("1.0.0");
      sig = key.sign(pkg);
    }
    if (name == "package over plain http elsewhere") url = "http://192.0.2.1/pkg.tar.gz";  // never contacted
    server.put("/pkg.tar.gz", pkg);
    server.put("/latest.json", manifest(version, url, sig).dump());
    UpdaterApp t(server.url("/latest.json"), key.public_setting());

    ::testing::internal::CaptureStderr();
    std::string refusal;
    auto offer = t.call("updater|check");
    // A refusal can come from either step. If the check fails, the install is not tried, so
    // refusal holds the first message.
    if (!offer.ok()) refusal = offer.error().operator_text;
    if (offer.ok()) {
      auto done = t.call("updater|download_and_install");
      EXPECT_FALSE(done.ok());
      if (!done.ok()) refusal = done.error().operator_text;
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(refusal, c.expected);
    EXPECT_NE(log.find("auto-update: "), std::string::npos) << log;
    // Hidden files are listed too, so this also rules out a leftover download or staging folder.
    EXPECT_EQ(t.installed(), std::vector<std::string>{}) << "nothing under updates/";
  }
}

TEST(Updater, ABuildWithoutKeyNeverAsksAndNeverInstalls) {
  KeyPair key;
  UpdateServer server;
  const std::string pkg = make_package(kNewer);
  server.put("/pkg.tar.gz", pkg);
  server.put("/latest.json", manifest(kNewer, server.url("/pkg.tar.gz"), key.sign(pkg)).dump());
  UpdaterApp t(server.url("/latest.json"), "");
  ::testing::internal::CaptureStderr();
  // Checks twice, so that the message about the absent key can be shown to appear only once.
  for (int i = 0; i < 2; ++i) {
    auto offer = t.call("updater|check");
    ASSERT_TRUE(offer.ok());
    // Without a key the check is not an error: it reports that there is no update, by null.
    EXPECT_TRUE(offer.value().is_null());
  }
  EXPECT_FALSE(t.call("updater|download_and_install").ok());
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string said = "no update public key";
  EXPECT_NE(log.find(said), std::string::npos) << log;
  // The first and last positions are equal only if the text occurs exactly once.
  EXPECT_EQ(log.find(said), log.rfind(said)) << "said once: " << log;
  // Even the manifest was not requested, although a valid one was ready to be served.
  EXPECT_EQ(server.requests(), 0);
  EXPECT_EQ(t.installed(), std::vector<std::string>{});
}

TEST(Updater, ABrokenBuildKeyOrEndpointRefusesTheCheck) {
  KeyPair key;
  // The outer layer is well formed, but "AAAA" decodes to 3 bytes where a key blob has 42.
  UpdaterApp bad_key("http://127.0.0.1:1/latest.json", base64("untrusted comment: x\nAAAA\n"));
  auto r = bad_key.call("updater|check");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().operator_text, "La clave de actualizaciones de esta compilación no es válida.");

  // Plain http is accepted for the loopback server of the other tests, but not for another host,
  // even with a valid key.
  UpdaterApp plain_http("http://example.org/latest.json", key.public_setting());
  r = plain_http.call("updater|check");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().operator_text, "La dirección de la actualización no es segura; no se usó.");
}

TEST(UpdateVersions, OrderBySemanticVersionPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    // Negative, zero or positive as a is lower than, equal to or higher than b; empty when one of
    // the two is not a valid version.
    std::optional<int> order;
  };
  // Numeric parts compare as numbers, so rc.10 comes after rc.2, and a word ranks above a number,
  // so alpha comes after 1. A prerelease ranks below its release, build metadata is ignored and a
  // leading "v" is accepted.
  const Case cases[] = {
      {"1.0.9", "1.0.8", 1},        {"1.0.10", "1.0.9", 1},         {"1.0.8", "1.0.8", 0},
      {"v1.0.8", "1.0.8", 0},       {"1.0.8+build.7", "1.0.8", 0},  {"1.0.8-rc.1", "1.0.8", -1},
      {"1.0.8-rc.2", "1.0.8-rc.10", -1}, {"1.0.8-alpha", "1.0.8-1", 1}, {"1.0.8-rc", "1.0.8-rc.1", -1},
      {"2.0.0", "1.99.99", 1},      {"1.0", "1.0.8", std::nullopt}, {"01.0.8", "1.0.8", std::nullopt},
      {"1.0.8-", "1.0.8", std::nullopt}, {"1.0.8+a/b", "1.0.8", std::nullopt}, {"1.0.8-a..b", "1.0.8", std::nullopt},
      {"", "1.0.8", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const auto got = velto::compare_versions(c.a, c.b);
    ASSERT_EQ(got.has_value(), c.order.has_value());
    if (got) {
      // Reduces the result to its sign, so the function may return any positive or negative
      // number: 5 gives 1 - 0 = 1 and -3 gives 0 - 1 = -1.
      EXPECT_EQ((*got > 0) - (*got < 0), *c.order);
    }
  }
}

}  // namespace
