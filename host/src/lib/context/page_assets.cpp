/*
 * Serves the embedded page in three steps: it looks up an asset by key, inflates the asset's
 * Brotli bytes to the exact stored size, and picks a content type from the path's ending.
 */
#include "lib/context/page_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace glimmerleaf {

const PageAsset* find_page_asset(PageAssetTable table, std::string_view key) {
  auto by_key = [&](std::string_view wanted) -> const PageAsset* {
    auto found = std::ranges::find(table, wanted, &PageAsset::key);
    return found == table.end() ? nullptr : &*found;
  };
  // A key with no entry gets the document entry instead, and the result is null only when that
  // entry is missing too. When keys repeat, the first entry wins.
  if (const PageAsset* asset = by_key(key)) return asset;
  return by_key(kPageDocumentKey);
}

Result<std::string> decompress_page_asset(const PageAsset& asset) {
  // The buffer holds exactly plain_size bytes, so a stream that would inflate to more fails inside
  // the decoder, and one that inflates to less is caught by the size check.
  std::string plain(asset.plain_size, '\0');
  std::size_t decoded_size = plain.size();
  BrotliDecoderResult outcome = BrotliDecoderDecompress(
      asset.brotli.size(), asset.brotli.data(), &decoded_size,
      reinterpret_cast<std::uint8_t*>(plain.data()));
  if (outcome != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.plain_size) {
    return Error{"页面资源损坏：" + std::string(asset.key)};
  }
  return plain;
}

std::string_view content_type_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain"},
      {".woff2", "font/woff2"},
      {".webp", "image/webp"},
      {".wasm", "application/wasm"},
  }};
  // Matching is case-sensitive and the first listed suffix wins, so "logo.PNG" falls through to
  // application/octet-stream.
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace glimmerleaf
