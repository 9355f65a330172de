// src/runtime/services/store.cpp: the store service: small JSON objects kept in
// files of the configuration folder (.pairing.dat holds the terminal key, so no
// value is ever logged). Memory is the working copy; `save` writes it atomically.
// Invariants: (1) a file name is bare, never a path, and never one of the till's
// own files in that folder; (2) a file that is not a JSON object is refused and
// never replaced, so a damaged key file can still be recovered by hand; (3) saves
// of the store are serialised, so the last `save` wins on disk as it does in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "runtime/call_nesting.hpp"
#include "runtime/paths.hpp"
#include "runtime/posix_io.hpp"
#include "runtime/service_table.hpp"
#include "runtime/services.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace velto {
namespace {

bool bare_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The database with the files SQLite keeps beside it ("pos.db-wal", "-shm",
// "-journal"), and the updates folder (paths.hpp). Compared as Windows compares
// names (no case, trailing dots and blanks ignored), so no spelling reaches them.
bool reserved_file_name(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  std::string n(name);
  for (auto& c : n)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return n == kPosDbFileName || (n.starts_with(kPosDbFileName) && n[kPosDbFileName.size()] == '-') ||
         n == kUpdatesFolderName;
}

HostError damaged(const std::string& name, std::string diagnostic) {
  return fail("El archivo de configuración " + name +
                  " está dañado (no contiene un objeto JSON) y no se modificó. Revise o elimine el archivo.",
              std::move(diagnostic));
}

// Reads `file`: a missing file is an empty object; anything but an object fails.
// A file nested deeper than a page call may nest is damaged too: its values
// could not be handed out without recursing as deep.
Result<json> read_store_file(const fs::path& file, const std::string& name) {
  std::error_code ec;
  const auto st = fs::status(file, ec);
  if (!fs::exists(st)) return json::object();
  if (!fs::is_regular_file(st)) return damaged(name, file.string() + " is not a regular file");
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("No se pudo leer el archivo de configuración " + name + ".", errno_text("open", file, errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail("No se pudo leer el archivo de configuración " + name + ".", "read(" + file.string() + ") failed");
  const std::string bytes = std::move(text).str();
  if (json_nesting_exceeds(bytes, kMaxArgsNesting))
    return damaged(name, file.string() + ": nested deeper than " + std::to_string(kMaxArgsNesting) + " levels");
  json parsed = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object())
    return damaged(name, file.string() + ": " + (parsed.is_discarded() ? "not valid JSON" : "JSON but not an object") +
                             ", " + std::to_string(bytes.size()) + " bytes");
  return parsed;
}

Result<void> sys_fail(const std::string& name, const char* what, const fs::path& p, int err) {
  return fail("No se pudo guardar el archivo de configuración " + name + ".", errno_text(what, p, err));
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
  if (const int err = write_all(fd, bytes); err != 0) return abandon("write", err);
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

// Every command runs on a blocking worker: any of them may read the file first.
class StoreService final : public HostService {
 public:
  explicit StoreService(ServiceEnv& env) : env_(env) {}

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    static const CommandTable<StoreService> table{
        "store",
        RunsOn::worker,
        {{"load", &StoreService::load},       {"get_store", &StoreService::get_store},
         {"set", &StoreService::set},         {"get", &StoreService::get},
         {"has", &StoreService::has},         {"delete", &StoreService::erase},
         {"clear", &StoreService::clear},     {"reset", &StoreService::clear},
         {"keys", &StoreService::keys},       {"values", &StoreService::values},
         {"entries", &StoreService::entries}, {"length", &StoreService::length},
         {"reload", &StoreService::reload},   {"save", &StoreService::save}},
    };
    co_return co_await call_command(*this, table, env_.executor, command, args);
  }

 private:
  // `path`, refused unless it is a bare name the till does not use itself.
  static Result<std::string> file_name(const CallArgs& a) {
    auto name = a.text("path");
    if (!name) return name;
    if (!bare_file_name(*name)) return fail("Nombre de archivo de configuración no permitido: " + *name);
    if (reserved_file_name(*name))
      return fail("Nombre de archivo de configuración no permitido: " + *name + " (es un archivo de la propia caja).",
                  "the store refuses the till's own file name " + *name);
    return name;
  }

  // Reads the file once (or `again`); a damaged file leaves the store unloaded,
  // so that nothing can be saved over it.
  Result<void> read_in(const std::string& name, bool again) {
    if (!again) {
      std::lock_guard lock(mu_);
      if (stores_.contains(name)) return {};
    }
    auto read = [&] {
      std::lock_guard io(io_mu_);
      return read_store_file(env_.paths.config_dir / name, name);
    }();
    std::lock_guard lock(mu_);
    if (!read) {
      if (again) stores_.erase(name);
      return std::move(read).error();
    }
    // A concurrent first load may have won; its copy (perhaps already changed) stays.
    if (again || !stores_.contains(name)) stores_[name] = std::move(*read);
    return {};
  }

  // Runs `use` on the loaded object of `path`, under the lock. Arguments are
  // decoded before, so that the lock covers only the map.
  template <class Use>
  Result<json> with_store(const std::string& name, Use use) {
    if (auto r = read_in(name, false); !r) return std::move(r).error();
    std::lock_guard lock(mu_);
    const auto it = stores_.find(name);
    if (it == stores_.end()) return fail("El archivo de configuración " + name + " no está cargado.");
    return use(it->second);
  }

  // The call's file and `key`, both decoded, or why not.
  static Result<std::pair<std::string, std::string>> name_and_key(const CallArgs& a) {
    auto name = file_name(a);
    if (!name) return std::move(name).error();
    auto key = a.text("key");
    if (!key) return std::move(key).error();
    return std::pair{std::move(*name), std::move(*key)};
  }

  Result<json> load(const CallArgs& a) {
    auto name = file_name(a);
    if (!name) return std::move(name).error();
    return with_store(*name, [](json&) { return json(nullptr); });
  }

  Result<json> get_store(const CallArgs& a) {
    auto name = file_name(a);
    if (!name) return std::move(name).error();
    std::lock_guard lock(mu_);
    return json(stores_.contains(*name));
  }

  Result<json> reload(const CallArgs& a) {
    auto name = file_name(a);
    if (!name) return std::move(name).error();
    if (auto r = read_in(*name, /*again=*/true); !r) return std::move(r).error();
    return json(nullptr);
  }

  Result<json> set(const CallArgs& a) {
    auto nk = name_and_key(a);
    if (!nk) return std::move(nk).error();
    auto value = a.value("value");
    if (!value) return std::move(value).error();
    return with_store(nk->first, [&](json& data) {
      data[nk->second] = std::move(*value);
      return json(nullptr);
    });
  }

  Result<json> get(const CallArgs& a) {
    auto nk = name_and_key(a);
    if (!nk) return std::move(nk).error();
    return with_store(nk->first, [&](json& data) {
      const auto it = data.find(nk->second);
      return it == data.end() ? json{{"exists", false}, {"value", nullptr}} : json{{"exists", true}, {"value", *it}};
    });
  }

  Result<json> has(const CallArgs& a) {
    auto nk = name_and_key(a);
    if (!nk) return std::move(nk).error();
    return with_store(nk->first, [&](json& data) { return json(data.contains(nk->second)); });
  }

  Result<json> erase(const CallArgs& a) {
    auto nk = name_and_key(a);
    if (!nk) return std::move(nk).error();
    return with_store(nk->first, [&](json& data) { return json(data.erase(nk->second) > 0); });
  }

  Result<json> clear(const CallArgs& a) {
    auto name = file_name(a);
    if (!name) return std::move(name).error();
    return with_store(*name, [](json& data) {
      data = json::object();
      return json(nullptr);
    });
  }

  Result<json> length(const CallArgs& a) {
    auto name = file_name(a);
    if (!name) return std::move(name).error();
    return with_store(*name, [](json& data) { return json(data.size()); });
  }

  // keys, values and entries: one pass over the object in key order.
  template <class Item>
  Result<json> listing(const CallArgs& a, Item item) {
    auto name = file_name(a);
    if (!name) return std::move(name).error();
    return with_store(*name, [&](json& data) {
      json out = json::array();
      for (const auto& [k, v] : data.items()) out.push_back(item(k, v));
      return out;
    });
  }
  Result<json> keys(const CallArgs& a) {
    return listing(a, [](const std::string& k, const json&) { return json(k); });
  }
  Result<json> values(const CallArgs& a) {
    return listing(a, [](const std::string&, const json& v) { return v; });
  }
  Result<json> entries(const CallArgs& a) {
    return listing(a, [](const std::string& k, const json& v) { return json::array({k, v}); });
  }

  Result<json> save(const CallArgs& a) {
    auto name = file_name(a);
    if (!name) return std::move(name).error();
    if (auto r = read_in(*name, false); !r) return std::move(r).error();
    // The snapshot is taken under io_mu_: two saves reach the disk in the order
    // they read memory.
    std::lock_guard io(io_mu_);
    std::string bytes;
    {
      std::lock_guard lock(mu_);
      const auto it = stores_.find(*name);
      if (it == stores_.end()) return fail("El archivo de configuración " + *name + " no está cargado.");
      bytes = it->second.dump(2, ' ', false, json::error_handler_t::replace);
    }
    bytes += '\n';
    if (auto w = write_atomically(env_.paths.config_dir, *name, bytes); !w) return std::move(w).error();
    return json(nullptr);
  }

  ServiceEnv& env_;
  std::mutex mu_;     // guards stores_
  std::mutex io_mu_;  // serialises reads and writes of the files
  std::map<std::string, json, std::less<>> stores_;
};

}  // namespace

std::unique_ptr<HostService> make_store_service(ServiceEnv& env) { return std::make_unique<StoreService>(env); }

}  // namespace velto
