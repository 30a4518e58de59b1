// Bundles written for a test: scripts in the real header shape, a manifest listing them and
// its signature under an Ed25519 key made for this test run.
#pragma once

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/digest.hpp"

namespace app_lib::testing {

// Builds complete signed translator bundles on disk, so that tests can verify them and then damage
// them in chosen ways. Script texts are made first, the manifest records the SHA-256 of each, and
// the signature covers the exact manifest text. The same strings are hashed, signed and written in
// binary mode, because a single differing byte would break verification. Keys and signatures are
// passed around as base64 text, the form the verifier takes.
inline std::string base64_text(std::string_view bytes) {
  // Every started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock adds a NUL. A 32-byte
  // key needs 4 * 11 + 1 = 45 bytes; the call returns 44, and the resize drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(std::size_t(n));
  return out;
}

// Owns one freshly generated Ed25519 key pair, so two instances never share a key in practice.
// Copying is disabled because both copies would free the same EVP_PKEY.
class SigningKey {
 public:
  SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
  ~SigningKey() { EVP_PKEY_free(key_); }
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  std::string public_key() const {
    std::string raw(32, '\0');
    // On entry size is the room in the buffer, on return the length written; a raw Ed25519 public
    // key is 32 bytes, or 44 characters in base64.
    std::size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size);
    return base64_text(raw);
  }
  // The base64 of the raw 64-byte signature, as manifest.sig holds it.
  std::string sign(std::string_view message) const {
    std::string raw(64, '\0');
    std::size_t size = raw.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named, and the message must be signed in one
    // EVP_DigestSign call rather than in pieces. The result is deterministic: the same key and
    // message give the same signature, which the tests use to compare signatures directly.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(raw.data()), &size,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return base64_text(raw);
  }

 private:
  EVP_PKEY* key_;
};

// A script as published: a header with a nested option object, then its code.
inline std::string translator_script(std::string_view id, std::string_view label = "Example Journal") {
  // Nested option objects stay on one line, so the first line holding only a closing brace is the
  // end of the header. The bundle tests use a nested brace on a line of its own as a header that
  // does not load. id and label are inserted without JSON escaping and must hold no quotes or
  // backslashes.
  return std::string("{\n\t\"translatorID\": \"") + std::string(id) + "\",\n\t\"label\": \"" + std::string(label) +
         "\",\n\t\"creator\": \"Test Author\",\n\t\"target\": \"^https?://journal\\\\.example\\\\.org/\","
         "\n\t\"minVersion\": \"5.0\",\n\t\"maxVersion\": \"\",\n\t\"priority\": 100,"
         "\n\t\"configOptions\": {\"async\": true, \"hash\": \"abc\"},"
         "\n\t\"displayOptions\": {\"exportNotes\": false},"
         "\n\t\"inRepository\": true,\n\t\"translatorType\": 4,\n\t\"browserSupport\": \"gcsibv\","
         "\n\t\"lastUpdated\": \"2026-01-02 03:04:05\"\n}\n\n"
         "function detectWeb(doc, url) {\n\treturn url.includes('/article/') ? 'journalArticle' : false;\n}\n";
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Returns the bytes unaltered, with no newline translation; a file that cannot be opened gives an
// empty string.
inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Script {
  std::string id;
  std::string text;
};

inline std::vector<Script> scripts_for(std::initializer_list<std::string_view> ids) {
  std::vector<Script> out;
  for (auto id : ids) out.push_back({std::string(id), translator_script(id)});
  return out;
}

// The manifest text for these scripts, written as the publisher writes it (indented).
inline std::string manifest_for(std::uint64_t version, const std::vector<Script>& scripts) {
  // The array keeps the order of scripts. Each hash covers the whole script text, header and code,
  // while the label is a fixed "x" that need not match the script's own.
  nlohmann::json manifest = {{"version", version}, {"translators", nlohmann::json::array()}};
  for (const auto& s : scripts)
    manifest["translators"].push_back(
        {{"metadata", {{"translatorID", s.id}, {"label", "x"}}}, {"sha256", base::sha256_hex(s.text)}});
  return manifest.dump(2) + "\n";
}

// Writes the scripts, the manifest and its signature into dir (made if needed).
inline void write_bundle(const std::filesystem::path& dir, std::uint64_t version, const std::vector<Script>& scripts,
                         const SigningKey& key) {
  // Files already in the folder stay there, so a test that needs exactly these scripts must start
  // from an empty or absent folder.
  std::filesystem::create_directories(dir);
  for (const auto& s : scripts) {
    std::string name = s.id;
    // File names are lower-case while the manifest keeps the ID as given. The cast matters because
    // std::tolower is undefined for negative char values.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    write_file(dir / (name + ".js"), s.text);
  }
  const std::string manifest = manifest_for(version, scripts);
  write_file(dir / "manifest.json", manifest);
  // The final newline is added after signing and is not part of the signature; the verifier
  // accepts surrounding whitespace.
  write_file(dir / "manifest.sig", key.sign(manifest) + "\n");
}

// The three IDs ascend in text order, A before B before C, and the test of the sorted list depends
// on that.
inline constexpr std::string_view kIdA = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
inline constexpr std::string_view kIdB = "11111111-2222-3333-4444-555555555555";
inline constexpr std::string_view kIdC = "abcdef01-2345-6789-abcd-ef0123456789";

}  // namespace app_lib::testing
