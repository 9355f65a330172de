// src/runtime/services/updater.cpp: the updater service. `check` reads the
// manifest from the build's endpoint and keeps a newer offer; `download` fetches
// its package into the configuration folder and verifies the Ed25519 signature
// against the build's key; `install` verifies again and hands the package to
// the platform's installer. Invariants: (1) nothing is installed without a
// signature that verifies under the build's key; (2) the page's arguments never
// reach the check: endpoint, key and platform are build settings; (3) one update
// operation at a time. Failures are logged under "auto-update" and answered calmly.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>

#include "context/app_context.hpp"
#include "runtime/events.hpp"
#include "runtime/log.hpp"
#include "runtime/paths.hpp"
#include "runtime/posix_io.hpp"
#include "runtime/service_table.hpp"
#include "runtime/services.hpp"
#include "runtime/services/update_fetch.hpp"
#include "runtime/services/update_install.hpp"
#include "runtime/services/update_manifest.hpp"
#include "runtime/services/update_signature.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace velto {
namespace {

constexpr std::size_t kManifestMaxBytes = 1u << 20;            // 1 MiB
constexpr std::uint64_t kPackageMaxBytes = 256ull << 20;      // 256 MiB
constexpr std::uint64_t kProgressStepBytes = 256u << 10;       // one progress event per 256 KiB
constexpr const char* kProgressEvent = "updater://download-progress";
constexpr std::string_view kTag = "auto-update";

std::string trim(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Logs the whole failure once, here, and answers only the operator's text.
HostError refuse(HostError e) {
  log_warn(kTag, e.operator_text + (e.diagnostic.empty() ? "" : " (" + e.diagnostic + ")"));
  return fail(std::move(e.operator_text));
}

// Maps `fd` read-only and checks the signature over all its bytes.
Result<void> verify_file(int fd, const UpdateKey& key, const UpdateSignature& sig) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail("No se pudo verificar la actualización.", errno_text("fstat", errno));
  if (st.st_size <= 0) return fail("El paquete de la actualización está vacío; no se instaló.", "package has 0 bytes");
  const auto size = static_cast<std::size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return fail("No se pudo verificar la actualización.", errno_text("mmap", errno));
  auto r = verify_update_signature(key, sig, {static_cast<const std::uint8_t*>(map), size});
  ::munmap(map, size);
  return r;
}

// Downloads and staging folders an earlier run left when it ended mid-way. Only
// called with the service busy, so none of them belongs to a live operation.
void remove_leftovers(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".download-", 0) == 0 || name.rfind(".unpack-", 0) == 0) fs::remove_all(e.path(), ec);
  }
}

