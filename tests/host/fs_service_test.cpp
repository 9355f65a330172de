// tests/host/fs_service_test.cpp: the fs service through the real bridge: writes
// land under the Downloads folder, and nothing is written anywhere else.
#include <fstream>

#include "test_app.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velto::testing_host::read_file;
using velto::testing_host::TestApp;

// Sends fs commands through TestApp, whose ok() expects success and returns the value and whose
// refused() expects failure and returns the message, then reads the disk directly to see what
// really happened. Steps within a test build on each other: later calls use files, links or rids
// left by earlier ones. Where a refusal could have left a trace, the tests also check that nothing
// was created or changed, since a correct message alone would not show that.
TEST(FsService, WritesUnderDownloads) {
  TestApp t;
  ASSERT_FALSE(fs::exists(t.download_dir()));
  t.ok("fs|write_file", {{"path", "$DOWNLOAD/cotizacion.pdf"}, {"data", {0x25, 0x50, 0x44, 0x46, 0x00, 0xff}}});
  // The explicit length of 6 keeps the zero byte, where a plain literal would end after %PDF.
  EXPECT_EQ(read_file(t.download_dir() / "cotizacion.pdf"), std::string("%PDF\0\xff", 6));

  const std::string abs = (t.download_dir() / "vale.txt").string();
  t.ok("fs|write_file", {{"path", abs}, {"dataBase64", "aG9sYQ=="}});
  t.ok("fs|write_text_file", {{"path", abs}, {"contents", " señor"}, {"append", true}});
  EXPECT_EQ(read_file(abs), "hola señor");

  t.ok("fs|mkdir", {{"path", "$DOWNLOAD/a/b"}, {"recursive", true}});
  t.ok("fs|copy_file", {{"fromPath", abs}, {"toPath", "$DOWNLOAD/a/b/copia.txt"}});
  t.ok("fs|rename", {{"oldPath", "$DOWNLOAD/a/b/copia.txt"}, {"newPath", "$DOWNLOAD/a/movido.txt"}});
  // len counts bytes from the start: of the copied "hola señor" the first 4 remain.
  t.ok("fs|truncate", {{"path", "$DOWNLOAD/a/movido.txt"}, {"len", 4}});
  EXPECT_EQ(read_file(t.download_dir() / "a/movido.txt"), "hola");
  t.refused("fs|remove", {{"path", "$DOWNLOAD/a"}});  // not empty
  t.ok("fs|remove", {{"path", "$DOWNLOAD/a"}, {"recursive", true}});
  EXPECT_FALSE(fs::exists(t.download_dir() / "a"));

  EXPECT_EQ(t.refused("fs|write_file", {{"path", "$DOWNLOAD/x"}, {"data", {1, 256}}}),
            "Argumento inválido `data` del comando `fs|write_file`: se esperaba una lista de bytes (0 a 255).");
  EXPECT_EQ(t.refused("fs|write_file", {{"path", "$DOWNLOAD/x"}, {"dataBase64", "no es base64!"}}),
            "Argumento inválido `dataBase64` del comando `fs|write_file`: el texto no es Base64 válido.");
  EXPECT_EQ(t.refused("fs|write_text_file", {{"path", "$DOWNLOAD/x"}}),
            "Argumento inválido `contents` del comando `fs|write_text_file`: falta el valor requerido.");
}

