// src/runtime/services/update_install_linux.cpp: a Linux update is a gzip'd tar
// of the new build's files with a VERSION file at its root. It is unpacked into
// a staging folder, checked (regular files and folders only, VERSION equal to
// the announced version, so an old signed package cannot pose as a new one),
// moved to updates/<version>/, and only then named in the marker. A crash at
// any step leaves the marker on the previous build.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "runtime/services/update_install.hpp"
#include "runtime/posix_io.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace velto {
namespace {

const std::string kNotInstalled = "No se pudo instalar la actualización.";

// tar reads the package from its standard input (the verified descriptor
// itself, so the bytes unpacked are the bytes checked), never through a shell.
Result<void> unpack(int package_fd, const fs::path& into) {
  if (::lseek(package_fd, 0, SEEK_SET) != 0) return fail(kNotInstalled, errno_text("lseek", "package", errno));
  std::string dir = into.string();
  std::vector<std::string> args = {"tar", "-xzf", "-", "-C", dir, "--no-same-owner", "--no-same-permissions"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, package_fd, 0);
  pid_t pid = -1;
  const int err = ::posix_spawnp(&pid, "tar", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return fail(kNotInstalled, errno_text("posix_spawnp(tar)", err));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(kNotInstalled, errno_text("waitpid(tar)", errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail("El paquete de la actualización está dañado; no se instaló.",
                "tar -xz ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  return {};
}

Result<void> check_unpacked(const fs::path& root, const std::string& version) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto st = it->symlink_status(ec);
    if (ec) break;
    if (!fs::is_regular_file(st) && !fs::is_directory(st))
      return fail("El paquete de la actualización no es válido; no se instaló.",
                  "package holds something other than files and folders: " + fs::relative(it->path(), root).string());
  }
  if (ec) return fail(kNotInstalled, "walking the unpacked package: " + ec.message());
  std::ifstream in(root / "VERSION");
  std::string announced;
  std::getline(in, announced);
  while (!announced.empty() && (announced.back() == '\r' || announced.back() == ' ')) announced.pop_back();
  if (announced != version)
    return fail("El paquete no corresponde a la versión anunciada; no se instaló.",
                "VERSION in the package is \"" + announced.substr(0, 40) + "\", the manifest announced " + version);
  return {};
}

Result<void> sync_path(const fs::path& p, int flags) {
  const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return fail(kNotInstalled, errno_text("open", p, errno));
  const int r = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (r != 0) return fail(kNotInstalled, errno_text("fsync", p, err));
  return {};
}

// Temporary file, flushed, renamed over the marker, folder flushed: the marker
// names the old build or the new one, never half of either.
Result<void> write_marker(const fs::path& updates_dir, const std::string& version) {
  const fs::path tmp = updates_dir / (std::string(kUpdateMarker) + ".tmp");
  const fs::path target = updates_dir / std::string(kUpdateMarker);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << nlohmann::json{{"version", version}, {"dir", version}}.dump() << '\n';
    if (!out.flush()) return fail(kNotInstalled, errno_text("write", tmp, errno));
  }
  if (auto r = sync_path(tmp, O_RDONLY); !r) return r;
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(kNotInstalled, errno_text("rename", target, errno));
  return sync_path(updates_dir, O_RDONLY | O_DIRECTORY);
}

}  // namespace

Result<fs::path> install_update_package(const fs::path& updates_dir, int package_fd, const std::string& version,
                                        std::string_view /*install_mode: the Windows installer's*/) {
  std::string tmpl = (updates_dir / ".unpack-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return fail(kNotInstalled, errno_text("mkdtemp", updates_dir, errno));
  const fs::path staging = tmpl;
  auto abandon = [&](HostError e) -> Result<fs::path> {
    std::error_code ec;
    fs::remove_all(staging, ec);
    return e;
  };
  if (auto r = unpack(package_fd, staging); !r) return abandon(std::move(r).error());
  if (auto r = check_unpacked(staging, version); !r) return abandon(std::move(r).error());

  const fs::path target = updates_dir / version;
  std::error_code ec;
  fs::remove_all(target, ec);  // a half-kept earlier attempt at the same version
  if (ec) return abandon(fail(kNotInstalled, "removing " + target.string() + ": " + ec.message()));
  if (::rename(staging.c_str(), target.c_str()) != 0) return abandon(fail(kNotInstalled, errno_text("rename", target, errno)));
  if (auto r = write_marker(updates_dir, version); !r) return std::move(r).error();
  return target;
}

}  // namespace velto
