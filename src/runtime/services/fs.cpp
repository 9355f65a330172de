// src/runtime/services/fs.cpp: the fs service: writing files under the Downloads
// folder only (PDF quotes, vouchers). Every path is checked against the scope
// before anything is written; reading is not offered at all. Blocking I/O runs
// on the workers; open handles live in a table keyed by rid.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "context/app_context.hpp"
#include "runtime/paths.hpp"
#include "runtime/posix_io.hpp"
#include "runtime/service_table.hpp"
#include "runtime/services.hpp"
#include "runtime/services/download_scope.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace velto {
namespace {

// The page has no close command: a page that leaks handles runs into this cap
// instead of the process's descriptor limit.
constexpr std::size_t kMaxOpenFiles = 64;

// Owns one descriptor. Copying is deleted because two owners would both close the same number, and
// the second close could hit a file opened in between. One-shot commands keep it on the stack;
// handles given to the page keep it in a shared_ptr.
struct OpenFile {
  OpenFile(int f, std::string p) : fd(f), path(std::move(p)) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { ::close(fd); }
  int fd;
  std::string path;  // for diagnostics
};

// O_NOFOLLOW: the path checked against the scope is the file opened, never a
// link at its last step that could have been put there after the check.
Result<int> open_no_link(const fs::path& p, int flags, const std::string& failure) {
  // The mode 0666 matters only when O_CREAT makes a new file, and the process umask narrows it.
  // O_CLOEXEC keeps the descriptor out of programs started with exec.
  const int fd = ::open(p.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
  // errno is copied at once, since building the messages below may change it.
  const int err = errno;
  if (err == ELOOP) return fail("Ruta no permitida (es un enlace): " + p.string(), errno_text("open", p, err));
  return fail(failure, errno_text("open", p, err));
}

Result<void> write_bytes_to(int fd, std::span<const std::uint8_t> bytes, const fs::path& p) {
  // The descriptor stays open on failure too: closing it is the owner's job, which lets one-shot
  // writes and page handles share this helper.
  if (const int err = write_all(fd, bytes); err != 0)
    return fail("No se pudo escribir el archivo: " + p.string(), errno_text("write", p, err));
  return {};
}

class FsService final : public HostService {
 public:
  explicit FsService(ServiceEnv& env) : env_(env) {}

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    // Built on the first call and then reused. RunsOn::worker covers the whole table, because each
    // of these commands makes blocking file calls.
    static const CommandTable<FsService> table{
        "fs",
        RunsOn::worker,
        {{"write_file", &FsService::write_file}, {"write_text_file", &FsService::write_text_file},
         {"mkdir", &FsService::mkdir},           {"remove", &FsService::remove},
         {"rename", &FsService::rename},         {"copy_file", &FsService::copy_file},
         {"truncate", &FsService::truncate},     {"create", &FsService::create},
         {"open", &FsService::open},             {"write", &FsService::write},
         {"ftruncate", &FsService::ftruncate}},
    };
    co_return co_await call_command(*this, table, env_.executor, command, args);
  }

 private:
  // The path under `key`, checked against the scope; the Downloads folder is
  // made first so that a fresh machine can save its first PDF.
  Result<fs::path> scoped(const CallArgs& a, std::string_view key) {
    auto raw = a.text(key);
    if (!raw) return std::move(raw).error();
    std::error_code ec;
    // A folder that already exists is no error for create_directories. Any other error is not
    // reported here; ec is never read.
    fs::create_directories(env_.paths.download_dir, ec);
    return resolve_scoped_path(env_.paths, env_.context.permissions.fs_scope, *raw);
  }

  Result<json> write_bytes(const fs::path& p, std::span<const std::uint8_t> bytes, bool append) {
    // Without append the old content goes at open, before the first byte is written, so a write
    // that fails midway leaves a partial file.
    const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    auto fd = open_no_link(p, flags, "No se pudo escribir el archivo: " + p.string());
    if (!fd) return std::move(fd).error();
    // The object needs a name: a temporary would be destroyed at the end of this statement and
    // close the descriptor before the write.
    const OpenFile closes(*fd, p.string());
    if (auto w = write_bytes_to(*fd, bytes, p); !w) return std::move(w).error();
    return json(nullptr);
  }

  Result<json> write_file(const CallArgs& a) {
    auto p = scoped(a, "path");
    if (!p) return std::move(p).error();
    // All arguments are parsed before write_bytes opens anything, so a bad argument leaves an
    // existing file untouched.
    auto data = a.data();
    if (!data) return std::move(data).error();
    auto append = a.flag("append", false);
    if (!append) return std::move(append).error();
    return write_bytes(*p, *data, *append);
  }

  Result<json> write_text_file(const CallArgs& a) {
    auto p = scoped(a, "path");
    if (!p) return std::move(p).error();
    auto text = a.text("contents");
    if (!text) return std::move(text).error();
    auto append = a.flag("append", false);
    if (!append) return std::move(append).error();
    // The text is viewed as raw bytes, with no copy or conversion. Its length comes from size(),
    // so an embedded zero byte is written like any other.
    return write_bytes(*p, {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()}, *append);
  }

  Result<json> mkdir(const CallArgs& a) {
    auto p = scoped(a, "path");
    if (!p) return std::move(p).error();
    auto recursive = a.flag("recursive", false);
    if (!recursive) return std::move(recursive).error();
    std::error_code ec;
    if (*recursive) {
      // An existing folder counts as success here. The other branch differs: create_directory
      // returns false with no error for an existing folder, and that case is turned into
      // file_exists so that the page hears of it.
      fs::create_directories(*p, ec);
    } else if (!fs::create_directory(*p, ec) && !ec) {
      ec = std::make_error_code(std::errc::file_exists);
    }
    if (ec) return fail("No se pudo crear la carpeta: " + p->string(), "mkdir(" + p->string() + "): " + ec.message());
    return json(nullptr);
  }

  Result<json> remove(const CallArgs& a) {
    auto p = scoped(a, "path");
    if (!p) return std::move(p).error();
    auto recursive = a.flag("recursive", false);
    if (!recursive) return std::move(recursive).error();
    // The Downloads folder itself holds the user's other files: never removed.
    if (*p == normalize_path(env_.paths.download_dir)) return path_refused(a.text("path").value());
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still exists here
    // and can be removed. The check is needed because fs::remove reports a missing path only
    // through its return value, not through ec.
    if (!fs::exists(fs::symlink_status(*p, ec)))
      return fail("No existe el archivo o la carpeta: " + p->string());
    if (*recursive) {
      fs::remove_all(*p, ec);  // does not follow links
    } else {
      // Removes a file, a link or an empty folder; a folder with content ends in an error unless
      // recursive was set.
      fs::remove(*p, ec);
    }
    if (ec) return fail("No se pudo borrar: " + p->string(), "remove(" + p->string() + "): " + ec.message());
    return json(nullptr);
  }

  Result<json> rename(const CallArgs& a) {
    auto from = scoped(a, "oldPath");
    if (!from) return std::move(from).error();
    auto to = scoped(a, "newPath");
    if (!to) return std::move(to).error();
    const fs::path root = normalize_path(env_.paths.download_dir);
    // Downloads may be neither moved away nor used as the target. If both paths name it, the
    // refusal cites oldPath.
    if (*from == root || *to == root) return path_refused(a.text(*from == root ? "oldPath" : "newPath").value());
    std::error_code ec;
    // An existing file at the new path is replaced. A move to another file system fails, as rename
    // does not copy.
    fs::rename(*from, *to, ec);
    if (ec)
      return fail("No se pudo mover " + from->string() + " a " + to->string() + ".",
                  "rename(" + from->string() + ", " + to->string() + "): " + ec.message());
    return json(nullptr);
  }

  // The source is checked too: copying the configuration folder into Downloads
  // would be reading it. Neither end is followed through a link at its last
  // step, and a file copied onto itself is refused before it is emptied.
  Result<json> copy_file(const CallArgs& a) {
    auto from = scoped(a, "fromPath");
    if (!from) return std::move(from).error();
    auto to = scoped(a, "toPath");
    if (!to) return std::move(to).error();
    const std::string failure = "No se pudo copiar " + from->string() + " a " + to->string() + ".";
    auto in = open_no_link(*from, O_RDONLY, failure);
    if (!in) return std::move(in).error();
    const OpenFile source(*in, from->string());
    struct stat from_st {};
    // Asking the descriptor rather than the path describes the file actually opened, even if the
    // name has since been given to another one.
    if (::fstat(source.fd, &from_st) != 0) return fail(failure, errno_text("fstat", *from, errno));
    // A folder can be opened with O_RDONLY too, and a device may never reach an end, so only
    // regular files go on.
    if (!S_ISREG(from_st.st_mode)) return fail(failure, from->string() + " is not a regular file");
    // O_TRUNC is left out on purpose: the target may turn out to be the source, and its content
    // must survive until the two are compared.
    auto out = open_no_link(*to, O_WRONLY | O_CREAT, failure);
    if (!out) return std::move(out).error();
    const OpenFile target(*out, to->string());
    struct stat to_st {};
    if (::fstat(target.fd, &to_st) != 0) return fail(failure, errno_text("fstat", *to, errno));
    // Device and inode together identify a file, so two hard links to the same data are caught
    // although their paths differ.
    if (from_st.st_dev == to_st.st_dev && from_st.st_ino == to_st.st_ino)
      return fail(failure, "source and target are the same file");
    // Needed for a longer target: copying 4 KB over a 10 KB file would otherwise leave the last 6
    // KB of old content in place.
    if (::ftruncate(target.fd, 0) != 0) return fail(failure, errno_text("ftruncate", *to, errno));
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
      // A read may return less than the buffer holds, so just n bytes are passed on. A file of
      // 150,000 bytes typically takes reads of 65,536, 65,536 and 18,928, then a 0 that ends the
      // loop.
      const ssize_t n = ::read(source.fd, buffer.data(), buffer.size());
      // A signal interrupted the read before any data arrived; trying again loses nothing.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(failure, errno_text("read", *from, errno));
      if (n == 0) break;
      if (const int err = write_all(target.fd, {buffer.data(), static_cast<std::size_t>(n)}); err != 0)
        return fail(failure, errno_text("write", *to, err));
    }
    return json(nullptr);
  }

