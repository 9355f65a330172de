// tests/host/update_launch_test.cpp: which build a start takes (the installed
// update named by launch.json, or the running one) over real folders, the
// descriptors a restart closes, and a real exec of an installed build.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "runtime/services/process_exec.hpp"
#include "runtime/services/update_launch.hpp"
#include "test_app.hpp"

extern char** environ;

namespace fs = std::filesystem;
using velto::testing_host::read_file;
using velto::testing_host::TempDir;

namespace {

// The cases are built around this version: 1.0.7 is older and 1.0.9 is newer.
constexpr const char* kRunning = "1.0.8";

// The stream is a temporary, so the file is flushed and closed when the statement ends. An
// existing file is overwritten but keeps its permissions.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// <updates>/<version>/velto as the installer leaves it: owner-only folder, an
// executable script.
fs::path put_build(const fs::path& updates, const std::string& version) {
  const fs::path dir = updates / version;
  fs::create_directories(dir);
  // Replaces the mode with 0700. Under a loose umask the new folder could be writable by the
  // group, and the launcher refuses that.
  fs::permissions(dir, fs::perms::owner_all);
  write(dir / "VERSION", version + "\n");
  write(dir / "velto", "#!/bin/sh\necho " + version + "\n");
  // Mode 0755: others may read and run it, but only the owner may write.
  fs::permissions(dir / "velto", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  return dir;
}

// Writes dir exactly as given, so a case can use a plain name, a full path or one that leads
// elsewhere.
void put_marker(const fs::path& updates, const std::string& version, const std::string& dir) {
  write(updates / "launch.json", nlohmann::json{{"version", version}, {"dir", dir}}.dump());
}

}  // namespace

TEST(UpdateLaunch, TakesOnlyANewerBuildInItsOwnFolder) {
  // take is a success holding a build, nothing is a success holding none, and keep is an error
  // whose diagnostic says why the running build stays.
  enum class Want { take, keep, nothing };
  struct Case {
    const char* name;
    // Lays out the folders for one case. root is the parent of updates, where builds outside
    // updates are put.
    std::function<void(const fs::path& updates, const fs::path& root)> arrange;
    Want want;
    const char* why = "";  // part of the logged line
    // Passed as the last argument of choose_installed_build: the version this process was started
    // as, or empty if it was not started from the marker.
    const char* launched_as = "";
  };
  const auto good = [](const fs::path& u, const fs::path&) {
    put_build(u, "1.0.9");
    put_marker(u, "1.0.9", "1.0.9");
  };
  // The permission cases call good first and then add one write bit, so that bit alone explains
  // the refusal. Each keep case needs a why, since an empty one would be found in any diagnostic.
  const Case cases[] = {
      {"good marker", good, Want::take},
      {"dir spelled out in full",
       [](const fs::path& u, const fs::path&) {
         put_build(u, "1.0.9");
         put_marker(u, "1.0.9", (u / "1.0.9").string());
       },
       Want::take},
      {"no marker", [](const fs::path& u, const fs::path&) { put_build(u, "1.0.9"); }, Want::nothing},
      {"older version",
       [](const fs::path& u, const fs::path&) {
         put_build(u, "1.0.7");
         put_marker(u, "1.0.7", "1.0.7");
       },
       Want::keep, "older than the running 1.0.8"},
      {"equal version (the build started from the marker)",
       [](const fs::path& u, const fs::path&) {
         put_build(u, kRunning);
         put_marker(u, kRunning, kRunning);
       },
       Want::keep, "the running version"},
      {"bad JSON", [](const fs::path& u, const fs::path&) { write(u / "launch.json", "{\"version\": \"1.0.9\""); },
       Want::keep, "not a JSON object"},
      {"not a version",
       [](const fs::path& u, const fs::path&) { put_marker(u, "../../bin", "../../bin"); },
       Want::keep, "not a semantic version"},
      {"dir outside updates",
       [](const fs::path& u, const fs::path& root) {
         // Both places hold a complete 1.0.9, so the refusal comes from the path in the marker and
         // not from a missing build.
         put_build(root / "elsewhere", "1.0.9");
         put_build(u, "1.0.9");
         put_marker(u, "1.0.9", "../elsewhere/1.0.9");
       },
       Want::keep, "only that folder is ever run"},
      {"dir of another version",
       [](const fs::path& u, const fs::path&) {
         put_build(u, "2.0.0");
         put_marker(u, "2.0.0", "1.0.9");
       },
       Want::keep, "only that folder is ever run"},
      {"version folder is a link out of updates",
       [](const fs::path& u, const fs::path& root) {
         fs::create_directories(u);
         // put_build returns the folder it made, which becomes the target of the link. The build
         // behind the link is complete; only its location is wrong.
         fs::create_directory_symlink(put_build(root / "elsewhere", "1.0.9"), u / "1.0.9");
         put_marker(u, "1.0.9", "1.0.9");
       },
       Want::keep, "is not a folder"},
      {"executable is a link out of updates",
       [](const fs::path& u, const fs::path& root) {
         const fs::path other = put_build(root / "elsewhere", "1.0.9");
         put_build(u, "1.0.9");
         // The name has to be free first, because create_symlink fails if it exists.
         fs::remove(u / "1.0.9" / "velto");
         fs::create_symlink(other / "velto", u / "1.0.9" / "velto");
         put_marker(u, "1.0.9", "1.0.9");
       },
       Want::keep, "not a regular file"},
      {"missing executable",
       [](const fs::path& u, const fs::path&) {
         put_build(u, "1.0.9");
         fs::remove(u / "1.0.9" / "velto");
         put_marker(u, "1.0.9", "1.0.9");
       },
       Want::keep, "No such file"},
      {"executable without execute permission",
       [](const fs::path& u, const fs::path&) {
         put_build(u, "1.0.9");
         fs::permissions(u / "1.0.9" / "velto", fs::perms::owner_read | fs::perms::owner_write);
         put_marker(u, "1.0.9", "1.0.9");
       },
       Want::keep, "not executable"},
      {"group-writable version folder",
       [&](const fs::path& u, const fs::path& r) {
         good(u, r);
         fs::permissions(u / "1.0.9", fs::perms::group_write, fs::perm_options::add);
       },
       Want::keep, "writable by group or others"},
      {"other-writable updates folder",
       [&](const fs::path& u, const fs::path& r) {
         good(u, r);
         fs::permissions(u, fs::perms::others_write, fs::perm_options::add);
       },
       Want::keep, "writable by group or others"},
      {"other-writable executable",
       [&](const fs::path& u, const fs::path& r) {
         good(u, r);
         fs::permissions(u / "1.0.9" / "velto", fs::perms::others_write, fs::perm_options::add);
       },
       Want::keep, "writable by group or others"},
      {"started as the marker's version but reporting an older one", good, Want::keep, "not starting it again",
       "1.0.9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const fs::path updates = root.path() / "updates";
    fs::create_directories(updates);
    // Done before arrange, so that the umask can't cause a refusal but a case can still loosen the
    // mode.
    fs::permissions(updates, fs::perms::owner_all);
    c.arrange(updates, root.path());

    const auto chosen = velto::choose_installed_build(updates, kRunning, c.launched_as);
    switch (c.want) {
      case Want::take:
        // ASSERT leaves the whole test, so a failure here also skips the remaining cases. It is
        // needed because the lines below read the value.
        ASSERT_TRUE(chosen.ok()) << chosen.error().diagnostic;
        ASSERT_TRUE(chosen.value().has_value());
        EXPECT_EQ(chosen.value()->version, "1.0.9");
        // The path is the same whether the marker gave a plain folder name or the full path.
        EXPECT_EQ(chosen.value()->executable, updates / "1.0.9" / "velto");
        break;
      case Want::nothing:
        ASSERT_TRUE(chosen.ok()) << chosen.error().diagnostic;
        EXPECT_FALSE(chosen.value().has_value());
        break;
      case Want::keep:
        ASSERT_FALSE(chosen.ok()) << "took " << chosen.value()->executable;
        EXPECT_NE(chosen.error().diagnostic.find(c.why), std::string::npos) << chosen.error().diagnostic;
        break;
    }
  }
}

// The folder itself is absent here, not just the marker. This must be an empty success and not an
// error, as it is the state before any update.
TEST(UpdateLaunch, NoUpdatesFolderIsNothingToTake) {
  TempDir root;
  const auto chosen = velto::choose_installed_build(root.path() / "updates", kRunning, "");
  ASSERT_TRUE(chosen.ok()) << chosen.error().diagnostic;
  EXPECT_FALSE(chosen.value().has_value());
}

TEST(UpdateLaunch, ABuildOfAnotherUserIsRefused) {
  // Only root may give a file away, so without it the situation can't be set up.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
  TempDir root;
  const fs::path updates = root.path() / "updates";
  fs::create_directories(updates);
  fs::permissions(updates, fs::perms::owner_all);
  put_build(updates, "1.0.9");
  put_marker(updates, "1.0.9", "1.0.9");
  // Comes last, when the build and its marker are complete, so the owner is the only thing wrong.
  // The uid needs no account on the system.
  ASSERT_EQ(::chown((updates / "1.0.9").c_str(), 4242, 4242), 0);
  const auto chosen = velto::choose_installed_build(updates, kRunning, "");
  ASSERT_FALSE(chosen.ok());
  EXPECT_NE(chosen.error().diagnostic.find("belongs to uid 4242"), std::string::npos) << chosen.error().diagnostic;
}

// The restart's descriptor step, without the exec: what was open before is
// closed by the exec, stdin/stdout/stderr are kept.
TEST(RestartDescriptors, EveryDescriptorAboveStderrIsMarkedCloseOnExec) {
  using Mark = velto::Result<void> (*)(int);
  // Both functions must have the same effect. Calling the walk directly checks it even where the
  // first one uses close_range.
  const std::pair<const char*, Mark> ways[] = {
      {"close_range or the walk", &velto::mark_descriptors_close_on_exec},
      {"the /proc/self/fd walk", &velto::mark_listed_descriptors_close_on_exec},
  };
  for (const auto& [name, mark] : ways) {
    SCOPED_TRACE(name);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    const int opened[] = {pipe_fds[0], pipe_fds[1], sock};
    // Checks the starting point: a descriptor already marked would pass the later check without
    // the function having done anything.
    for (const int fd : opened) ASSERT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "fd " << fd << " starts inheritable";
    const int stderr_flags = ::fcntl(2, F_GETFD);

    // 3 is the lowest descriptor to mark, just above stderr. The call reaches the whole process,
    // so other descriptors the test program has open are marked too.
    ASSERT_TRUE(mark(3).ok());
    for (const int fd : opened) EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "fd " << fd;
    // The flags are compared with their earlier value, so the check holds whatever state stderr
    // was in at the start.
    EXPECT_EQ(::fcntl(2, F_GETFD), stderr_flags);
    for (const int fd : opened) ::close(fd);
  }
}

// A real start of an installed build: this test program runs itself again as a
// child that takes the update; the installed "velto" reports its arguments, the
// launch variable and whether the child's inherited descriptor reached it.
TEST(UpdateLaunch, StartExecsTheInstalledBuildWithTheSameArgumentsAndNoOpenDescriptors) {
  // The same test body runs in both processes, and this variable tells them apart. Only the child
  // has it, so the parent goes on to spawn and the child takes the branch.
  if (const char* updates = std::getenv("VELTO_TEST_LAUNCH_UPDATES")) {
    // The child: an inheritable descriptor at 50 that the exec must close.
    int pipe_fds[2];
    // dup2 leaves the copy at 50 without close-on-exec, so it would survive the exec unless the
    // launch code marks it. Exit code 3 means that this preparation failed.
    if (::pipe(pipe_fds) != 0 || ::dup2(pipe_fds[1], 50) != 50) std::_Exit(3);
    // On success this does not return, since the exec replaces the process. It is handed no
    // arguments, so it has to find those of the process itself.
    velto::start_installed_build(updates, kRunning);
    std::_Exit(4);  // only reached when the installed build was not started
  }
  TempDir root;
  const fs::path updates = root.path() / "updates";
  const fs::path report = root.path() / "report.txt";
  put_build(updates, "1.0.9");
  fs::permissions(updates, fs::perms::owner_all);
  // Overwrites the script from put_build, which keeps its execute permission. The shell looks for
  // descriptor 50 in its own /proc entry, since the exec keeps the process id but should have
  // closed the descriptor.
  write(updates / "1.0.9" / "velto",
        "#!/bin/sh\n{ echo \"args:$*\"; echo \"launched:$" + std::string(velto::kLaunchedBuildVariable) +
            "\"; if [ -e /proc/$$/fd/50 ]; then echo 'fd50:open'; else echo 'fd50:closed'; fi; } > '" +
            report.string() + "'\n");
  put_marker(updates, "1.0.9", "1.0.9");

  // Limits the child to this one test. It must match the test's name exactly, and it also serves
  // as an argument that has to reach the installed build.
  const std::string filter = "--gtest_filter=UpdateLaunch.StartExecsTheInstalledBuildWithTheSameArgumentsAndNoOpenDescriptors";
  std::vector<std::string> args = {"/proc/self/exe", filter, "--gtest_color=no"};
  // posix_spawn wants non-const pointers and a null at the end. They point into args, which must
  // not change or go out of scope before the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"VELTO_TEST_LAUNCH_UPDATES=" + updates.string(), "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  // The exec keeps the process id, so waiting for the child also waits for the installed script,
  // and the report is complete when it is read.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // 3 and 4 are the child's own failure codes. 0 is what the script returns after writing its
  // report.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  // $* leaves out the program name, so only the filter and the color option appear.
  EXPECT_EQ(read_file(report), "args:" + filter + " --gtest_color=no\nlaunched:1.0.9\nfd50:closed\n");
}
