// The pin pad's port and the card agent: the port listing with its ports file,
// the agent's ini read and rewritten byte for byte in scratch folders, and the
// agent found, ended and started again as real processes (a tiny idle program
// copied into scratch folders as e-sitef).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "pinpad/pinpad_ports.hpp"
#include "pinpad/sitef_agent.hpp"
#include "pinpad/sitef_ini.hpp"
#include "test_app.hpp"

// Tests the ini reader and rewriter as plain functions on scratch files, the port listing and the
// restart through the bridge of a TestApp, and the search for agents against real processes. Many
// tests are tables whose rows run under a trace naming the row. Tests of refusals take a snapshot
// of the scratch folder first and compare it after each row, so a stray backup shows as clearly as
// a changed ini. Processes are held by objects that kill them when they go out of scope, so a
// failed assertion does not leave agents running.
extern char** environ;

namespace velto::pinpad {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_host::read_file;
using testing_host::TempDir;
using testing_host::TestApp;
using namespace std::chrono_literals;

// Creates the missing parent folders, then writes in binary mode so that CR LF and odd bytes reach
// the disk as given. An existing file is truncated. The stream is a temporary, so the file is
// closed before the function returns and can be read or run at once.
void write_file(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The idle program as `folder`/`name`, executable.
fs::path place_agent(const fs::path& folder, const std::string& name = "e-sitef") {
  fs::create_directories(folder);
  const fs::path exe = folder / name;
  // A copy, not a link: the exe entry in /proc of a process started from it then names this path,
  // which is what tells one agent from another.
  fs::copy_file(VELTO_IDLE_PROGRAM, exe, fs::copy_options::overwrite_existing);
  fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return exe;
}

// Every regular file under `root` with its bytes: what a refusal must leave as it was.
std::map<fs::path, std::string> snapshot(const fs::path& root) {
  std::map<fs::path, std::string> out;
  // is_regular_file follows links, so a link to a file is recorded under its own path with the
  // bytes of its target. As the maps are compared whole, a file added or removed shows as well as
  // one changed.
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[e.path()] = read_file(e.path());
  return out;
}

// Pids of this user's processes running exactly `executable`.
std::vector<pid_t> running_pids(const fs::path& executable) {
  std::vector<pid_t> out;
  // The exe links in /proc hold resolved paths, so the target must be resolved too before the two
  // can be equal. The file must exist for this.
  const fs::path target = fs::canonical(executable);
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Only the entries of /proc made of digits alone are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    // A process may end during the walk, and the link of another user's process may not be
    // readable. Both set ec and count as no match instead of throwing.
    if (fs::read_symlink(e.path() / "exe", ec) == target && !ec) out.push_back(std::stoi(name));
  }
  return out;
}

// Reads one link of /proc, such as cwd or fd/0. An entry that cannot be read gives an empty
// string, so the caller's comparison fails with a clear message instead of an exception.
std::string link_of(pid_t pid, const std::string& entry) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/" + entry, ec).string();
}

// An agent the test starts itself, in its folder; killed and reaped at the end.
class AgentRun {
 public:
  explicit AgentRun(const fs::path& exe) {
    std::string program = exe.string();
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The change of folder happens in the child only; the test's own working directory, which its
    // other code shares, stays as it is.
    posix_spawn_file_actions_addchdir_np(&fa, exe.parent_path().c_str());
    const int rc = ::posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // An object whose constructor throws gets no destructor call, so no signal is ever sent for a
    // process that did not start.
    if (rc != 0) throw std::runtime_error("spawn " + program);
  }
  // After killed() has reaped the child its pid may already belong to another process, so nothing
  // is signalled then. Otherwise the waitpid after SIGKILL blocks until the child is gone and
  // leaves no zombie behind.
  ~AgentRun() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  AgentRun(const AgentRun&) = delete;
  AgentRun& operator=(const AgentRun&) = delete;