  Result<json> truncate(const CallArgs& a) {
    auto p = scoped(a, "path");
    if (!p) return std::move(p).error();
    auto len = a.length("len");
    if (!len) return std::move(len).error();
    const std::string failure = "No se pudo truncar el archivo: " + p->string();
    // There is no O_CREAT, so a missing file is an error. A length beyond the current end extends
    // the file with zero bytes.
    auto fd = open_no_link(*p, O_WRONLY, failure);
    if (!fd) return std::move(fd).error();
    const OpenFile closes(*fd, p->string());
    if (::ftruncate(*fd, static_cast<off_t>(*len)) != 0) return fail(failure, errno_text("ftruncate", *p, errno));
    return json(nullptr);
  }

  Result<json> create(const CallArgs& a) {
    auto p = scoped(a, "path");
    if (!p) return std::move(p).error();
    // An existing file is emptied, not refused; open with createNew is the command that insists on
    // a new one.
    return open_handle(*p, O_RDWR | O_CREAT | O_TRUNC);
  }

  Result<json> open(const CallArgs& a) {
    auto p = scoped(a, "path");
    if (!p) return std::move(p).error();
    static const json kNoOptions = json::object();
    const json* o = a.find("options");
    if (o && !o->is_object()) return a.invalid("options", "se esperaba un objeto.");
    // With no options given, the flags are read from an empty object and take their false
    // defaults, so the call is refused below for lack of write or append.
    const CallArgs opt(o ? *o : kNoOptions, "fs", "open");
    auto write = opt.flag("write", false);
    auto append = opt.flag("append", false);
    auto trunc = opt.flag("truncate", false);
    auto create = opt.flag("create", false);
    auto create_new = opt.flag("createNew", false);
    for (auto* r : {&write, &append, &trunc, &create, &create_new})
      if (!*r) return r->error();
    // Nothing reads a handle: one opened only for reading would be of no use.
    if (!*write && !*append) return fail("El archivo solo puede abrirse para escribir: " + p->string());
    // Append alone is enough to get a writable handle: {append: true, create: true} gives O_WRONLY
    // | O_APPEND | O_CREAT.
    int flags = O_WRONLY;
    if (*append) flags |= O_APPEND;
    if (*trunc) flags |= O_TRUNC;
    if (*create) flags |= O_CREAT;
    // O_EXCL makes open fail if the name exists, in one step with the creation. O_CREAT is added
    // here, so createNew works without create.
    if (*create_new) flags |= O_CREAT | O_EXCL;
    return open_handle(*p, flags);
  }

