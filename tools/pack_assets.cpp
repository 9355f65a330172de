// tools/pack_assets.cpp: packs a page build folder into C++ source: each file
// Brotli-compressed (identical files stored once) behind a perfect-hash table.
// velto_pack_assets --input DIR --output FILE.cpp --function NAME
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "phf.hpp"

namespace fs = std::filesystem;

namespace {

struct PageFile {
  std::string key;  // "/" + path relative to the input folder, "/" separators
  std::string content;
  std::size_t blob = 0;  // index into the stored blobs
};

struct Options {
  fs::path input, output;
  std::string function;
};

int usage(const char* why) {
  std::fprintf(stderr,
               "pack_assets: %s\nusage: velto_pack_assets --input DIR --output FILE.cpp --function NAME\n",
               why);
  return 2;
}

bool is_identifier(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), {});
  return !f.bad();
}

// Every regular file below `dir`, sorted by key so the output is deterministic.
bool collect(const fs::path& dir, std::vector<PageFile>& files) {
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    PageFile file;
    file.key.assign(1, '/');
    file.key.append(it->path().lexically_relative(dir).generic_string());
    if (!read_file(it->path(), file.content)) {
      std::fprintf(stderr, "pack_assets: cannot read %s\n", it->path().c_str());
      return false;
    }
    files.push_back(std::move(file));
  }
  if (ec) {
    std::fprintf(stderr, "pack_assets: cannot list %s: %s\n", dir.c_str(), ec.message().c_str());
    return false;
  }
  std::sort(files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.key < b.key; });
  return true;
}

// Fingerprint of everything the output depends on, the generator itself
// included: when it matches the one in the existing output, the Brotli work
// (slow at quality 11) is skipped. Empty when the generator cannot be read.
std::string fingerprint(const std::vector<PageFile>& files, const std::string& function, const char* argv0) {
  std::string self;
  if (!read_file("/proc/self/exe", self) && !read_file(argv0, self)) return {};
  crypto_generichash_state st;
  crypto_generichash_init(&st, nullptr, 0, crypto_generichash_BYTES);
  auto add = [&](std::string_view s) {
    const std::uint64_t len = s.size();
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(&len), sizeof len);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  add(self);
  add(function);
  for (const auto& f : files) {
    add(f.key);
    add(f.content);
  }
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash_final(&st, digest, sizeof digest);
  char hex[2 * crypto_generichash_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

bool compress(const std::string& in, std::string& out) {
  std::size_t len = BrotliEncoderMaxCompressedSize(in.size());
  if (len == 0) len = in.size() + 1024;  // 0 means "too large to bound"; not our sizes
  out.resize(len);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, in.size(),
                             reinterpret_cast<const std::uint8_t*>(in.data()), &len,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return false;
  out.resize(len);
  return true;
}

// Bytes as C++ string literal pieces, about `width` characters per line.
// Octal escapes are always three digits, so a following digit is never taken
// into the escape; '?' is escaped against trigraphs.
void emit_literal(std::ostream& out, std::string_view bytes, const char* indent, std::size_t width = 120) {
  std::string line(1, '"');
  auto flush = [&] {
    out << indent << line << "\"\n";
    line.assign(1, '"');
  };
  for (const unsigned char c : bytes) {
    if (c == '"' || c == '\\' || c == '?') {
      line += '\\';
      line += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
      line += char(c);
    } else {
      const char esc[5] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)), char('0' + (c & 7)), 0};
      line += esc;
    }
    if (line.size() >= width) flush();
  }
  if (line.size() > 1 || bytes.empty()) flush();
}

std::string cpp_literal(std::string_view s) {
  std::ostringstream o;
  emit_literal(o, s, "", std::string::npos);
  std::string r = o.str();
  r.pop_back();  // the newline
  return r;
}