  pid_t pid() const { return pid_; }
  bool alive() { return !reaped_ && ::waitpid(pid_, &status_, WNOHANG) == 0; }
  // Reaps the process, waiting up to 10 s for it to end; true when SIGKILL ended it.
  bool killed() {
    // 1000 tries of 10 ms make up the 10 s. A second call skips the loop and answers from the
    // status stored by the first. A process still running at the end, or ended in some other way
    // than by SIGKILL, answers false.
    for (int i = 0; i < 1000 && !reaped_; ++i) {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
      else std::this_thread::sleep_for(10ms);
    }
    return reaped_ && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// The system's agent processes narrowed to one scratch folder, so that agents
// of other programs on the machine do not show in a test.
class ScratchAgents final : public AgentProcesses {
 public:
  // The root is resolved once here because running() compares path texts, and a link in the
  // scratch path would make them differ.
  explicit ScratchAgents(fs::path root) : root_(fs::canonical(root)) {}
  std::vector<fs::path> running() override {
    std::vector<fs::path> out;
    // The slash added to the root keeps out a sibling that merely begins alike: with the root
    // /tmp/t1, /tmp/t1/a/e-sitef passes and /tmp/t10/e-sitef does not.
    for (auto& p : system_->running())
      if (p.string().starts_with(root_.string() + "/")) out.push_back(std::move(p));
    return out;
  }
  // Ending and starting are not narrowed to the root: the path goes to the system as given, so a
  // test must pass only executables of its own folder.
  void end(const fs::path& exe) override { system_->end(exe); }
  Result<void> start(const fs::path& exe) override { return system_->start(exe); }

 private:
  fs::path root_;
  std::unique_ptr<AgentProcesses> system_ = make_system_agent_processes();
};

// Ends whatever runs at `exe` once the test is done (agents the host started).
struct EndAgentsAt {
  fs::path exe;
  // No AgentRun knows the pids of agents the host started, so they are looked up by their
  // executable.
  ~EndAgentsAt() {
    for (pid_t pid : running_pids(exe)) ::kill(pid, SIGKILL);
  }
};

// A fixed time makes the backup's name predictable: its suffix is exactly this count of seconds
// since the epoch.
constexpr auto kMoment = std::chrono::system_clock::time_point(std::chrono::seconds(1765000000));

// Compares whole files, not just the port, because the rewrite must leave every byte outside the
// one line as it was. The backup must hold the bytes from before the rewrite.
TEST(PinpadIni, RewritesThePortByteForByteAndKeepsTheOldFile) {
  struct Case {
    const char* name;
    std::string before;
    std::string port;
    std::string after;
  };
  // The replaced line is written anew as Porta= and the port, so blanks, a comment or another case
  // in the old key are lost, while the line's own break, or the lack of one, stays. Where no
  // section matches, the same text is appended each time: a break, the header, the key line and a
  // break. So a file ending in X=1 gets no blank line, one ending in X=1 with CR LF gets one, and
  // an empty file begins with a break.
  const Case cases[] = {
      {"key in the middle, CR LF", "[PinPad]\r\nPorta=COM1\r\nVelocidad=9600\r\n", "COM3",
       "[PinPad]\r\nPorta=COM3\r\nVelocidad=9600\r\n"},
      {"bare LF, blanks and a comment dropped", "[pinpad]\nporta = COM1 ; viejo\n", "COM3", "[pinpad]\nPorta=COM3\n"},
      {"key added before the next section", "[PinPad]\r\nVelocidad=9600\r\n[Otra]\r\nPorta=COM9\r\n", "COM3",
       "[PinPad]\r\nVelocidad=9600\r\nPorta=COM3\r\n[Otra]\r\nPorta=COM9\r\n"},
      {"no section, no final break", "[Geral]\r\nX=1", "COM3", "[Geral]\r\nX=1\r\n[PinPad]\r\nPorta=COM3\r\n"},
      {"no section, final CR LF", "[Geral]\r\nX=1\r\n", "COM3", "[Geral]\r\nX=1\r\n\r\n[PinPad]\r\nPorta=COM3\r\n"},
      {"only the header", "[PinPad]", "COM3", "[PinPad]\r\nPorta=COM3\r\n"},
      {"empty file", "", "COM3", "\r\n[PinPad]\r\nPorta=COM3\r\n"},
      {"second Porta of the section kept", "[PinPad]\r\nPorta=COM1\r\nPorta=COM2\r\n", "COM3",
       "[PinPad]\r\nPorta=COM3\r\nPorta=COM2\r\n"},
      {"last line without break keeps none", "[PinPad]\r\nPorta=COM1", "COM3", "[PinPad]\r\nPorta=COM3"},
      {"header with a comment is another section", "[PinPad] ; x\r\nPorta=COM1\r\n", "COM3",
       "[PinPad] ; x\r\nPorta=COM1\r\n\r\n[PinPad]\r\nPorta=COM3\r\n"},
      {"other bytes kept as they are", "[Geral]\r\nNome=\xFF\xFE caja\r\n  [PINPAD]  \r\n\tPORTA\t=COM1\r\n", "COM3",
       "[Geral]\r\nNome=\xFF\xFE caja\r\n  [PINPAD]  \r\nPorta=COM3\r\n"},
      {"the checked port is written, trimmed", "[PinPad]\r\nPorta=COM1\r\n", " com3 ", "[PinPad]\r\nPorta=com3\r\n"},
      {"a leading line break is not written", "[PinPad]\r\nPorta=COM1\r\n", "\nCOM3", "[PinPad]\r\nPorta=COM3\r\n"},
      {"a device path", "[PinPad]\r\nPorta=COM1\r\n", "/dev/ttyUSB0", "[PinPad]\r\nPorta=/dev/ttyUSB0\r\n"},
      {"a pseudo-terminal", "[PinPad]\nPorta=/dev/pts/3\n", "/dev/pts/12", "[PinPad]\nPorta=/dev/pts/12\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row keeps the plain backup name free. In a shared one the same kMoment
    // would find it taken from the second row on, and the name would get a counter.
    TempDir tmp;
    const fs::path ini = tmp.path() / "CliSitef.ini";
    write_file(ini, c.before);
    const auto backup = corregir_ini_pinpad(ini.string(), c.port, kMoment);
    ASSERT_TRUE(backup.ok()) << backup.error().operator_text;
    EXPECT_EQ(*backup, (tmp.path() / "CliSitef.ini.antes-1765000000").string());
    EXPECT_EQ(read_file(ini), c.after);
    EXPECT_EQ(read_file(*backup), c.before);
  }
}

TEST(PinpadIni, ABackupNeverReplacesAFile) {
  TempDir tmp;
  const fs::path ini = tmp.path() / "clisitef.INI";  // the name in any case
  write_file(ini, "[PinPad]\r\nPorta=COM1\r\n");
  write_file(tmp.path() / "CliSitef.ini.antes-1765000000", "copia anterior");

  // Both corrections fall in the same second and the plain name is already taken, so the backups
  // get -1 and -2. The second one holds COM2, the state the first correction left, and the older
  // copy keeps its bytes. The backup's name has a fixed spelling, whatever the case of the ini's
  // own name.
  const auto first = corregir_ini_pinpad(ini.string(), "COM2", kMoment);
  const auto second = corregir_ini_pinpad(ini.string(), "COM3", kMoment);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, (tmp.path() / "CliSitef.ini.antes-1765000000-1").string());
  EXPECT_EQ(*second, (tmp.path() / "CliSitef.ini.antes-1765000000-2").string());
  EXPECT_EQ(read_file(tmp.path() / "CliSitef.ini.antes-1765000000"), "copia anterior");
  EXPECT_EQ(read_file(*first), "[PinPad]\r\nPorta=COM1\r\n");
  EXPECT_EQ(read_file(*second), "[PinPad]\r\nPorta=COM2\r\n");
  EXPECT_EQ(read_file(ini), "[PinPad]\r\nPorta=COM3\r\n");
  // A time before the epoch counts as 0, so the name never holds a minus sign from the clock.
  EXPECT_EQ(nombre_copia(std::chrono::system_clock::time_point(-5s)), "CliSitef.ini.antes-0");
}

TEST(PinpadIni, RefusalsChangeNothing) {
  TempDir tmp;
  const fs::path ini = tmp.path() / "CliSitef.ini";
  write_file(ini, "[PinPad]\r\nPorta=COM1\r\n");
  write_file(tmp.path() / "config.ini", "[PinPad]\r\nPorta=COM1\r\n");
  // One snapshot serves all rows, since no row may change, add or remove a file.
  const auto before = snapshot(tmp.path());
  struct Case {
    fs::path ini;
    std::string port;
    std::string text;
  };
  // The text quotes the port as it was given, so the blank before LPT1 stays. The last row has a
  // valid file name and port and fails only when the file is read, so its text ends with the
  // system's own reason.
  const Case cases[] = {
      {tmp.path() / "config.ini", "COM3", "Sólo se puede corregir el CliSitef.ini del agente de SiTef."},
      {tmp.path(), "COM3", "Sólo se puede corregir el CliSitef.ini del agente de SiTef."},
      {ini, "COM0003", "«COM0003» no es un puerto serie."},
      {ini, " LPT1", "« LPT1» no es un puerto serie."},
      {tmp.path() / "otra" / "CliSitef.ini", "COM3",
       "No se pudo leer " + (tmp.path() / "otra" / "CliSitef.ini").string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = corregir_ini_pinpad(c.ini.string(), c.port, kMoment);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operator_text, c.text);
    EXPECT_EQ(snapshot(tmp.path()), before);
  }
}

TEST(PinpadIni, TellsASerialPort) {
  struct Case {
    const char* port;
    bool serial;
  };
  // Blanks and line breaks around the name are accepted, but text after it is not, so COM3 ; x
  // fails. The literal with the no-break space is split because a hex escape takes every hex digit
  // that follows, and the C of COM3 is one.
  const Case cases[] = {
      {"COM3", true},          {"  com3  ", true},     {"COM1", true},          {"COM999", true},
      {"\nCOM3", true},        {"/dev/ttyUSB0", true}, {"/dev/ttyS1", true},    {"/dev/pts/7", true},
      {"/dev/pts/123", true},  {"COM0003", false},     {"COM", false},          {"LPT1", false},
      {"COM3a", false},        {"COMx", false},        {"/dev/tty", false},     {"/dev/ttyUSB-0", false},
      {"/dev/pts/", false},    {"/dev/pts/x1", false}, {"/dev/ptmx", false},    {"COM3 ; x", false},
      {"\xEF\xBC\xA3OM3", false},        // a full-width C
      {"\xC2\xA0" "COM3" "\xE3\x80\x80", true},  // no-break and ideographic spaces are white space too
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(es_puerto_serie(c.port), c.serial);
  }
}

TEST(PinpadIni, ReadsThePortOfThePinPadSection) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> port;
  };
  // An empty value and a missing key are different answers: Porta= gives an empty string, and a
  // section without the key gives none. A header followed by a comment does not count as the
  // section, just as in the rewrite, so reader and writer agree on which line is the port.
  const Case cases[] = {
      {"CR LF", "[Geral]\r\nPorta=COM9\r\n[PinPad]\r\nPorta= COM3 \r\n", "COM3"},
      {"any case, blanks", "  [PINPAD] \n  porta =/dev/pts/4\n", "/dev/pts/4"},
      {"first match wins", "[PinPad]\nPorta=COM1\nPorta=COM2\n", "COM1"},
      {"key without value", "[PinPad]\r\nPorta=\r\n", ""},
      {"no key", "[PinPad]\r\nVelocidad=9600\r\n", std::nullopt},
      {"key in another section", "[PinPad] ; x\r\nPorta=COM1\r\n", std::nullopt},
      {"no section", "Porta=COM1\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    write_file(tmp.path() / "CliSitef.ini", c.content);
    EXPECT_EQ(leer_puerto_ini(tmp.path() / "CliSitef.ini"), c.port);
  }
  // A file that cannot be read answers like one without the key, with no error to tell them apart.
  EXPECT_EQ(leer_puerto_ini("/nonexistent/CliSitef.ini"), std::nullopt);
}

TEST(PinpadPorts, CleansTextsAndRecognisesPinPads) {
  // The lengths are passed so that the zero bytes become part of the strings; without them the
  // literal would end at the first one. The text is cut at its first zero and trimmed, so basura
  // and the blank before the zero both go.
  EXPECT_EQ(limpiar_texto(std::string("Gertec\0\0", 8)), "Gertec");
  EXPECT_EQ(limpiar_texto(std::string("  PPC930 \0basura", 16)), "PPC930");
  EXPECT_EQ(limpiar_texto(""), "");

  struct Case {
    std::uint16_t vid;
    bool has_ids;
    const char* maker;
    const char* product;
    bool pinpad;
  };
  // Either sign is enough: the vendor id 0x1753 with no texts at all, or a known word in the
  // texts, in any case, under a general vendor id such as 0x0403. The id counts only when has_ids
  // is true, as the row with 0x1753 and false shows.
  const Case cases[] = {
      {0x1753, true, "", "", true},
      {0x0403, true, "FTDI", "USB PinPad Serial", true},
      {0x0403, true, "FTDI", "PIN PAD", true},
      {0x0403, true, "GERTEC", "", true},
      {0x079B, true, "", "Ingenico iPP320", true},
      {0x11CA, true, "VeriFone Inc", "", true},
      {0x0403, true, "FTDI", "FT232R USB UART", false},
      {0x1753, false, "", "", false},
      {0x0403, true, "Pin", "Pad", true},  // the blank that joins the two texts counts
      {0x1773, true, "", "", false},       // 6003 in decimal: not the pin pads' vendor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.maker) + "|" + c.product);
    EXPECT_EQ(es_pinpad(c.vid, c.has_ids, c.maker, c.product), c.pinpad);
  }
}

// The ports file is read by the lister of the whole host, through the bridge.
class PinpadPortsFile : public ::testing::Test {
 protected:
  // t_ is a member and already built when the variable is set here. The variable belongs to the
  // whole process, so TearDown must remove it or later tests would list this fixture's file.
  void SetUp() override { ::setenv(std::string(hka::kSerialPortsFileVariable).c_str(), file_.c_str(), 1); }
  void TearDown() override { ::unsetenv(std::string(hka::kSerialPortsFileVariable).c_str()); }