TEST(FsService, HandlesWriteByRid) {
  TestApp t;
  const json rid = t.ok("fs|create", {{"path", "$DOWNLOAD/h.bin"}});
  ASSERT_TRUE(rid.is_number_integer());
  EXPECT_EQ(t.ok("fs|write", {{"rid", rid}, {"data", {1, 2, 3, 4}}}), 4);
  t.ok("fs|ftruncate", {{"rid", rid}, {"len", 2}});
  // The handle has not been closed here, so its write and the cut must reach the file without
  // waiting for a close.
  EXPECT_EQ(read_file(t.download_dir() / "h.bin"), std::string("\x01\x02", 2));

  const json appender = t.ok("fs|open", {{"path", "$DOWNLOAD/h.bin"}, {"options", {{"append", true}}}});
  EXPECT_NE(appender, rid);
  // The append handle writes at the file's present end: 2 bytes are left after the cut, so this
  // byte becomes the third.
  EXPECT_EQ(t.ok("fs|write", {{"rid", appender}, {"dataBase64", "CQ=="}}), 1);
  EXPECT_EQ(read_file(t.download_dir() / "h.bin"), std::string("\x01\x02\x09", 3));

  EXPECT_EQ(t.refused("fs|write", {{"rid", 999}, {"data", {1}}}), "El archivo no está abierto (rid 999).");
  t.refused("fs|open", {{"path", "$DOWNLOAD/h.bin"}, {"options", {{"read", true}}}});
  t.refused("fs|open", {{"path", "$DOWNLOAD/nuevo.bin"}, {"options", {{"write", true}}}});  // no create
  EXPECT_FALSE(fs::exists(t.download_dir() / "nuevo.bin"));
}

TEST(FsService, RefusesPathsOutsideDownloadsAndWritesNothing) {
  TestApp t;
  const fs::path outside = t.tmp.path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(t.download_dir());
  // Lies inside Downloads as text but leads out of it, so a check on the spelling alone would pass
  // it.
  fs::create_directory_symlink(outside, t.download_dir() / "link-dir");
  // The target does not exist, so a write that followed this link would create it in outside,
  // which the emptiness check below would catch.
  fs::create_symlink(outside / "target.txt", t.download_dir() / "dangling.txt");
  fs::create_directories(t.config_dir());
  std::ofstream(t.config_dir() / "pos.db") << "db";

  const std::string config_file = (t.config_dir() / ".pairing.dat").string();
  // Besides the links, these cover climbing out with .., a variable name that merely begins with
  // $DOWNLOAD, relative and empty paths, and a sibling folder whose name begins with the Downloads
  // path.
  const std::string cases[] = {
      config_file,
      "$DOWNLOAD/../x.txt",
      "$DOWNLOAD/a/../../x.txt",
      "$DOWNLOADS/x.txt",
      "x.txt",
      "",
      (t.download_dir() / "link-dir/x.txt").string(),
      "$DOWNLOAD/link-dir/x.txt",
      "$DOWNLOAD/dangling.txt",
      (t.download_dir().string() + "-evil/x.txt"),
  };
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    // The message repeats the path as it was sent, before $DOWNLOAD is expanded.
    EXPECT_EQ(t.refused("fs|write_file", {{"path", path}, {"data", {1}}}), "Ruta no permitida: " + path);
    EXPECT_EQ(t.refused("fs|write_text_file", {{"path", path}, {"contents", "x"}}), "Ruta no permitida: " + path);
    EXPECT_EQ(t.refused("fs|create", {{"path", path}}), "Ruta no permitida: " + path);
    EXPECT_EQ(t.refused("fs|mkdir", {{"path", path}, {"recursive", true}}), "Ruta no permitida: " + path);
  }
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(config_file));
  EXPECT_FALSE(fs::exists(t.tmp.path() / "x.txt"));
  EXPECT_FALSE(fs::exists(t.download_dir().string() + "-evil"));

  // Reading by copying, and removing or moving the folder itself, are refused too.
  const std::string db = (t.config_dir() / "pos.db").string();
  // A copy into Downloads would bring out a file from the config folder, so the source path is
  // checked as well as the target.
  EXPECT_EQ(t.refused("fs|copy_file", {{"fromPath", db}, {"toPath", "$DOWNLOAD/db"}}), "Ruta no permitida: " + db);
  EXPECT_FALSE(fs::exists(t.download_dir() / "db"));
  EXPECT_EQ(t.refused("fs|remove", {{"path", "$DOWNLOAD"}, {"recursive", true}}), "Ruta no permitida: $DOWNLOAD");
  EXPECT_EQ(t.refused("fs|rename", {{"oldPath", "$DOWNLOAD"}, {"newPath", "$DOWNLOAD/x"}}),
            "Ruta no permitida: $DOWNLOAD");
  // As text this path is Downloads itself, but followed through the link it is the parent of
  // outside; neither may be removed.
  EXPECT_EQ(t.refused("fs|remove", {{"path", "$DOWNLOAD/link-dir/.."}, {"recursive", true}}),
            "Ruta no permitida: $DOWNLOAD/link-dir/..");
  EXPECT_TRUE(fs::exists(t.download_dir()));
}

