// src/runtime/services/update_launch_linux.cpp: the installed build's folder
// checked through descriptors (no link followed at any step), and the exec that
// hands the start over to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "runtime/log.hpp"
#include "runtime/services/process_exec.hpp"
#include "runtime/services/update_install.hpp"
#include "runtime/services/update_launch.hpp"
#include "runtime/posix_io.hpp"

namespace fs = std::filesystem;

namespace velto {
namespace {

// The start can hand over to a newer build kept under the updates folder. The folder is opened
// once, the marker is read through that descriptor, the version it names is judged by
// marked_newer_version, and the build's folder and executable are then checked through descriptors
// as well. An absent folder or marker gives nullopt, which stays silent; other refusals give an
// error that is logged while the running build goes on. Only when a build passes does
// start_installed_build exec it, with its version in the environment for the next round.
constexpr std::string_view kTag = "update-launch";
constexpr std::size_t kMarkerMaxBytes = 4096;
const char* const kKept = "Se inicia la versión instalada.";

// Closes a descriptor at the end of the scope.
struct Fd {
  // Minus one means nothing is held. Pass it by reference, as open_folder does: a copy would close
  // the same descriptor twice.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Anyone but this user able to change `name` could choose what we run.
Result<void> check_owned(const struct stat& st, const std::string& name) {
  if (st.st_uid != ::geteuid())
    return fail(kKept, name + " belongs to uid " + std::to_string(st.st_uid) + ", not " + std::to_string(::geteuid()));
  // Mode 0755 passes; 0775 is refused because 0775 & 0022 leaves 0020, the group's write bit.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return fail(kKept, name + " is writable by group or others (mode " + mode + ")");
  }
  return {};
}

// Opens the folder `name` under `at` without following a link, and checks it.
Result<void> open_folder(int at, const std::string& name, const std::string& shown, Fd& out) {
  // Resolving the name from a descriptor keeps the lookup inside the folder already opened, even
  // if its path is renamed meanwhile.
  out.fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (out.fd < 0) {
    const int err = errno;
    if (err == ENOTDIR || err == ELOOP) return fail(kKept, shown + " is not a folder (a link or a file); refused");
    return fail(kKept, errno_text("open", shown, err));
  }
  struct stat st {};
  if (::fstat(out.fd, &st) != 0) return fail(kKept, errno_text("fstat", shown, errno));
  return check_owned(st, shown);
}

// Sets `absent` only when the open fails, so the caller must start it at false. Absence also
// returns an error, which the caller has to tell apart from a real one.
Result<std::string> read_marker(int updates_fd, bool& absent) {
  Fd marker;
  marker.fd = ::openat(updates_fd, std::string(kUpdateMarker).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (marker.fd < 0) {
    absent = errno == ENOENT;
    return fail(kKept, errno_text("open", "updates/" + std::string(kUpdateMarker), errno));
  }
  // The spare byte tells a full marker from an oversized one: 4096 bytes end with got at 4096 and
  // pass, while a 5000-byte file stops at 4097 and is refused.
  std::string text(kMarkerMaxBytes + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(marker.fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(kKept, errno_text("read", "updates/" + std::string(kUpdateMarker), errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMarkerMaxBytes) return fail(kKept, "launch marker is larger than 4 KiB");
  text.resize(got);
  return text;
}

}  // namespace

Result<std::optional<InstalledBuild>> choose_installed_build(const fs::path& updates_dir, std::string_view running,
                                                             std::string_view launched_as) {
  Fd updates;
  updates.fd = ::open(updates_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (updates.fd < 0) {
    if (errno == ENOENT) return std::optional<InstalledBuild>();  // no update ever installed
    return fail(kKept, errno_text("open", updates_dir.string(), errno) + " (a link is refused)");
  }
  bool absent = false;
  auto text = read_marker(updates.fd, absent);
  // Tested before the error below, since a missing marker fills both and must not be logged as a
  // failure.
  if (absent) return std::optional<InstalledBuild>();
  if (!text) return std::move(text).error();
  struct stat updates_st {};
  if (::fstat(updates.fd, &updates_st) != 0) return fail(kKept, errno_text("fstat", updates_dir.string(), errno));
  // The marker has been read by now, but its text decides nothing until the folder holding it
  // passes this check.
  if (auto r = check_owned(updates_st, updates_dir.string()); !r) return std::move(r).error();

  auto version = marked_newer_version(*text, updates_dir, running, launched_as);
  if (!version) return std::move(version).error();
  const fs::path folder = updates_dir / *version;
  Fd build;
  if (auto r = open_folder(updates.fd, *version, folder.string(), build); !r) return std::move(r).error();

  const std::string exe_name(kUpdateExecutable);
  const fs::path exe = folder / exe_name;
  struct stat st {};
  // Without following links, a link reports its own type and fails the regular-file test below.
  if (::fstatat(build.fd, exe_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(kKept, errno_text("stat", exe.string(), errno));
  if (!S_ISREG(st.st_mode)) return fail(kKept, exe.string() + " is not a regular file (a link or a folder); refused");
  if (auto r = check_owned(st, exe.string()); !r) return std::move(r).error();
  // The owner's bit is enough, because check_owned has just shown that the owner is the effective
  // user.
  if ((st.st_mode & S_IXUSR) == 0) return fail(kKept, exe.string() + " is not executable");
  return std::optional<InstalledBuild>(InstalledBuild{*version, exe});
}

std::string launched_build_version() {
  const char* v = std::getenv(kLaunchedBuildVariable);
  // Empty matches no marker version, since an accepted one has at least its three numbers.
  return v ? v : "";
}

void start_installed_build(const fs::path& updates_dir, std::string_view running) {
  auto chosen = choose_installed_build(updates_dir, running, launched_build_version());
  if (!chosen) {
    log_info(kTag, "starting the running build " + std::string(running) + ": " + chosen.error().diagnostic);
    return;
  }
  if (!*chosen) return;
  const InstalledBuild& build = **chosen;
  log_info(kTag, "starting the installed build " + build.version + " (" + build.executable.string() + ") instead of " +
                     std::string(running));
  // Reaching the next line means the exec failed, so the running build carries on. If 1.3.0 is
  // started here but reports 1.2.0, the variable still says 1.3.0 and the same marker is refused
  // on its next pass.
  const HostError e = exec_replacing_process(build.executable, own_arguments(), {{kLaunchedBuildVariable, build.version}});
  log_warn(kTag, "starting the running build " + std::string(running) + ": " + e.diagnostic);
}

}  // namespace velto