  // The command answers with a string that itself holds JSON, so it is parsed a second time. An
  // answer of another kind fails the test and gives null, instead of throwing out of get.
  json listed() {
    const json answer = t_.ok("pinpad_puertos");
    EXPECT_TRUE(answer.is_string());
    return answer.is_string() ? json::parse(answer.get<std::string>()) : json();
  }

  TestApp t_;
  // Must stay below t_: members are initialised in this order, and the path is built from the
  // scratch folder of t_.
  fs::path file_ = t_.tmp.path() / "puertos.json";
};

TEST_F(PinpadPortsFile, ListsTheFilesPortsWithThePinPadRecognised) {
  // Each entry covers one way to decide. The first has no texts and is known by its id alone, 5971
  // being 0x1753. The second is known by its maker's name once the zero bytes are cut off. The
  // third says PinPad twice but is not USB, so its texts are dropped and it is no pin pad. The
  // fourth is an ordinary USB adapter.
  write_file(file_, R"([
    {"puerto": "/dev/pts/5", "usb": true, "vid": 5971, "pid": 1, "fabricante": "", "producto": ""},
    {"puerto": "COM4", "usb": true, "vid": 1155, "pid": 22336, "fabricante": "Gertec\u0000\u0000", "producto": " PPC930\u0000x"},
    {"puerto": "/dev/ttyS0", "usb": false, "vid": null, "pid": null, "fabricante": "PinPad", "producto": "PinPad"},
    {"puerto": "COM6", "usb": true, "vid": 1027, "pid": 24577, "fabricante": "FTDI", "producto": "FT232R USB UART"}
  ])");
  const json expected = {
      {"puertos",
       {{{"puerto", "/dev/pts/5"}, {"usb", true}, {"vid", 0x1753}, {"pid", 1}, {"fabricante", ""}, {"producto", ""}, {"pinpad", true}},
        {{"puerto", "COM4"}, {"usb", true}, {"vid", 1155}, {"pid", 22336}, {"fabricante", "Gertec"}, {"producto", "PPC930"}, {"pinpad", true}},
        {{"puerto", "/dev/ttyS0"}, {"usb", false}, {"vid", nullptr}, {"pid", nullptr}, {"fabricante", ""}, {"producto", ""}, {"pinpad", false}},
        {{"puerto", "COM6"}, {"usb", true}, {"vid", 1027}, {"pid", 24577}, {"fabricante", "FTDI"}, {"producto", "FT232R USB UART"}, {"pinpad", false}}}}};
  EXPECT_EQ(listed(), expected);

