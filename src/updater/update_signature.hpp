// minisign signatures of release packages, checked with libsodium.
//
// Public key: a minisign public-key file (an untrusted comment line, then the
// base64 of "Ed", the 8-byte key id and the 32-byte Ed25519 key), itself in
// base64 as the build holds it.
// Signature: the text of a minisign signature file: an untrusted comment, the
// base64 of the algorithm ("Ed": Ed25519 of the package; "ED": Ed25519 of its
// BLAKE2b-512 hash), the key id and the 64-byte signature; the trusted
// comment; the base64 of the global signature over signature + trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// Reads the base64 form (152 characters; the padded form of a key file whose
// comment is shorter is accepted too). Nothing when it is not such a key.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);

// The key id as minisign names it: the 8 bytes as a little-endian number in 16 hex digits.
std::string minisign_key_id_text(const MinisignPublicKey& key);

// Checks `signature_file` for `package` against `key`: the key id, the
// signature of the package and the global signature of the trusted comment.
// Nothing when all hold, else the French reason.
std::optional<std::string> verify_minisign(const MinisignPublicKey& key,
                                           std::string_view signature_file,
                                           std::string_view package);

}  // namespace brivane
