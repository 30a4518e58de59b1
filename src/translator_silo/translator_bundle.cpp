/*
 * Reads translator folders into an index of script texts and ready-made JSON replies. The plain
 * load keeps each script whose header and file name agree and skips the rest. The verified load
 * first checks the manifest's signature, then the hash of each listed script, and hands the bytes
 * it read to the same loader, so both ways share one set of rules for what counts as a translator.
 * It then compares the loaded ids with the signed ones and only on a match sets a version other
 * than 0.
 */
#include "translator_silo/translator_bundle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/digest.hpp"
#include "base/json_document.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "translator_silo/translator_header.hpp"

namespace app_lib::translator_silo {
namespace fs = std::filesystem;

namespace {

std::string os_text(int error) { return std::system_category().message(error); }

// Uses OpenSSL's one-shot verify, with no digest named because Ed25519 does its own hashing. A key
// of the wrong length yields no pkey, and a result other than 1, errors included, counts as not
// verified.
bool ed25519_verifies(std::string_view key, std::string_view signature, std::string_view message) {
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(key.data()), key.size());
  if (pkey == nullptr) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  // Reached on failure too, since the checks above short-circuit instead of returning; freeing a
  // null context does nothing.
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return ok;
}

// Links are never followed: a bundle file is the file in the folder, not what it points at.
Result<std::string> read_no_follow(const fs::path& path, std::size_t limit) {
  // O_NONBLOCK keeps the open itself from hanging on a pipe without a writer; the type checks
  // below then turn the pipe away.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return make_error(os_text(errno));
  // Asked of the open descriptor rather than the path, so type and size belong to the very file
  // that is read below.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return make_error(os_text(errno));
  if (S_ISDIR(info.st_mode)) return make_error(os_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return make_error(os_text(EINVAL));
  if (std::uint64_t(info.st_size) > limit) return make_error("file too large");
  std::string bytes;
  bytes.resize(std::size_t(info.st_size));
  std::size_t filled = 0;
  // The size from fstat is only a first guess; the end of the file is known only when read returns
  // 0. With a limit of 512 and a file of 512 bytes, the first read fills the buffer, which then
  // grows to 513, and the next read returns 0. Had the file gained a byte, 513 would be filled and
  // the next pass would refuse it.
  for (;;) {
    // A full buffer must grow before the next read: a read of zero bytes returns 0 and would pass
    // for the end of the file. An empty file takes this path at once.
    if (filled == bytes.size()) {
      if (bytes.size() > limit) return make_error("file too large");
      bytes.resize(std::min(bytes.size() + 65536, limit + 1));  // the file grew since fstat
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(os_text(errno));
    if (n == 0) break;
    filled += std::size_t(n);
  }
  bytes.resize(filled);
  if (bytes.size() > limit) return make_error("file too large");
  return bytes;
}

// Keeps the metadata beside its id so that the list can be sorted by id after the folder has been
// walked; the script text goes straight into the index.
struct Loaded {
  std::string id;
  nlohmann::json metadata;
};

// The translatorID the script loads under, or nothing when it does not qualify.
std::optional<Loaded> qualify(std::string_view stem, std::string_view text) {
  if (text.size() > kScriptLimit || !base::is_utf8(text)) return std::nullopt;
  const auto header_text = parse_translator_header(text);
  if (!header_text) return std::nullopt;
  const auto header = base::parse_json_document(*header_text);
  if (!header || !header->is_object()) return std::nullopt;
  const auto id = header->find("translatorID");
  if (id == header->end() || !id->is_string()) return std::nullopt;
  const auto& id_text = id->get_ref<const std::string&>();
  // The stem must equal the lower-cased id, so a file whose name has upper-case letters never
  // qualifies. The id itself keeps the header's spelling and becomes the key in the index.
  if (!is_valid_translator_id(id_text) || base::ascii_lower(id_text) != stem) return std::nullopt;
  return Loaded{id_text, translator_metadata(*header)};
}

// The stem of a script file name that can name a translator, else nothing.
std::optional<std::string> script_stem(const fs::path& name) {
  const std::string whole = name.native();
  const std::string stem = name.stem().native();
  if (!base::is_utf8(whole) || name.extension().native() != ".js" || !is_valid_translator_id(stem)) return std::nullopt;
  return stem;
}

// The loader, taking the bytes of files already read (and hashed) from `read_before` rather
// than reading them a second time, so the text served is the text that was checked.
TranslatorIndex load_dir(const fs::path& dir, std::map<std::string, std::string>* read_before) {
  TranslatorIndex index;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return new_translator_index();
  std::vector<Loaded> records;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (index.code.size() >= kMaxTranslators) break;
    const fs::directory_entry& entry = *it;
    const auto stem = script_stem(entry.path().filename());
    if (!stem) continue;
    std::error_code status_ec;
    const auto status = entry.symlink_status(status_ec);
    // Only plain files: a pipe or device could block the read forever.
    if (status_ec || !fs::is_regular_file(status)) continue;
    std::string text;
    const std::string name = entry.path().filename().native();
    // The bytes are moved out and the entry erased, so each text is used once. A script that is
    // not in the map, such as one the manifest does not list, is read from disk.
    if (read_before != nullptr && read_before->contains(name)) {
      text = std::move(read_before->at(name));
      read_before->erase(name);
    } else {
      auto bytes = read_no_follow(entry.path(), kScriptLimit);
      if (!bytes) continue;
      text = std::move(bytes.value());
    }
    // Qualified before the text is moved into the index; Loaded holds its own copy of the id.
    auto loaded = qualify(*stem, text);
    if (!loaded || index.code.contains(loaded->id)) continue;
    index.code.emplace(loaded->id, std::move(text));
    records.push_back(std::move(*loaded));
  }
  // Directory order is unspecified, so sorting by id gives the same reply for the same scripts on
  // each load.
  std::stable_sort(records.begin(), records.end(), [](const Loaded& a, const Loaded& b) { return a.id < b.id; });
  try {
    nlohmann::json list = nlohmann::json::array();
    for (auto& record : records) list.push_back(std::move(record.metadata));
    index.list_text = list.dump();
  } catch (const nlohmann::json::exception&) { index.list_text = "[]"; }
  const auto manifest = read_small_text(dir, "manifest.json", kManifestLimit);
  const auto signature = read_small_text(dir, "manifest.sig", kSignatureLimit);
  // The reply needs both files; with either missing, too large or not UTF-8, manifest_text stays
  // empty, which means none. The signature is trimmed, so a trailing newline in its file does not
  // reach the reply.
  if (manifest && signature) {
    try {
      index.manifest_text =
          nlohmann::json{{"manifest", *manifest}, {"signature", std::string(base::trim_white_space(*signature))}}
              .dump();
    } catch (const nlohmann::json::exception&) { index.manifest_text.clear(); }
  }
  // Having a manifest proves nothing here; verify_translator_dir replaces the 0 once its checks
  // have passed.
  index.version = 0;
  return index;
}

}  // namespace

// The empty index: an empty JSON array as the list, no manifest, no scripts and version 0.
TranslatorIndex new_translator_index() { return TranslatorIndex{}; }

// A decoded length other than size is refused, so the callers can pass a 32-byte key and a 64-byte
// signature on without checking again.
std::optional<std::string> decode_base64_exact(std::string_view text, std::size_t size) {
  const auto bytes = base::base64_decode_strict(base::trim_white_space(text));
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

Result<std::string> read_file_limited(const fs::path& path, std::size_t limit) { return read_no_follow(path, limit); }

// The UTF-8 check matters to load_dir, which puts the text into JSON: nlohmann's dump throws on
// malformed UTF-8.
std::optional<std::string> read_small_text(const fs::path& dir, std::string_view name, std::size_t limit) {
  auto bytes = read_no_follow(dir / fs::path(std::string(name)), limit);
  if (!bytes || !base::is_utf8(bytes.value())) return std::nullopt;
  return std::move(bytes.value());
}

// Must follow the same lower-casing as qualify, or a listed script would be found by its hash and
// then dropped by the loader.
std::string translator_file_name(std::string_view translator_id) { return base::ascii_lower(translator_id) + ".js"; }

TranslatorIndex load_translator_dir(const fs::path& dir) { return load_dir(dir, nullptr); }

// The signature covers the manifest's exact bytes, so they are verified as read and parsed only
// afterwards. The first failed check ends the call with its own message, and no partial list of
// entries is returned.
Result<VerifiedManifest> verify_translator_manifest(std::string_view manifest, std::string_view signature,
                                                    std::string_view key_text) {
  if (manifest.size() > kManifestLimit) return make_error("manifest too large");
  const auto key = decode_base64_exact(key_text, 32);
  if (!key) return make_error("bad public key");
  const auto raw_signature = decode_base64_exact(signature, 64);
  if (!raw_signature) return make_error("bad signature");
  if (!ed25519_verifies(*key, *raw_signature, manifest)) return make_error("manifest signature does not verify");
  const auto parsed = base::parse_json_document(manifest);
  if (!parsed) return make_error("manifest is not JSON");
  VerifiedManifest out;
  const auto version = parsed->is_object() ? parsed->find("version") : parsed->end();
  if (version == parsed->end() || !version->is_number_integer()) return make_error("manifest has no version");
  // A negative number is an integer too, but leaves out.version at 0. So 7 is accepted, while -3
  // and 0 both end in the error below, which keeps 0 free to mean unverified.
  if (version->is_number_unsigned()) {
    out.version = version->get<std::uint64_t>();
  } else if (version->get<std::int64_t>() >= 1) {
    out.version = std::uint64_t(version->get<std::int64_t>());
  }
  if (out.version < 1) return make_error("manifest has no version");
  const auto translators = parsed->find("translators");
  if (translators == parsed->end() || !translators->is_array()) return make_error("manifest has no translators");
  if (translators->empty() || translators->size() > kMaxTranslators)
    return make_error("manifest translator count out of range");
  for (const auto& entry : *translators) {
    // Stays null when any step on the way to metadata.translatorID is missing or has the wrong
    // type, so a single check covers them all.
    const nlohmann::json* id = nullptr;
    if (entry.is_object())
      if (const auto metadata = entry.find("metadata"); metadata != entry.end() && metadata->is_object())
        if (const auto found = metadata->find("translatorID"); found != metadata->end() && found->is_string())
          id = &*found;
    if (id == nullptr) return make_error("manifest entry without ID");
    const auto hash = entry.find("sha256");
    if (hash == entry.end() || !hash->is_string()) return make_error("manifest entry without hash");
    const auto& id_text = id->get_ref<const std::string&>();
    const auto& hash_text = hash->get_ref<const std::string&>();
    // True for an empty string as well; the length check below is what refuses that.
    const bool hex =
        std::all_of(hash_text.begin(), hash_text.end(), [](char c) { return base::is_ascii_hex_digit(c); });
    if (hash_text.size() != 64 || !is_valid_translator_id(id_text) || !hex)
      return make_error("manifest entry malformed");
    // The id keeps its case because it is later compared with the id in the script's own header;
    // the hash is stored in one case so that its spelling in the manifest does not matter.
    out.entries.push_back(ManifestEntry{id_text, base::ascii_lower(hash_text)});
  }
  return out;
}

// Any listed file that cannot be read or does not match its hash fails the whole folder; nothing
// is served in part.
Result<TranslatorIndex> verify_translator_dir(const fs::path& dir, std::string_view key_text) {
  auto manifest = read_file_limited(dir / "manifest.json", kManifestLimit);
  if (!manifest) return manifest.error();
  auto signature = read_file_limited(dir / "manifest.sig", kSignatureLimit);
  if (!signature) return signature.error();
  if (!base::is_utf8(signature.value())) return make_error("bad signature file");
  auto verified = verify_translator_manifest(manifest.value(), signature.value(), key_text);
  if (!verified) return verified.error();
  std::map<std::string, std::string> read_before;
  std::set<std::string, std::less<>> listed;
  for (const auto& entry : verified->entries) {
    const std::string name = translator_file_name(entry.translator_id);
    auto bytes = read_file_limited(dir / name, kScriptLimit);
    if (!bytes) return bytes.error();
    if (base::sha256_hex(bytes.value()) != entry.sha256)
      return make_error(entry.translator_id + " does not match the manifest");
    read_before.insert_or_assign(name, std::move(bytes.value()));
    listed.insert(entry.translator_id);
  }
  TranslatorIndex index = load_dir(dir, &read_before);
  // The very ids the manifest signs, not merely as many: an unlisted script standing in for a
  // listed one that fails to load would otherwise be served unsigned.
  bool same = index.code.size() == verified->entries.size() && listed.size() == verified->entries.size();
  for (const auto& [id, text] : index.code) same = same && listed.contains(id);
  if (!same) return make_error("directory does not match the manifest");
  index.version = verified->version;
  return index;
}

}  // namespace app_lib::translator_silo
