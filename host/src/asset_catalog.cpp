/*
 * Finds embedded interface files by path and unpacks them. The generated table pairs a list of
 * entries with a power-of-two array of slots. find_asset walks the slots linearly from the path's
 * hash, in the same order build_asset_slots filled them, and resolve_asset adds the page-routing
 * fallbacks on top. mime_type_for maps a case-insensitive extension to a Content-Type.
 * decompress_asset turns an entry's Brotli stream back into bytes, using anonymous pages or a GLib
 * heap buffer depending on the recorded size.
 */
#include "asset_catalog.h"

#include <brotli/decode.h>
#include <sys/mman.h>

#include <array>
#include <utility>

namespace velliq {

AssetTable embedded_asset_table() {
  return {{generated::kEmbeddedAssets, generated::kEmbeddedAssetCount},
          {generated::kAssetSlots, generated::kAssetSlotCount}};
}

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path) {
  if (table.slots.empty()) return nullptr;
  // The slot count is a power of two, so masking equals taking the remainder; with 16 slots the
  // mask is 15.
  const std::size_t mask = table.slots.size() - 1;
  for (std::size_t slot = asset_path_hash(path) & mask, probes = 0; probes < table.slots.size();
       slot = (slot + 1) & mask, ++probes) {
    const std::int32_t index = table.slots[slot];
    // A slot holding -1 ends the chain, because the builder never leaves an empty slot between a
    // path's hash slot and where it was stored; the probe counter stops a full table after one
    // turn.
    if (index < 0) return nullptr;
    if (table.assets[static_cast<std::size_t>(index)].path == path)
      return &table.assets[static_cast<std::size_t>(index)];
  }
  return nullptr;
}

const EmbeddedAsset* resolve_asset(const AssetTable& table, std::string_view path) {
  // An empty path is treated as the root, which also keeps back() below from reading an empty
  // string.
  const std::string requested(path.empty() ? "/" : path);
  if (const auto* exact = find_asset(table, requested)) return exact;
  if (const auto* page = find_asset(table, requested + ".html")) return page;
  // For "/docs/" the tries are "/docs/", "/docs/.html", then "/docs/index.html"; for "/" the
  // folder becomes empty and the third try is "/index.html".
  const std::string folder = requested.back() == '/' ? requested.substr(0, requested.size() - 1) : requested;
  if (const auto* index = find_asset(table, folder + "/index.html")) return index;
  return find_asset(table, "/index.html");
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"},
      {".xml", "application/xml"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot only counts when it falls after the last slash, so "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  const std::string_view extension = path.substr(dot);
  for (const auto& [known, type] : kTypes) {
    if (extension.size() != known.size()) continue;
    bool same = true;
    // Only the request's side is lowered; every table key is already lower case, so ".PNG" matches
    // ".png".
    for (std::size_t i = 0; i < known.size() && same; ++i) same = g_ascii_tolower(extension[i]) == known[i];
    if (same) return type;
  }
  return "application/octet-stream";
}

bool is_html(std::string_view path) { return mime_type_for(path).starts_with("text/html"); }

namespace {

// Files from this size on are decoded into pages of their own.
constexpr std::size_t kOwnPagesFrom = 64 * 1024;

/** Pages mapped for one decoded file; unmapped when the last reference to its bytes goes. */
struct OwnPages {
  void* start;
  std::size_t size;
};

void unmap_own_pages(gpointer data) {
  std::unique_ptr<OwnPages> pages(static_cast<OwnPages*>(data));
  munmap(pages->start, pages->size);
}

BytesPtr decode_into_own_pages(const EmbeddedAsset& asset) {
  const std::size_t capacity = asset.original_size;
  void* start = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) {
    g_warning("velliq: no memory to decode %.*s", static_cast<int>(asset.path.size()), asset.path.data());
    return nullptr;
  }
  std::size_t decoded = capacity;
  const auto result =
      BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded, static_cast<std::uint8_t*>(start));
  // A stream that decodes to fewer bytes than recorded is rejected as well as a corrupt one, so
  // callers get exactly original_size bytes.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != capacity) {
    munmap(start, capacity);
    return nullptr;
  }
  // GBytes calls unmap_own_pages with the record when its last reference goes, which returns the
  // pages and frees the record.
  return BytesPtr(g_bytes_new_with_free_func(start, decoded, unmap_own_pages, new OwnPages{start, capacity}));
}

} // namespace

BytesPtr decompress_asset(const EmbeddedAsset& asset) {
  // The large scripts are decoded into pages of their own, which go back to
  // the system as soon as WebKit drops the answer. Through malloc they would
  // stay behind in the decoding thread's heap, where nothing reuses them.
  if (asset.original_size >= kOwnPagesFrom) return decode_into_own_pages(asset);
  // One buffer of the final size; Brotli writes into it directly.
  const std::size_t capacity = asset.original_size;
  // g_malloc(0) returns NULL, so an empty file still gets a one-byte buffer to hand Brotli.
  auto* buffer = static_cast<std::uint8_t*>(g_malloc(capacity ? capacity : 1));
  std::size_t decoded = capacity;
  const auto result = BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded, buffer);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != capacity) {
    g_free(buffer);
    return nullptr;
  }
  return BytesPtr(g_bytes_new_take(buffer, decoded));
}

} // namespace velliq
