/*
 * Looks up embedded files by binary search and unpacks their Brotli data. A lookup returns a
 * pointer into the table itself, or null when the path is absent. Unpacking builds a new string
 * and yields it only if the whole stream is sound.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace ledgora::shell {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  const EmbeddedAsset* end = entries + count;
  // Entries must be sorted by the same byte order that string_view's < uses, or existing files
  // will be missed.
  const EmbeddedAsset* it =
      std::lower_bound(entries, end, path, [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  return it != end && it->path == path ? it : nullptr;
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  size_t avail_in = asset.size;
  const uint8_t* next_in = asset.data;
  char buffer[1 << 16];
  for (;;) {
    size_t avail_out = sizeof buffer;
    uint8_t* next_out = reinterpret_cast<uint8_t*>(buffer);
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(buffer, sizeof buffer - avail_out);
    // Bytes left over after the end of the stream count as damage.
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return avail_in == 0 ? std::optional<std::string>(std::move(out))
                                                                 : std::nullopt;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // error, or input ended early
  }
}

}  // namespace ledgora::shell
