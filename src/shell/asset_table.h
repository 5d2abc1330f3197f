// The table of embedded interface files: a read-only, sorted map from a path
// (without the leading "/", e.g. "assets/index.css") to the file's bytes
// compressed with Brotli and its content type. The build generates one table
// from the interface's build output; tests make their own.
//
// Thread-safety: a table is immutable; any thread may read it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ledgora::shell {

struct EmbeddedAsset {
  std::string_view path;          // no leading "/"
  std::string_view content_type;  // from content_type_for(path)
  const unsigned char* data;      // Brotli-compressed bytes
  std::size_t size;               // compressed size
};

struct AssetTable {
  const EmbeddedAsset* entries = nullptr;  // sorted by path
  std::size_t count = 0;

  const EmbeddedAsset* find(std::string_view path) const;
};

// The file's original bytes; empty when the compressed data is damaged.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

// The table linked into the program (generated at build time).
const AssetTable& embedded_assets();

}  // namespace ledgora::shell
