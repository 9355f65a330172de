// tools/pack_assets.cpp: packs a page build folder into C++ source (placeholder
// linear table; replaced by the perfect-hash generator).
#include <brotli/encode.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::string input, output, function = "embedded_asset_table";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--input") input = argv[i + 1];
    else if (k == "--output") output = argv[i + 1];
    else if (k == "--function") function = argv[i + 1];
  }
  if (!fs::is_directory(input)) {
    std::fprintf(stderr, "pack_assets: %s is not a folder (build the page first: npm run build)\n", input.c_str());
    return 1;
  }
  std::ostringstream out;
  out << "#include \"context/asset_table.hpp\"\n#include <array>\nnamespace velto {\nnamespace {\n";
  std::vector<std::pair<std::string, std::size_t>> entries;
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(input)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), {});
    size_t cap = BrotliEncoderMaxCompressedSize(data.size()) + 16;
    std::vector<uint8_t> comp(cap);
    size_t clen = cap;
    BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                          reinterpret_cast<const uint8_t*>(data.data()), &clen, comp.data());
    out << "const std::uint8_t d" << n << "[] = {";
    for (size_t i = 0; i < clen; ++i) out << int(comp[i]) << ",";
    out << "};\n";
    entries.emplace_back("/" + fs::relative(e.path(), input).generic_string(), data.size());
    ++n;
  }
  out << "class Table final : public AssetTable {\n public:\n";
  out << "  const AssetEntry* find(std::string_view k) const override { for (const auto& e : e_) if (e.key == k) return &e; return nullptr; }\n";
  out << "  std::size_t size() const override { return e_.size(); }\n";
  out << "  const AssetEntry& at(std::size_t i) const override { return e_[i]; }\n";
  out << "  std::array<AssetEntry, " << n << "> e_{{\n";
  for (int i = 0; i < n; ++i)
    out << "    {\"" << entries[i].first << "\", d" << i << ", " << entries[i].second << "},\n";
  out << "  }};\n};\nconst Table table;\n}  // namespace\nconst AssetTable& " << function << "() { return table; }\n}\n";
  std::ifstream old(output);
  std::string prev((std::istreambuf_iterator<char>(old)), {});
  if (prev != out.str()) {
    fs::create_directories(fs::path(output).parent_path());
    std::ofstream(output) << out.str();
  }
  return 0;
}
