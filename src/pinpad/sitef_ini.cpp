// src/pinpad/sitef_ini.cpp
#include "pinpad/sitef_ini.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <variant>
#include <vector>

#include "pinpad/text.hpp"
#include "runtime/posix_io.hpp"

namespace fs = std::filesystem;

namespace velto::pinpad {
namespace {

// Compared with the whole trimmed line in any case, brackets included: "[PINPAD]" matches, "[
// PinPad ]" doesn't.
constexpr std::string_view kSection = "[pinpad]";
constexpr std::string_view kKey = "porta";

std::string os_error(int err) { return std::error_code(err, std::generic_category()).message(); }

bool all_digits(std::string_view s) {
  // Refusing empty text is what makes "/dev/pts/" without a number fail in es_puerto_serie.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// True for empty text; es_puerto_serie asks for at least nine characters first, so one is left
// after "/dev/tty".
bool all_letters_or_digits(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// The part of `trimmed_line` before its first "=", trimmed, is Porta (any case).
bool is_porta_line(std::string_view trimmed_line) {
  // "PORTA = COM3" matches; ";Porta=COM3" doesn't, as its key is ";Porta", so a commented-out line
  // is passed over.
  const auto eq = trimmed_line.find('=');
  return eq != std::string_view::npos && equals_ignoring_ascii_case(trim_white_space(trimmed_line.substr(0, eq)), kKey);
}

// The whole file, or the errno of the step that failed.
std::variant<std::string, int> read_bytes(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may overwrite errno.
      const int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Writes `bytes` to `fd` and flushes them to the disk; 0 or the errno.
int write_durably(int fd, std::string_view bytes) {
  if (const int err = write_all(fd, bytes)) return err;
  // A write alone may sit in the system's cache; fsync makes the backup reach the disk before the
  // original is truncated.
  return ::fsync(fd) == 0 ? 0 : errno;
}

// A new file named `base`, or `base`-1, -2, ... when the name is taken; holds
// `bytes` on disk when this answers. The path, or the errno.
std::variant<fs::path, int> create_backup(const fs::path& folder, const std::string& base, std::string_view bytes) {
  // Tries the plain name, then -1 up to -1000; if that one is taken as well, EEXIST is the answer.
  for (int n = 0;; ++n) {
    const fs::path path = folder / (n == 0 ? base : base + "-" + std::to_string(n));
    // O_EXCL makes creation fail on an existing name, so an earlier backup isn't overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST && n < 1000) continue;
    if (fd < 0) return errno;
    const int err = write_durably(fd, bytes);
    ::close(fd);
    if (err != 0) {
      ::unlink(path.c_str());  // ours, and incomplete: no half copy is left behind
      return err;
    }
    return path;
  }
}

}  // namespace

bool es_nombre_clisitef(const fs::path& ini) {
  return ini.has_filename() && equals_ignoring_ascii_case(ini.filename().string(), kIniFileName);
}

bool es_puerto_serie(std::string_view puerto) {
  const std::string_view p = trim_white_space(puerto);
  for (char c : p)
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  // Four to six characters leave one to three digits: "COM3" and "com256" pass, "COM1000" doesn't.
  if (p.size() >= 4 && p.size() <= 6 && equals_ignoring_ascii_case(p.substr(0, 3), "com") && all_digits(p.substr(3)))
    return true;
  // Only letters and digits may follow, as in "/dev/ttyUSB0"; another slash or a dot is refused,
  // so the name can't lead out of /dev.
  if (p.size() >= 9 && p.starts_with("/dev/tty") && all_letters_or_digits(p.substr(8))) return true;
  // The pseudo-terminals of the simulated pin pad.
  return p.starts_with("/dev/pts/") && all_digits(p.substr(9));
}

// Answers the first Porta inside the section. "Porta=" with nothing after it gives an empty
// string, not nullopt.
std::optional<std::string> leer_puerto_ini(const fs::path& ini) {
  const auto bytes = read_bytes(ini);
  if (!std::holds_alternative<std::string>(bytes)) return std::nullopt;
  const std::string text = decode_leniently(std::get<std::string>(bytes));
  bool in_section = false;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space(line);
    if (line.starts_with('[')) {
      // Any line starting with "[" ends the current section, and a later [PinPad] opens it again.
      in_section = equals_ignoring_ascii_case(line, kSection);
    } else if (in_section && is_porta_line(line)) {
      return std::string(trim_white_space(line.substr(line.find('=') + 1)));
    }
  }
  return std::nullopt;
}

// Goes line by line over the raw bytes and decodes a copy only for comparing, so lines other than
// the replaced one come out byte for byte, whatever their encoding. Only the first Porta of the
// section is replaced.
std::string reescribir_puerto(std::string_view content, std::string_view puerto) {
  const std::string key = "Porta=" + std::string(puerto);
  std::string out;
  out.reserve(content.size() + key.size() + 16);
  bool in_section = false, done = false;
  std::size_t start = 0;
  while (start < content.size()) {
    const auto nl = content.find('\n', start);
    // The line keeps its newline, so copying it also keeps its ending.
    const auto end = nl == std::string_view::npos ? content.size() : nl + 1;
    const std::string_view line = content.substr(start, end - start);
    start = end;
    const std::string decoded = decode_leniently(line);
    const std::string_view text = trim_white_space(decoded);
    if (!text.empty() && text.front() == '[') {
      // The section closes without a Porta, so the key goes in just before the next header:
      // "[PinPad]", "X=1", "[Otro]" gets its Porta after "X=1".
      if (in_section && !done) {
        out += key + "\r\n";
        done = true;
      }
      in_section = equals_ignoring_ascii_case(text, kSection);
      out += line;
    } else if (in_section && !done && is_porta_line(text)) {
      // A last line without a newline stays without one.
      const std::string_view ending = line.ends_with("\r\n") ? "\r\n" : line.ends_with('\n') ? "\n" : "";
      out += key;
      out += ending;
      done = true;
    } else {
      out += line;
    }
  }
  // Either the section is the last one and lacks the key, or there is none at all, since a closed
  // section would have set done. "A=1" becomes "A=1", "[PinPad]", "Porta=COM3"; had "A=1" ended in
  // a newline, a blank line would come before the header.
  if (!done) {
    if (!in_section) out += "\r\n[PinPad]\r\n";
    if (!out.ends_with('\n')) out += "\r\n";
    out += key + "\r\n";
  }
  return out;
}

std::string nombre_copia(std::chrono::system_clock::time_point now) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // A clock before 1970 counts as 0, which keeps a minus sign out of the name. Two copies in the
  // same second share this name, and create_backup numbers the second.
  return std::string(kIniFileName) + ".antes-" + std::to_string(seconds < 0 ? 0 : seconds);
}

// The order is the rule here: check, read, build the new text, save the backup, and only then open
// the ini for writing. A failure before that last step leaves the ini as it was.
Result<std::string> corregir_ini_pinpad(const std::string& ini, const std::string& puerto,
                                        std::chrono::system_clock::time_point now) {
  const fs::path path(ini);
  if (!es_nombre_clisitef(path)) return fail(std::string(kNotTheAgentIni), "ini: " + ini);
  if (!es_puerto_serie(puerto)) return fail("«" + puerto + "» no es un puerto serie.");
  // The checked port, not the text as passed: "\nCOM3" passes the check and
  // would otherwise write "Porta=" and a stray line.
  const std::string_view checked = trim_white_space(puerto);

  const auto before = read_bytes(path);
  if (const int* err = std::get_if<int>(&before))
    return fail("No se pudo leer " + ini + ": " + os_error(*err), errno_text("open/read", path, *err));
  const std::string& old_content = std::get<std::string>(before);
  const std::string new_content = reescribir_puerto(old_content, checked);

  // Holds the bytes as read, not the decoded text, so it is an exact copy.
  const auto backup = create_backup(path.parent_path(), nombre_copia(now), old_content);
  if (const int* err = std::get_if<int>(&backup))
    return fail("No se pudo guardar la copia del .ini: " + os_error(*err), errno_text("backup", path, *err));

  // O_TRUNC empties the file at once, hence the backup first. Without O_CREAT, an ini that has
  // vanished meanwhile is an error rather than a new file; writing in place keeps its owner and
  // mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  const int err = fd < 0 ? errno : write_durably(fd, new_content);
  if (fd >= 0) ::close(fd);
  if (err != 0) return fail("No se pudo escribir " + ini + ": " + os_error(err), errno_text("write", path, err));
  return decode_leniently(std::get<fs::path>(backup).string());
}

}  // namespace velto::pinpad