TEST(FsService, ReadingIsNotInThePermissionSet) {
  TestApp t;
  for (const char* cmd : {"fs|read_text_file", "fs|read_file", "fs|read_dir", "fs|exists"}) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(t.refused(cmd, {{"path", "$DOWNLOAD/x"}}), std::string("Command ") + cmd + " not allowed by ACL");
  }
}

// The scope is checked on the path, then the path is opened: a link put at the
// last step is never followed, even one that points inside Downloads, so what
// was checked is what gets written.
TEST(FsService, RefusesALinkAtTheLastStep) {
  TestApp t;
  t.ok("fs|write_text_file", {{"path", "$DOWNLOAD/real.txt"}, {"contents", "original"}});
  fs::create_symlink(t.download_dir() / "real.txt", t.download_dir() / "link.txt");
  const std::string link = "$DOWNLOAD/link.txt";
  // Here the message shows the expanded path, unlike the scope refusal, which repeats the sent
  // one.
  const std::string refusal = "Ruta no permitida (es un enlace): " + (t.download_dir() / "link.txt").string();
  struct Case {
    const char* cmd;
    json args;
  };
  const Case cases[] = {
      {"fs|write_file", {{"path", link}, {"data", {1, 2}}}},
      {"fs|write_text_file", {{"path", link}, {"contents", "x"}, {"append", true}}},
      {"fs|truncate", {{"path", link}, {"len", 0}}},
      {"fs|create", {{"path", link}}},
      {"fs|open", {{"path", link}, {"options", {{"write", true}}}}},
      {"fs|copy_file", {{"fromPath", "$DOWNLOAD/otro.txt"}, {"toPath", link}}},
      {"fs|copy_file", {{"fromPath", link}, {"toPath", "$DOWNLOAD/copia.txt"}}},
  };
  // The copy source has to exist, so that the link is the only reason left for the refusal.
  t.ok("fs|write_text_file", {{"path", "$DOWNLOAD/otro.txt"}, {"contents", "otro"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump());
    EXPECT_EQ(t.refused(c.cmd, c.args), refusal);
  }
  // The cases include a truncation to 0 and an append, so unchanged content shows that neither
  // reached the target.
  EXPECT_EQ(read_file(t.download_dir() / "real.txt"), "original");
  EXPECT_FALSE(fs::exists(t.download_dir() / "copia.txt"));
  // Removing or renaming the link works on the link itself.
  t.ok("fs|rename", {{"oldPath", link}, {"newPath", "$DOWNLOAD/link2.txt"}});
  t.ok("fs|remove", {{"path", "$DOWNLOAD/link2.txt"}});
  EXPECT_EQ(read_file(t.download_dir() / "real.txt"), "original");
}

TEST(FsService, CopyingAFileOntoItselfKeepsIt) {
  TestApp t;
  t.ok("fs|write_text_file", {{"path", "$DOWNLOAD/a.txt"}, {"contents", "contenido"}});
  // The two paths differ as text but name one file. Emptying the target before reading the source
  // would lose the content.
  t.refused("fs|copy_file", {{"fromPath", "$DOWNLOAD/a.txt"}, {"toPath", "$DOWNLOAD/./a.txt"}});
  EXPECT_EQ(read_file(t.download_dir() / "a.txt"), "contenido");
}
