// tests/host/store_service_test.cpp: the store service through the real bridge,
// on real files in a temporary configuration folder.
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "test_app.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velto::testing_host::read_file;
using velto::testing_host::TestApp;

namespace {

// The parent folder is created first because building an application does not make it. The stream
// is a temporary, closed at the end of the statement, so the bytes are in the file before the
// function returns.
void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The mask drops the file type bits and keeps the permissions: a regular file with mode 0100600
// gives 0600.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

}  // namespace

TEST(StoreService, SavedValuesSurviveIntoANewApplication) {
  TestApp t;
  const json pairing = {{"terminalId", "T-07"}, {"key", "c2VjcmV0"}, {"since", 1718000000}};
  // get_store only reports whether a store is already loaded. It answers false here, and true once
  // load has run, even though no file exists yet.
  EXPECT_EQ(t.ok("store|get_store", {{"path", ".pairing.dat"}}), false);
  t.ok("store|load", {{"path", ".pairing.dat"}});
  EXPECT_EQ(t.ok("store|get_store", {{"path", ".pairing.dat"}}), true);
  t.ok("store|set", {{"path", ".pairing.dat"}, {"key", "pairing"}, {"value", pairing}});
  t.ok("store|set", {{"path", ".pairing.dat"}, {"key", "unsaved-yet"}, {"value", 1}});
  t.ok("store|save", {{"path", ".pairing.dat"}});
  // Set after the save, this key lives only in memory. The second application must not find it.
  t.ok("store|set", {{"path", ".pairing.dat"}, {"key", "never-saved"}, {"value", true}});

  const fs::path file = t.config_dir() / ".pairing.dat";
  // Only the owner may read the file or enter the folder. The loop below also checks that saving
  // leaves no temporary file beside the store.
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(t.config_dir()), 0700u);
  for (const auto& e : fs::directory_iterator(t.config_dir()))
    EXPECT_EQ(e.path().filename(), ".pairing.dat") << "left behind: " << e.path();

  // The first application is still alive, so the second one must take its values from disk. A
  // missing key is a normal answer with `exists` false, not an error.
  auto again = velto::testing_host::make_app(t.tmp.path());
  auto got = velto::testing_host::call(*again, "store|get", {{"path", ".pairing.dat"}, {"key", "pairing"}});
  ASSERT_TRUE(got.ok()) << got.error().operator_text;
  EXPECT_EQ(*got, (json{{"exists", true}, {"value", pairing}}));
  auto missing = velto::testing_host::call(*again, "store|get", {{"path", ".pairing.dat"}, {"key", "never-saved"}});
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, (json{{"exists", false}, {"value", nullptr}}));
}

TEST(StoreService, CollectionCommandsWorkOnTheCachedObject) {
  TestApp t;
  const json p = {{"path", ".thermal.dat"}};
  auto with = [&](json extra) { extra["path"] = ".thermal.dat"; return extra; };
  // No load comes first: set opens the store by itself.
  t.ok("store|set", with({{"key", "port"}, {"value", "/dev/ttyUSB0"}}));
  t.ok("store|set", with({{"key", "width"}, {"value", 48}}));
  EXPECT_EQ(t.ok("store|keys", p), json({"port", "width"}));
  EXPECT_EQ(t.ok("store|values", p), json({"/dev/ttyUSB0", 48}));
  // The expected value is parsed from text because a braced list of pairs that start with a string
  // would become a JSON object instead of an array of arrays.
  EXPECT_EQ(t.ok("store|entries", p), json::parse(R"([["port","/dev/ttyUSB0"],["width",48]])"));
  EXPECT_EQ(t.ok("store|length", p), 2);
  EXPECT_EQ(t.ok("store|has", with({{"key", "port"}})), true);
  // The answer tells whether the key was there, so deleting it twice gives true, then false.
  EXPECT_EQ(t.ok("store|delete", with({{"key", "port"}})), true);
  EXPECT_EQ(t.ok("store|delete", with({{"key", "port"}})), false);
  t.ok("store|save", p);
  // At the save only `width` was left. Clear empties the object in memory and leaves the file
  // alone, so the reload brings `width` back.
  t.ok("store|clear", p);
  EXPECT_EQ(t.ok("store|length", p), 0);
  t.ok("store|reload", p);  // back to what is on disk
  EXPECT_EQ(t.ok("store|entries", p), json::parse(R"([["width",48]])"));
  // A value may be null; a missing value is an error naming key and command.
  t.ok("store|set", with({{"key", "nothing"}, {"value", nullptr}}));
  // `exists` is what separates a stored null from a missing key, as `value` is null in both cases.
  EXPECT_EQ(t.ok("store|get", with({{"key", "nothing"}})), (json{{"exists", true}, {"value", nullptr}}));
  EXPECT_EQ(t.refused("store|set", with({{"key", "x"}})),
            "Argumento inválido `value` del comando `store|set`: falta el valor requerido.");
  EXPECT_EQ(t.refused("store|get", with({{"key", 5}})),
            "Argumento inválido `key` del comando `store|get`: se esperaba un texto.");
  auto unknown = velto::testing_host::call_service(*t.app, "store", "compact", p);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().operator_text, "Command store|compact not found");
}

