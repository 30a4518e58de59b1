// Embedded front-end files: page script sources and decompression.
//
// The lookup itself is header-only (frame/embedded_files.hpp) so that the
// build-time generator shares it; what lives here needs the heap or the
// Brotli decoder and runs only when a file is served.
#include "frame/embedded_files.hpp"

#include <brotli/decode.h>

#include <memory>

namespace app_lib::frame {

std::vector<ScriptHashSource> EmbeddedFileTable::script_hashes_for(std::string_view page_key) const {
  std::vector<ScriptHashSource> out(global_script_hashes.begin(), global_script_hashes.end());
  if (const PageScriptHashes* page = page_script_hashes.find(page_key)) {
    out.insert(out.end(), page->sources.begin(), page->sources.end());
  }
  return out;
}

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};

std::string describe(const EmbeddedFile& file, std::string_view what) {
  std::string m = "embedded file ";
  m.append(file.key);
  m.append(": ");
  m.append(what);
  return m;
}

}  // namespace

Result<std::vector<unsigned char>> decompress(const EmbeddedFile& file) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return make_error(describe(file, "cannot create the Brotli decoder"));

  // The stored size is the exact output size: decode straight into a buffer
  // of that size, plus one spare byte so that a stream longer than recorded
  // shows up as output left over rather than as a silent truncation.
  std::vector<unsigned char> out(file.size + 1);
  const std::uint8_t* next_in = file.compressed.data();
  std::size_t available_in = file.compressed.size();
  std::uint8_t* next_out = out.data();
  std::size_t available_out = out.size();

  const BrotliDecoderResult r =
      BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  const std::size_t produced = out.size() - available_out;

  switch (r) {
    case BROTLI_DECODER_RESULT_SUCCESS: break;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: return make_error(describe(file, "the Brotli stream is truncated"));
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      return make_error(describe(file, "decompresses to more bytes than recorded"));
    default:
      return make_error(describe(file, std::string("corrupt Brotli stream (") +
                                           BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())) + ")"));
  }
  if (available_in != 0) { return make_error(describe(file, "bytes follow the end of the Brotli stream")); }
  if (produced != file.size) {
    return make_error(describe(file, produced > file.size ? "decompresses to more bytes than recorded"
                                                          : "decompresses to fewer bytes than recorded"));
  }
  out.resize(produced);
  return out;
}

}  // namespace app_lib::frame