  Result<json> open_handle(const fs::path& p, int flags) {
    {
      // The table is checked before the file is opened, so a call refused for a full table neither
      // creates nor empties a file. The lock is released again so that a slow open does not hold
      // up commands on other handles.
      std::lock_guard lock(mu_);
      if (files_.size() >= kMaxOpenFiles)
        return fail("Hay demasiados archivos abiertos.", "fs handle table full (" + std::to_string(kMaxOpenFiles) + ")");
    }
    auto fd = open_no_link(p, flags, "No se pudo abrir el archivo: " + p.string());
    if (!fd) return std::move(fd).error();
    // From here the OpenFile owns the descriptor and closes it when the last shared_ptr goes.
    auto file = std::make_shared<OpenFile>(*fd, p.string());
    std::lock_guard lock(mu_);
    // Ids count up from 1 and are not reused, so an old rid cannot come to mean another file.
    const std::int64_t rid = next_rid_++;
    files_.emplace(rid, std::move(file));
    return json(rid);
  }

  // Returns a shared_ptr, so the lock covers the lookup alone and the file stays open for as long
  // as the caller uses it.
  Result<std::shared_ptr<OpenFile>> handle(const CallArgs& a) {
    auto rid = a.integer("rid");
    if (!rid) return std::move(rid).error();
    std::lock_guard lock(mu_);
    const auto it = files_.find(*rid);
    if (it == files_.end()) return fail("El archivo no está abierto (rid " + std::to_string(*rid) + ").");
    return it->second;
  }