TEST(StoreService, DamagedFileIsRefusedAndNeverOverwritten) {
  // The last: deeper than any value the page can store, so never handed out.
  const std::string too_deep = "{\"k\":" + std::string(300, '[') + std::string(300, ']') + "}";
  for (const std::string& bytes : {std::string("{\"key\": \"abc\""), std::string("[1, 2, 3]"), std::string(),
                                  std::string("\"text\""), too_deep}) {
    SCOPED_TRACE(bytes);
    // Each text gets a new application and folder, so nothing cached from the previous round can
    // hide a refusal.
    TestApp t;
    const fs::path file = t.config_dir() / ".pairing.dat";
    write_file(file, bytes);
    const json p = {{"path", ".pairing.dat"}};
    const std::string text = t.refused("store|load", p);
    EXPECT_NE(text.find(".pairing.dat"), std::string::npos) << text;
    EXPECT_NE(text.find("dañado"), std::string::npos) << text;
    // The writing commands must be refused as well. If one of them started from an empty object
    // instead, a later save would replace the damaged file and lose what could still be recovered.
    t.refused("store|set", {{"path", ".pairing.dat"}, {"key", "k"}, {"value", 1}});
    t.refused("store|clear", p);
    t.refused("store|save", p);
    t.refused("store|reload", p);
    // The failed load leaves no store behind in memory, and the file keeps its exact bytes.
    EXPECT_EQ(t.ok("store|get_store", p), false);
    EXPECT_EQ(read_file(file), bytes);
  }
}

TEST(StoreService, PathMustBeABareFileName) {
  TestApp t;
  // The length 3 is given for the name with a NUL because the plain constructor would stop there
  // and produce the acceptable name "a".
  const std::string paths[] = {"../x", "a/b", ".", "..", "", "a\\b", std::string("a\0b", 3), "/etc/passwd"};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    for (const char* cmd : {"store|load", "store|save", "store|get_store"})
      EXPECT_EQ(t.refused(cmd, {{"path", path}}), "Nombre de archivo de configuración no permitido: " + path);
  }
  EXPECT_FALSE(fs::exists(t.config_dir()));
  // From the configuration folder, `../x` would land here.
  EXPECT_FALSE(fs::exists(t.tmp.path() / "x"));
  EXPECT_EQ(t.refused("store|load", json::object()),
            "Argumento inválido `path` del comando `store|load`: falta el valor requerido.");
}

TEST(StoreService, ConcurrentSetsAndSavesLoseNothing) {
  TestApp t;
  // Eight threads set 25 keys each, "0-0" to "7-24", with no key shared, so 200 entries must
  // remain.
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < kEach; ++k) {
        const std::string key = std::to_string(i) + "-" + std::to_string(k);
        EXPECT_TRUE(t.call("store|set", {{"path", ".fiscal.dat"}, {"key", key}, {"value", k}}).ok());
        // Each thread saves at k = 0, 5, 10, 15 and 20, which makes 40 saves overlapping the sets
        // of other threads.
        if (k % 5 == 0) {
          EXPECT_TRUE(t.call("store|save", {{"path", ".fiscal.dat"}}).ok());
        }
      }
    });
  // The threads use `t` by reference, so they must finish before it goes away. The save that
  // follows is needed because the keys from k = 21 on may exist only in memory.
  for (auto& th : threads) th.join();
  t.ok("store|save", {{"path", ".fiscal.dat"}});
  const json on_disk = json::parse(read_file(t.config_dir() / ".fiscal.dat"));
  EXPECT_EQ(on_disk.size(), std::size_t{kThreads * kEach});
}

// A store file named like the database (or its WAL, SHM or journal) or the
// updates folder would replace the till's own files: refused, in any spelling
// the file system would take for the same name, before anything is written.
TEST(StoreService, RefusesTheTillsOwnFileNames) {
  TestApp t;
  // Loading the database first means the refusals are tested while the real file is there to be
  // damaged.
  t.ok("sql|load", {{"db", "sqlite:pos.db"}});
  const std::string names[] = {"pos.db", "pos.db-wal", "pos.db-shm", "pos.db-journal",
                               "POS.DB", "pos.db.",    "pos.db ",    "updates",        "Updates"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    for (const char* cmd : {"store|load", "store|get_store", "store|save", "store|reload"})
      EXPECT_EQ(t.refused(cmd, {{"path", name}}),
                "Nombre de archivo de configuración no permitido: " + name + " (es un archivo de la propia caja).");
    // set is called apart from the others because it also needs a key and a value.
    t.refused("store|set", {{"path", name}, {"key", "k"}, {"value", 1}});
  }
  // The database still opens and answers.
  t.ok("sql|close", json::object());
  t.ok("sql|load", {{"db", "sqlite:pos.db"}});
  EXPECT_EQ(t.ok("sql|select", {{"db", "sqlite:pos.db"}, {"query", "select 1 as uno"}, {"values", json::array()}}),
            json::parse(R"([{"uno":1}])"));
  EXPECT_FALSE(fs::exists(t.config_dir() / "updates"));
  // Names that only begin like them are the page's own.
  for (const char* name : {"pos.db.bak", "pos.dbx", "updates.dat"}) {
    SCOPED_TRACE(name);
    t.ok("store|set", {{"path", name}, {"key", "k"}, {"value", 1}});
    t.ok("store|save", {{"path", name}});
  }
}