  // Read again on every listing: the pin pad moved.
  write_file(file_, R"([{"puerto": "/dev/pts/9", "usb": true, "vid": 5971, "pid": 1}])");
  // The second file leaves out fabricante and producto, so this also shows that an entry may lack
  // them.
  EXPECT_EQ(listed()["puertos"][0]["puerto"], "/dev/pts/9");
  EXPECT_EQ(listed()["puertos"][0]["pinpad"], true);
}

TEST_F(PinpadPortsFile, AnUnreadableFileIsAFailedListing) {
  struct Case {
    const char* name;
    std::optional<std::string> content;
  };
  // Every failure gives the same empty list and not a refusal. One bad entry discards the good
  // ones beside it, as with COM3 in the fourth row. In the last row 70000 is above 65535, the
  // largest value of a 16-bit id.
  const Case cases[] = {
      {"missing", std::nullopt},
      {"not JSON", "[{"},
      {"not an array", R"({"puerto": "COM3"})"},
      {"an entry without a name", R"([{"puerto": "COM3"}, {"usb": true}])"},
      {"an id out of range", R"([{"puerto": "COM3", "usb": true, "vid": 70000, "pid": 1}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Removed first, so that the row for the missing file really finds none; the error code keeps
    // the removal from throwing when there is nothing to remove.
    fs::remove(file_, ec);
    if (c.content) write_file(file_, *c.content);
    EXPECT_EQ(t_.ok("pinpad_puertos"), R"({"puertos":[]})");
  }
}

// Agents in a scratch folder: a/ holds the agent and its ini, b/ another agent.
class SitefAgent : public ::testing::Test {
 protected:
  TestApp t_;
  // Resolved, so that paths built from it equal those read back from /proc. The members below are
  // built from it and must stay after it.
  fs::path root_ = fs::canonical(t_.tmp.path());
  fs::path a_ = place_agent(root_ / "a");
  fs::path ini_ = root_ / "a" / "CliSitef.ini";
  ScratchAgents agents_{root_};

  void SetUp() override { write_file(ini_, "[PinPad]\r\nPorta=COM1\r\n"); }

  // As with the port listing, the answer is JSON inside a JSON string and is parsed twice.
  json agent_answer(const json& args) {
    const json answer = t_.ok("sitef_agente", args);
    return answer.is_string() ? json::parse(answer.get<std::string>()) : json();
  }
};

TEST_F(SitefAgent, FindsTheRunningAgentAndThePortItsIniNames) {
  // This agent has no ini beside it, so its answer has null for both ini and puerto. It is started
  // before the other, which makes it the first one found when no path is remembered.
  const fs::path b = place_agent(root_ / "b", "e-sitef.exe");
  AgentRun running_b(b);
  AgentRun running_a(a_);
  // Several running: the remembered one, else the first.
  EXPECT_EQ(buscar_agente_json(agents_, a_.string()),
            (json{{"corriendo", true}, {"ejecutable", a_.string()}, {"ini", ini_.string()}, {"puerto", "COM1"}}));
  EXPECT_EQ(buscar_agente_json(agents_, std::nullopt),
            (json{{"corriendo", true}, {"ejecutable", b.string()}, {"ini", nullptr}, {"puerto", nullptr}}));
  // Through the bridge, the known path picks this test's agent among any on the machine.
  EXPECT_EQ(agent_answer({{"conocido", a_.string()}}),
            (json{{"corriendo", true}, {"ejecutable", a_.string()}, {"ini", ini_.string()}, {"puerto", "COM1"}}));
}

TEST_F(SitefAgent, AClosedAgentIsFoundThroughItsKnownPath) {
  // The wrong file name alone rules this program out: it exists and has a valid ini beside it, yet
  // the answer is the same as for nothing known.
  const fs::path other = place_agent(root_ / "c", "agente");
  write_file(root_ / "c" / "CliSitef.ini", "[PinPad]\r\nPorta=COM1\r\n");
  struct Case {
    const char* name;
    std::optional<std::string> conocido;
    json answer;
  };
  const json none = {{"corriendo", false}, {"ejecutable", nullptr}, {"ini", nullptr}, {"puerto", nullptr}};
  // No agent runs in the scratch folder here, so corriendo is false in every row. A known path
  // still gives its ini and port, provided the file exists and has the agent's name.
  const Case cases[] = {
      {"known path", a_.string(), {{"corriendo", false}, {"ejecutable", a_.string()}, {"ini", ini_.string()}, {"puerto", "COM1"}}},
      {"another name", other.string(), none},
      {"a path that is gone", (root_ / "x" / "e-sitef").string(), none},
      {"nothing known", std::nullopt, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buscar_agente_json(agents_, c.conocido), c.answer);
  }
}

TEST_F(SitefAgent, RestartsTheAgentInItsFolderWhileOneElsewhereLivesOn) {
  const fs::path b = place_agent(root_ / "b");
  // Declared before old_a and so destroyed after it, when only the restarted agent can be left to
  // end. The scratch folder belongs to the fixture and still exists then, as the lookup needs.
  EndAgentsAt cleanup{a_};
  AgentRun old_a(a_);
  // It has the same file name and differs only in its folder, so a restart that ended agents by
  // name would kill it as well.
  AgentRun other(b);
  const std::string before = read_file(ini_);

  const json backup = t_.ok("sitef_corregir_puerto", {{"ini", ini_.string()}, {"ejecutable", a_.string()}, {"puerto", "/dev/pts/7"}});
  ASSERT_TRUE(backup.is_string());
  EXPECT_EQ(fs::path(backup.get<std::string>()).parent_path(), root_ / "a");
  // The command takes the real time, so only the part of the name before the seconds can be
  // checked.
  EXPECT_TRUE(backup.get<std::string>().starts_with((root_ / "a" / "CliSitef.ini.antes-").string()));
  EXPECT_EQ(read_file(backup.get<std::string>()), before);
  EXPECT_EQ(read_file(ini_), "[PinPad]\r\nPorta=/dev/pts/7\r\n");

  // This waits for the old process to end and reaps it, so the list of pids below can hold only
  // the new one. A size of 1 then proves both that the agent was started and that it was started
  // once.
  EXPECT_TRUE(old_a.killed());
  EXPECT_TRUE(other.alive());
  const auto now = running_pids(a_);
  ASSERT_EQ(now.size(), 1u);
  const pid_t fresh = now.front();
  EXPECT_EQ(link_of(fresh, "cwd"), (root_ / "a").string());
  EXPECT_EQ(::getsid(fresh), fresh);  // a session of its own
  // With its standard streams on /dev/null the agent keeps no pipe or terminal of the host open
  // after the host has ended.
  for (const char* fd : {"fd/0", "fd/1", "fd/2"}) EXPECT_EQ(link_of(fresh, fd), "/dev/null") << fd;
}

TEST_F(SitefAgent, AFailedStartIsReportedAfterTheRewrite) {
  // Without any execute permission the start fails with Permission denied whoever runs the test,
  // root included. The file must still exist under the agent's name, or the command would refuse
  // before it rewrites the ini.
  write_file(a_, "no es un programa");
  fs::permissions(a_, fs::perms::owner_read | fs::perms::owner_write);
  const std::string text =
      t_.refused("sitef_corregir_puerto", {{"ini", ini_.string()}, {"ejecutable", a_.string()}, {"puerto", "COM3"}});
  EXPECT_EQ(text, "No se pudo volver a abrir el agente de SiTef: Permission denied");
  // The failed start undoes nothing: the ini keeps the new port and the single backup keeps the
  // old one.
  EXPECT_EQ(read_file(ini_), "[PinPad]\r\nPorta=COM3\r\n");
  std::vector<fs::path> backups;
  for (const auto& e : fs::directory_iterator(root_ / "a"))
    if (e.path().filename().string().starts_with("CliSitef.ini.antes-")) backups.push_back(e.path());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(read_file(backups.front()), "[PinPad]\r\nPorta=COM1\r\n");

  AgentProcesses& processes = agents_;
  // The name is checked before the folder: agente lacks both and gets the text about the name,
  // while e-sitef passes that check and is refused for having no folder.
  EXPECT_EQ(reiniciar_agente(processes, "agente").error().operator_text, "Sólo se puede reiniciar el agente de SiTef.");
  EXPECT_EQ(reiniciar_agente(processes, "e-sitef").error().operator_text, "El agente de SiTef no tiene carpeta.");
}

TEST_F(SitefAgent, RefusesPathsTheAgentDoesNotOwnAndTouchesNothing) {
  const fs::path downloads = t_.download_dir();
  const fs::path in_downloads = place_agent(downloads / "agente");
  write_file(downloads / "agente" / "CliSitef.ini", "[PinPad]\r\nPorta=COM1\r\n");
  const fs::path program = place_agent(root_ / "otro", "programa");
  write_file(root_ / "otro" / "CliSitef.ini", "[PinPad]\r\nPorta=COM1\r\n");
  write_file(root_ / "a" / "config.ini", "[PinPad]\r\nPorta=COM1\r\n");
  fs::create_directories(root_ / "enlace");
  // The link has the right name and lies outside Downloads, so it can be refused only by looking
  // at where it leads.
  fs::create_symlink(in_downloads, root_ / "enlace" / "e-sitef");
  write_file(root_ / "enlace" / "CliSitef.ini", "[PinPad]\r\nPorta=COM1\r\n");
  // A folder with the agent's name, to show that the name is not enough and a regular file is
  // required.
  fs::create_directories(root_ / "e-sitef");
  AgentRun running(a_);
  const auto before = snapshot(root_);

  const std::string ini_text = "Sólo se puede corregir el CliSitef.ini del agente de SiTef.";
  const std::string exe_text = "Sólo se puede reiniciar el agente de SiTef.";
  struct Case {
    const char* name;
    fs::path ini;
    fs::path exe;
    std::string port;
    std::string text;
  };
  // In the rows that expect exe_text the ini lies beside the program, so the refusal comes from
  // the program and not from the pairing of the two. The rows that expect ini_text use the valid
  // agent a_ for the same reason.
  const Case cases[] = {
      {"not a serial port", ini_, a_, "COM0003", "«COM0003» no es un puerto serie."},
      {"config.ini", root_ / "a" / "config.ini", a_, "COM3", ini_text},
      {"an ini beside another agent", root_ / "otro" / "CliSitef.ini", a_, "COM3", ini_text},
      {"an ini beside another program", root_ / "otro" / "CliSitef.ini", program, "COM3", exe_text},
      {"a program in Downloads", downloads / "agente" / "CliSitef.ini", in_downloads, "COM3", exe_text},
      {"a link into Downloads", root_ / "enlace" / "CliSitef.ini", root_ / "enlace" / "e-sitef", "COM3", exe_text},
      {"a program that is not there", root_ / "x" / "CliSitef.ini", root_ / "x" / "e-sitef", "COM3", exe_text},
      {"a folder named like the agent", root_ / "CliSitef.ini", root_ / "e-sitef", "COM3", exe_text},
      {"a path without its folder", "CliSitef.ini", "e-sitef", "COM3", exe_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t_.refused("sitef_corregir_puerto", {{"ini", c.ini.string()}, {"ejecutable", c.exe.string()}, {"puerto", c.port}}),
              c.text);
    EXPECT_EQ(snapshot(root_), before);
    // A restart ends the agent before starting it again, so one still running proves that the
    // refusal came before that step.
    EXPECT_TRUE(running.alive());
  }
}

}  // namespace
}  // namespace velto::pinpad