std::string generate(const std::vector<PageFile>& files, const std::vector<std::string>& blobs,
                     const velto::phf::Layout& layout, const std::string& function, const std::string& print) {
  std::ostringstream out;
  out << "// Generated by velto_pack_assets: the packed page, " << files.size() << " files in " << blobs.size()
      << " stored blobs. Do not edit.\n";
  out << "// fingerprint: " << print << "\n";
  out << "#include \"context/asset_phf.hpp\"\n\n";
  out << "#if defined(__GNUC__)\n#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n#endif\n\n";
  out << "namespace velto {\nnamespace {\n\n";
  for (std::size_t b = 0; b < blobs.size(); ++b) {
    out << "// ";
    bool first = true;
    for (const auto& f : files)
      if (f.blob == b) {
        out << (first ? "" : ", ") << f.key;
        first = false;
      }
    out << "\n";
    // One more than the stored length: room for the literal's terminating zero.
    out << "constexpr unsigned char kBlob" << b << "[" << blobs[b].size() + 1 << "] =\n";
    emit_literal(out, blobs[b], "    ");
    out << "    ;\n\n";
  }
  out << "constexpr AssetDisplacement kDisplacements[" << layout.displacements.size() << "] = {\n";
  for (const auto& d : layout.displacements) out << "    {" << d.d0 << "u, " << d.d1 << "u},\n";
  out << "};\n\n";
  std::vector<const PageFile*> by_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) by_slot[layout.slot_of_key[i]] = &files[i];
  out << "// In slot order.\nconstexpr AssetEntry kEntries[" << files.size() << "] = {\n";
  for (const PageFile* f : by_slot)
    out << "    {" << cpp_literal(f->key) << ", {kBlob" << f->blob << ", " << blobs[f->blob].size() << "u}, "
        << f->content.size() << "u},\n";
  out << "};\n\n";
  char seed[32];
  std::snprintf(seed, sizeof seed, "0x%016llXull", static_cast<unsigned long long>(layout.seed));
  out << "constinit const PhfAssetTable kTable{" << seed << ", kDisplacements, kEntries};\n\n";
  out << "}  // namespace\n\nconst AssetTable& " << function << "() { return kTable; }\n\n}  // namespace velto\n";
  return out.str();
}

// The fingerprint line of an existing output, if any.
std::string existing_fingerprint(const fs::path& output) {
  std::ifstream f(output);
  std::string line;
  const std::string tag = "// fingerprint: ";
  for (int i = 0; i < 3 && std::getline(f, line); ++i)
    if (line.rfind(tag, 0) == 0) return line.substr(tag.size());
  return {};
}

bool write_if_changed(const fs::path& output, const std::string& text) {
  std::string previous;
  if (read_file(output, previous) && previous == text) return true;
  std::error_code ec;
  if (output.has_parent_path()) fs::create_directories(output.parent_path(), ec);
  // Written aside and renamed, so an interrupted build never leaves half a table.
  const fs::path tmp = output.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f.flush()) return false;
  }
  fs::rename(tmp, output, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; i += 2) {
    const std::string k = argv[i];
    if (i + 1 >= argc) return usage(("missing value after " + k).c_str());
    if (k == "--input") opt.input = argv[i + 1];
    else if (k == "--output") opt.output = argv[i + 1];
    else if (k == "--function") opt.function = argv[i + 1];
    else return usage(("unknown option " + k).c_str());
  }
  if (opt.input.empty() || opt.output.empty()) return usage("--input and --output are required");
  if (!is_identifier(opt.function)) return usage("--function must be a C++ identifier");
  if (sodium_init() < 0) return usage("libsodium failed to initialise");

  if (!fs::is_directory(opt.input)) {
    std::fprintf(stderr, "pack_assets: %s is not a folder (build the page first: npm run build)\n",
                 opt.input.c_str());
    return 1;
  }
  std::vector<PageFile> files;
  if (!collect(opt.input, files)) return 1;
  if (files.empty()) {
    std::fprintf(stderr, "pack_assets: %s holds no files (build the page first: npm run build)\n",
                 opt.input.c_str());
    return 1;
  }

  const std::string print = fingerprint(files, opt.function, argv[0]);
  if (!print.empty() && existing_fingerprint(opt.output) == print) return 0;

  std::vector<std::string> blobs;
  std::unordered_map<std::string_view, std::size_t> blob_of_content;
  for (auto& f : files) {
    const auto [it, fresh] = blob_of_content.try_emplace(f.content, blobs.size());
    f.blob = it->second;
    if (!fresh) continue;
    blobs.emplace_back();
    if (!compress(f.content, blobs.back())) {
      std::fprintf(stderr, "pack_assets: Brotli failed on %s (%zu bytes)\n", f.key.c_str(), f.content.size());
      return 1;
    }
  }

  std::vector<std::string_view> keys;
  for (const auto& f : files) keys.push_back(f.key);
  const auto layout = velto::phf::build_layout(keys);
  if (!layout) {
    std::fprintf(stderr, "pack_assets: no perfect hash found for %zu keys\n", keys.size());
    return 1;
  }
  if (!write_if_changed(opt.output, generate(files, blobs, *layout, opt.function, print))) {
    std::fprintf(stderr, "pack_assets: cannot write %s\n", opt.output.c_str());
    return 1;
  }
  return 0;
}
