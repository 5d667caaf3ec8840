/*
 * Decodes minisign public keys and checks packages against them with libsodium. Text is cut by
 * lines_of, its base64 lines are decoded, and exact sizes are required before bytes are picked out
 * by offset. Verification goes from the file's shape to the key id, then the package signature,
 * then the global signature. Mind the opposite meanings of nullopt: a failure from the key parser,
 * but success from verify_minisign.
 */
#include "updater/update_signature.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <sodium.h>

namespace brivane {

namespace {

void sodium_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    // sodium_init returns 1 when the library is already initialised, so only a negative result
    // counts as failure.
    if (sodium_init() < 0) std::abort();  // no usable random source: nothing can be checked
  });
}

// Standard base64, with or without padding; the whole text must be consumed.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  sodium_once();
  // Four characters give three bytes, and the extra 3 covers an unpadded tail: 7 characters decode
  // to 5 bytes and get room for 6.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  for (int variant : {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING}) {
    std::size_t len = 0;
    const char* end = nullptr;
    // Given `end`, libsodium stops at an unexpected character instead of failing, hence the
    // comparison with the end of the text below.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          variant) == 0 &&
        end == text.data() + text.size()) {
      out.resize(len);
      return out;
    }
  }
  return std::nullopt;
}

// Splits into lines on "\n", dropping a "\r" before it; a last empty line is not counted.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file) {
  auto file = base64_decode(base64_file);
  if (!file) return std::nullopt;
  // `text` and `lines` point into `file`, which must stay alive until the key line has been
  // decoded.
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  auto lines = lines_of(text);
  if (lines.size() != 2 || !starts_with(lines[0], kUntrusted)) return std::nullopt;
  auto raw = base64_decode(lines[1]);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. The size is tested
  // first because the indexing after it depends on it.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  MinisignPublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

std::string minisign_key_id_text(const MinisignPublicKey& key) {
  std::string text;
  char hex[3];
  // Walks from the last byte to the first: the stored bytes 01 02 03 04 05 06 07 08 print as
  // "0807060504030201".
  for (int i = 7; i >= 0; --i) {
    std::snprintf(hex, sizeof hex, "%02X", key.key_id[static_cast<std::size_t>(i)]);
    text += hex;
  }
  return text;
}

std::optional<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature_file,
                                           std::string_view package) {
  sodium_once();
  const std::string unreadable = "La signature de la mise à jour est illisible.";
  auto lines = lines_of(signature_file);
  if (lines.size() != 4 || !starts_with(lines[0], kUntrusted) || !starts_with(lines[2], kTrusted))
    return unreadable;
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature, which makes the
  // fixed offsets below valid.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES) return unreadable;
  bool prehashed;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
    prehashed = false;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
    prehashed = true;
  else
    return unreadable;
  // A matching id proves nothing by itself; it only gives a clearer message when another key was
  // used. The proof is the signature check that follows.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2))
    return "La mise à jour n'est pas signée par la clé de Brivane DMX : elle est refusée.";
  const unsigned char* signature = sig->data() + 10;

  int verified;
  if (prehashed) {
    // The digest length is part of the BLAKE2b computation, so the full 64 bytes are needed for
    // the hash to match the one that was signed.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(package.data()),
                       package.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(
        signature, reinterpret_cast<const unsigned char*>(package.data()), package.size(), key.key.data());
  }
  if (verified != 0)
    return "La signature de la mise à jour ne correspond pas au paquet téléchargé : il est refusé.";

  std::string_view trusted = lines[2].substr(kTrusted.size());
  // The signed message is the 64 signature bytes followed by the comment without its prefix.
  // Starting with the package's signature ties the comment to it: one copied from another file
  // signed by the same key fails.
  std::vector<unsigned char> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return "Le commentaire de confiance de la signature de la mise à jour a été modifié : elle est refusée.";
  return std::nullopt;
}

}  // namespace brivane