  Result<json> write(const CallArgs& a) {
    auto f = handle(a);
    if (!f) return std::move(f).error();
    auto data = a.data();
    if (!data) return std::move(data).error();
    if (auto w = write_bytes_to((*f)->fd, *data, (*f)->path); !w) return std::move(w).error();
    // write_bytes_to either writes everything or fails, so the count is the full size of the data.
    return json(data->size());
  }

  Result<json> ftruncate(const CallArgs& a) {
    auto f = handle(a);
    if (!f) return std::move(f).error();
    auto len = a.length("len");
    if (!len) return std::move(len).error();
    // The write position does not move. After 100 bytes written and a cut to 0, the next write
    // lands at offset 100 behind a gap of zeros, unless the handle was opened with append.
    if (::ftruncate((*f)->fd, static_cast<off_t>(*len)) != 0)
      return fail("No se pudo truncar el archivo: " + (*f)->path, errno_text("ftruncate", (*f)->path, errno));
    return json(nullptr);
  }

  ServiceEnv& env_;
  std::mutex mu_;  // guards files_ and next_rid_
  // No command erases an entry, so the descriptors stay open until the service is destroyed.
  std::map<std::int64_t, std::shared_ptr<OpenFile>> files_;
  std::int64_t next_rid_ = 1;
};

}  // namespace

std::unique_ptr<HostService> make_fs_service(ServiceEnv& env) { return std::make_unique<FsService>(env); }

}  // namespace velto