class UpdaterService final : public HostService {
 public:
  explicit UpdaterService(ServiceEnv& env)
      : env_(env), config_(env.context.updater), updates_dir_(env.paths.config_dir / kUpdatesFolderName) {
    const std::string pubkey = trim(config_.pubkey);
    if (pubkey.empty()) return;  // no key: no update is ever installed (said at the first check)
    auto key = parse_update_key(pubkey);
    if (key) key_ = *key;
    else key_problem_ = std::move(key).error();
  }

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    static const CommandTable<UpdaterService> table{
        "updater",
        RunsOn::worker,
        {{"check", &UpdaterService::check},
         {"download", &UpdaterService::download},
         {"install", &UpdaterService::install},
         {"download_and_install", &UpdaterService::download_and_install}},
    };
    co_return co_await call_command(*this, table, env_.executor, command, args);
  }

 private:
  Result<json> check(const CallArgs& a) {
    return exclusively(a, [this](bool) { return check_offer(); });
  }
  Result<json> download(const CallArgs& a) {
    return exclusively(a, [this](bool progress) -> Result<json> {
      if (auto r = fetch_package(progress); !r) return std::move(r).error();
      return json(nullptr);
    });
  }
  Result<json> install(const CallArgs& a) {
    return exclusively(a, [this](bool) { return install_package(); });
  }
  Result<json> download_and_install(const CallArgs& a) {
    return exclusively(a, [this](bool progress) -> Result<json> {
      if (auto r = fetch_package(progress); !r) return std::move(r).error();
      return install_package();
    });
  }

  // One update operation at a time. Only the progress switch is read from the
  // page; nothing of it reaches the check.
  template <class Work>
  Result<json> exclusively(const CallArgs& a, Work work) {
    auto progress = a.flag("progress", false);
    if (!progress) return std::move(progress).error();
    if (busy_.exchange(true)) return fail("Ya hay una actualización en curso.");
    struct Release {
      std::atomic<bool>& busy;
      ~Release() { busy = false; }
    } release{busy_};
    return work(*progress);
  }

  Result<json> check_offer() {
    if (!key_ && !key_problem_) {
      std::call_once(no_key_logged_, [] {
        log_warn(kTag, "this build has no update public key: no update is ever installed");
      });
      return json(nullptr);
    }
    if (key_problem_) return refuse(*key_problem_);

    std::optional<std::string> text;
    HostError last = fail("No se pudo consultar si hay una actualización.", "the build has no update endpoint");
    for (const std::string& endpoint : config_.endpoints) {
      auto r = fetch_update_text(endpoint, kManifestMaxBytes);
      if (r) {
        text = std::move(r).value();
        break;
      }
      last = std::move(r).error();
      last.diagnostic = endpoint + ": " + last.diagnostic;
    }
    if (!text) return refuse(std::move(last));

    auto offer = parse_update_manifest(*text, update_platform_key());
    if (!offer) return refuse(std::move(offer).error());
    const std::string& current = env_.context.identity.version;
    const auto order = compare_versions(offer->version, current);
    if (!order || *order <= 0) {
      log_info(kTag, "the manifest offers " + offer->version + ", not newer than the running " + current + ": nothing to do");
      forget_offer();
      return json(nullptr);
    }
    // Refused before any download: an offer with no usable signature is never installed.
    auto sig = parse_update_signature(offer->signature);
    if (!sig) return refuse(std::move(sig).error());
    if (sig->key_id != key_->key_id)
      return refuse(fail("La actualización está firmada con otra clave; no se instaló.",
                            "signature key id " + key_id_hex(sig->key_id) + ", build key id " + key_id_hex(key_->key_id)));

    log_info(kTag, "update " + offer->version + " offered (running " + current + ")");
    json answer = {{"version", offer->version}, {"currentVersion", current}, {"date", offer->pub_date}, {"body", offer->notes}};
    forget_offer();
    std::lock_guard lock(mu_);
    offer_ = std::move(offer).value();
    signature_ = *sig;
    return answer;
  }

  Result<void> fetch_package(bool progress) {
    std::optional<UpdateOffer> offer;
    std::optional<UpdateSignature> sig;
    {
      std::lock_guard lock(mu_);
      offer = offer_;
      sig = signature_;
    }
    if (!offer || !sig) return refuse(fail("No hay una actualización pendiente.", "download without a newer offer from check"));
    auto file = download_verified(offer->url, *sig, progress);
    if (!file) return refuse(std::move(file).error());
    log_info(kTag, "package of " + offer->version + " downloaded and its signature verified");
    std::lock_guard lock(mu_);
    downloaded_ = std::move(file).value();
    return {};
  }

  // The package at `url` in a fresh file of the updates folder, its signature
  // checked over the bytes written; the file is removed on any failure.
  Result<fs::path> download_verified(const std::string& url, const UpdateSignature& sig, bool progress) {
    const char* const not_saved = "No se pudo guardar la actualización descargada.";
    std::error_code ec;
    fs::create_directories(updates_dir_, ec);
    if (ec) return fail(not_saved, "mkdir " + updates_dir_.string() + ": " + ec.message());
    fs::permissions(updates_dir_, fs::perms::owner_all, ec);
    remove_leftovers(updates_dir_);
    std::string tmpl = (updates_dir_ / ".download-XXXXXX").string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return fail(not_saved, errno_text("mkostemp", updates_dir_, errno));
    const fs::path file = tmpl;
    auto abandon = [&](HostError e) -> Result<fs::path> {
      ::close(fd);
      ::unlink(file.c_str());
      return e;
    };
    EventHub& events = env_.events;
    std::uint64_t reported = 0;
    bool started = false;
    FetchProgress on_progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
      if (!progress) return;
      if (!started) {
        started = true;
        events.emit(kProgressEvent, {{"event", "Started"}, {"data", {{"contentLength", total ? json(*total) : json(nullptr)}}}});
      }
      if (received - reported >= kProgressStepBytes || (total && received == *total)) {
        events.emit(kProgressEvent, {{"event", "Progress"}, {"data", {{"chunkLength", received - reported}}}});
        reported = received;
      }
    };
    auto got = fetch_update_file(url, fd, kPackageMaxBytes, on_progress);
    if (!got) return abandon(std::move(got).error());
    if (auto v = verify_file(fd, *key_, sig); !v) return abandon(std::move(v).error());
    ::close(fd);
    if (progress) events.emit(kProgressEvent, {{"event", "Finished"}});
    return file;
  }

  Result<json> install_package() {
    std::optional<UpdateOffer> offer;
    std::optional<UpdateSignature> sig;
    std::optional<fs::path> package;
    {
      std::lock_guard lock(mu_);
      offer = offer_;
      sig = signature_;
      package = downloaded_;
    }
    if (!offer || !sig || !package)
      return refuse(fail("No hay una actualización descargada para instalar.", "install without a verified download"));
    const std::string& version = offer->version;
    // Verified again on the descriptor the installer reads: the file sat on disk
    // since the download.
    auto installed = [&]() -> Result<fs::path> {
      const int fd = ::open(package->c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return fail("No hay una actualización descargada para instalar.", errno_text("open", *package, errno));
      auto r = verify_file(fd, *key_, *sig);
      Result<fs::path> done = r ? install_update_package(updates_dir_, fd, version, config_.install_mode)
                                : Result<fs::path>(std::move(r).error());
      ::close(fd);
      ::unlink(package->c_str());
      return done;
    }();
    {
      std::lock_guard lock(mu_);
      downloaded_.reset();
    }
    if (!installed) return refuse(std::move(installed).error());
    log_info(kTag, "update " + version + " installed in " + installed->string() + "; it starts at the next launch");
    return json{{"version", version}};
  }

  // Drops an earlier offer and its downloaded file, if any.
  void forget_offer() {
    std::lock_guard lock(mu_);
    if (downloaded_) {
      std::error_code ec;
      fs::remove(*downloaded_, ec);
    }
    offer_.reset();
    signature_.reset();
    downloaded_.reset();
  }

  ServiceEnv& env_;
  const UpdaterConfig config_;
  const fs::path updates_dir_;
  std::optional<UpdateKey> key_;
  std::optional<HostError> key_problem_;
  std::once_flag no_key_logged_;
  std::atomic<bool> busy_{false};
  std::mutex mu_;
  std::optional<UpdateOffer> offer_;  // the last check's newer build
  std::optional<UpdateSignature> signature_;
  std::optional<fs::path> downloaded_;  // its verified package, until installed
};

}  // namespace

std::unique_ptr<HostService> make_updater_service(ServiceEnv& env) { return std::make_unique<UpdaterService>(env); }

}  // namespace velto
