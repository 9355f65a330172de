// src/runtime/services/update_signature.cpp: decoding of the two-line key and
// signature files and the detached Ed25519 check. Every refusal names what was
// wrong in the diagnostic; the operator text only says the update was refused.
#include "runtime/services/update_signature.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace velto {
namespace {

// Keys and signatures arrive as Base64 of a two-line text whose second line is Base64 again, so
// decoding runs twice. data_line does both passes and checks size and algorithm tag, after which
// the two parsers copy fields from fixed offsets. verify_update_signature then compares key ids
// and checks the signature over the package. Errors from the inner helpers carry an empty operator
// text, and the parsers replace it with their own while keeping the diagnostic.
constexpr std::uint8_t kAlgorithmEd25519[2] = {'E', 'd'};
constexpr std::size_t kKeyBlob = 2 + 8 + 32;
// Bytes 0 and 1 hold the tag, 2 to 9 the key id and the rest the payload: 42 bytes in all for a
// key, 74 for a signature.
constexpr std::size_t kSignatureBlob = 2 + 8 + 64;
constexpr std::string_view kCommentPrefix = "untrusted comment:";

bool sodium_ready() {
  // The static keeps the first outcome, so a failed start of libsodium is not retried in this
  // process.
  static const bool ready = ::sodium_init() >= 0;  // idempotent and thread-safe
  return ready;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text, std::size_t max_bytes) {
  std::vector<std::uint8_t> out(max_bytes);
  std::size_t len = 0;
  const char* end = nullptr;
  // No characters are ignored, so spaces or line breaks inside the text are refused. When an end
  // pointer is given, libsodium stops at the first foreign character without failing, which is why
  // the end is compared as well.
  if (::sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("", "not valid Base64 (" + std::to_string(text.size()) + " characters)");
  out.resize(len);
  return out;
}

// Splits the decoded file into its comment line and the bytes of its data line.
// Trailing blank lines are tolerated (files end with a newline); more is not.
Result<std::vector<std::uint8_t>> data_line(std::string_view encoded, std::size_t blob_size) {
  auto file = base64_decode(encoded, 4096);
  if (!file) return std::move(file).error();
  std::string text(file->begin(), file->end());
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The bound includes the size itself: "c\nd\n" yields "c", "d" and an empty third line, which is
  // dropped below. A last line without a newline sets start past the size and ends the loop.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 2) return fail("", "expected 2 lines, found " + std::to_string(lines.size()));
  if (lines[0].rfind(kCommentPrefix, 0) != 0) return fail("", "line 1 is not an untrusted comment");
  // One spare byte lets a blob that is one too long decode and be reported by its size; a longer
  // one fails in the decoder.
  auto blob = base64_decode(lines[1], blob_size + 1);
  if (!blob) return fail("", "line 2: " + blob.error().diagnostic);
  // This must come before the tag test and the callers' copies, which read fixed offsets without
  // checking bounds.
  if (blob->size() != blob_size)
    return fail("", "line 2 holds " + std::to_string(blob->size()) + " bytes, expected " + std::to_string(blob_size));
  if (!std::equal(std::begin(kAlgorithmEd25519), std::end(kAlgorithmEd25519), blob->begin()))
    return fail("", "unknown signature algorithm tag");
  return blob;
}

}  // namespace

std::string key_id_hex(const std::array<std::uint8_t, 8>& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The id is stored little-endian; its comment line names it most significant first.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    // High half first: 0xAB becomes "AB".
    out.push_back(kHex[*it >> 4]);
    out.push_back(kHex[*it & 0xF]);
  }
  return out;
}

Result<UpdateKey> parse_update_key(std::string_view encoded) {
  if (!sodium_ready()) return fail("No se pudo preparar la verificación de actualizaciones.", "sodium_init failed");
  auto blob = data_line(encoded, kKeyBlob);
  if (!blob) return fail("La clave de actualizaciones de esta compilación no es válida.", "public key: " + blob.error().diagnostic);
  UpdateKey key;
  std::copy_n(blob->begin() + 2, 8, key.key_id.begin());
  std::copy_n(blob->begin() + 10, 32, key.public_key.begin());
  return key;
}

Result<UpdateSignature> parse_update_signature(std::string_view encoded) {
  // Handled apart so that a manifest without a signature is not reported as a damaged one.
  if (encoded.empty())
    return fail("La actualización no trae firma; no se instaló.", "the manifest gives no signature");
  auto blob = data_line(encoded, kSignatureBlob);
  if (!blob) return fail("La firma de la actualización está dañada; no se instaló.", "signature: " + blob.error().diagnostic);
  UpdateSignature sig;
  std::copy_n(blob->begin() + 2, 8, sig.key_id.begin());
  std::copy_n(blob->begin() + 10, 64, sig.signature.begin());
  return sig;
}

Result<void> verify_update_signature(const UpdateKey& key, const UpdateSignature& sig,
                                     std::span<const std::uint8_t> package) {
  if (!sodium_ready()) return fail("No se pudo preparar la verificación de actualizaciones.", "sodium_init failed");
  // The id is only a label stored beside the key, so a match proves nothing by itself. Testing it
  // first lets the message tell a different key from a package that does not match.
  if (sig.key_id != key.key_id)
    return fail("La actualización está firmada con otra clave; no se instaló.",
                "signature key id " + key_id_hex(sig.key_id) + " differs from the build's key id " + key_id_hex(key.key_id));
  // Zero means verified. The signature covers the package as a whole, so the span must hold all
  // its bytes.
  if (::crypto_sign_verify_detached(sig.signature.data(), package.data(), package.size(), key.public_key.data()) != 0)
    return fail("La firma de la actualización no corresponde al paquete; no se instaló.",
                "Ed25519 signature does not verify over " + std::to_string(package.size()) + " bytes (key id " +
                    key_id_hex(key.key_id) + ")");
  return {};
}

}  // namespace velto
