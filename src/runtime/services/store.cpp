// src/runtime/services/store.cpp: the store service: small JSON objects kept in
// files of the configuration folder (.pairing.dat holds the terminal key, so no
// value is ever logged). Memory is the working copy; `save` writes it atomically.
// Invariants: (1) a file name is bare, never a path; (2) a file that is not a
// JSON object is refused and never replaced, so a damaged key file can still be
// recovered by hand; (3) saves of the store are serialised, so the last `save`
// wins on disk as it does in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "runtime/executor.hpp"
#include "runtime/paths.hpp"
#include "runtime/services.hpp"
#include "runtime/call_args.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace velto {
namespace {

bool bare_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

HostError damaged(const std::string& name, std::string diagnostic) {
  return fail("El archivo de configuración " + name +
                  " está dañado (no contiene un objeto JSON) y no se modificó. Revise o elimine el archivo.",
              std::move(diagnostic));
}

// Reads `file`: a missing file is an empty object; anything but an object fails.
Result<json> read_store_file(const fs::path& file, const std::string& name) {
  std::error_code ec;
  const auto st = fs::status(file, ec);
  if (!fs::exists(st)) return json::object();
  if (!fs::is_regular_file(st)) return damaged(name, file.string() + " is not a regular file");
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("No se pudo leer el archivo de configuración " + name + ".", "open(" + file.string() + "): " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail("No se pudo leer el archivo de configuración " + name + ".", "read(" + file.string() + ") failed");
  json parsed = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object())
    return damaged(name, file.string() + ": " + (parsed.is_discarded() ? "not valid JSON" : "JSON but not an object") +
                             ", " + std::to_string(text.str().size()) + " bytes");
  return parsed;
}

Result<void> sys_fail(const std::string& name, const char* what, const fs::path& p, int err) {
  return fail("No se pudo guardar el archivo de configuración " + name + ".",
              std::string(what) + "(" + p.string() + "): " + std::strerror(err));
}

// Makes the configuration folder (readable by its user only) when it is missing.
Result<void> ensure_config_dir(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return sys_fail(name, "mkdir", dir, errno);
  return {};
}

// Temporary file in the same folder (created exclusively, 0600), written and
// flushed to disk, renamed over the target, then the folder flushed so that the
// rename itself survives a power cut. The target is either old or new, never half.
Result<void> write_atomically(const fs::path& dir, const std::string& name, const std::string& bytes) {
  if (auto r = ensure_config_dir(dir, name); !r) return r;
  std::string tmpl = (dir / ("." + name + ".tmp-XXXXXX")).string();
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) return sys_fail(name, "mkostemp", dir, errno);
  const fs::path tmp = tmpl;
  auto abandon = [&](const char* what, int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return sys_fail(name, what, tmp, err);
  };
  if (::fchmod(fd, 0600) != 0) return abandon("fchmod", errno);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("write", errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon("fsync", errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return sys_fail(name, "close", tmp, err);
  }
  const fs::path target = dir / name;
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return sys_fail(name, "rename", target, err);
  }
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return sys_fail(name, "open", dir, errno);
  const int synced = ::fsync(dfd);
  const int err = errno;
  ::close(dfd);
  if (synced != 0) return sys_fail(name, "fsync", dir, err);
  return {};
}

class StoreService final : public HostService {
 public:
  explicit StoreService(ServiceEnv& env) : env_(env) {}

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    const CallArgs a(args, "store", command);
    static const std::set<std::string_view> known = {"load", "get_store", "set", "get", "has", "delete", "clear",
                                                     "reset", "keys", "values", "entries", "length", "reload", "save"};
    if (!known.contains(command)) co_return unknown_service_command("store", command);
    auto name = a.text("path");
    if (!name) co_return std::move(name).error();
    if (!bare_file_name(*name)) co_return fail("Nombre de archivo de configuración no permitido: " + *name);

    if (command == "get_store") {
      std::lock_guard lock(mu_);
      co_return json(stores_.contains(*name));
    }
    if (command == "reload") co_return co_await load(*name, /*again=*/true);
    if (command == "save") co_return co_await save(*name);
    if (auto loaded = co_await load(*name, false); !loaded) co_return loaded;
    if (command == "load") co_return json(nullptr);

    // Decode before taking the lock; the map is only touched under it.
    std::optional<std::string> key;
    std::optional<json> value;
    if (command == "get" || command == "set" || command == "has" || command == "delete") {
      auto k = a.text("key");
      if (!k) co_return std::move(k).error();
      key = std::move(*k);
    }
    if (command == "set") {
      auto v = a.value("value");
      if (!v) co_return std::move(v).error();
      value = std::move(*v);
    }

    std::lock_guard lock(mu_);
    json& data = stores_.at(*name);
    if (command == "get") {
      const auto it = data.find(*key);
      co_return it == data.end() ? json{{"exists", false}, {"value", nullptr}} : json{{"exists", true}, {"value", *it}};
    }
    if (command == "set") {
      data[*key] = std::move(*value);
      co_return json(nullptr);
    }
    if (command == "has") co_return json(data.contains(*key));
    if (command == "delete") co_return json(data.erase(*key) > 0);
    if (command == "clear" || command == "reset") {
      data = json::object();
      co_return json(nullptr);
    }
    if (command == "length") co_return json(data.size());
    json out = json::array();
    for (const auto& [k, v] : data.items()) {
      if (command == "keys") out.push_back(k);
      else if (command == "values") out.push_back(v);
      else out.push_back(json::array({k, v}));
    }
    co_return out;
  }

 private:
  // Reads the file once (or `again`); a damaged file leaves the store unloaded,
  // so that nothing can be saved over it.
  asio::awaitable<Result<json>> load(const std::string& name, bool again) {
    if (!again) {
      std::lock_guard lock(mu_);
      if (stores_.contains(name)) co_return json(nullptr);
    }
    const fs::path file = env_.paths.config_dir / name;
    auto work = [this, file, name]() -> Result<json> {
      std::lock_guard io(io_mu_);
      return read_store_file(file, name);
    };
    auto read = co_await env_.executor.on_worker(work);
    std::lock_guard lock(mu_);
    if (!read) {
      if (again) stores_.erase(name);
      co_return std::move(read).error();
    }
    // A concurrent first load may have won; its copy (perhaps already changed) stays.
    if (again || !stores_.contains(name)) stores_[name] = std::move(*read);
    co_return json(nullptr);
  }

  asio::awaitable<Result<json>> save(const std::string& name) {
    if (auto loaded = co_await load(name, false); !loaded) co_return loaded;
    auto work = [this, name]() -> Result<json> {
      // The snapshot is taken under io_mu_: two saves reach the disk in the
      // order they read memory.
      std::lock_guard io(io_mu_);
      std::string bytes;
      {
        std::lock_guard lock(mu_);
        const auto it = stores_.find(name);
        if (it == stores_.end()) return fail("El archivo de configuración " + name + " no está cargado.");
        bytes = it->second.dump(2, ' ', false, json::error_handler_t::replace);
      }
      bytes += '\n';
      if (auto w = write_atomically(env_.paths.config_dir, name, bytes); !w) return std::move(w).error();
      return json(nullptr);
    };
    co_return co_await env_.executor.on_worker(work);
  }

  ServiceEnv& env_;
  std::mutex mu_;     // guards stores_
  std::mutex io_mu_;  // serialises reads and writes of the files
  std::map<std::string, json, std::less<>> stores_;
};

}  // namespace

std::unique_ptr<HostService> make_store_service(ServiceEnv& env) { return std::make_unique<StoreService>(env); }

}  // namespace velto
