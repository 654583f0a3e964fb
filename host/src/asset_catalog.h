#pragma once
// Looks up and unpacks the embedded interface layer.
#include <glib.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "embedded_assets.h"

namespace velliq {

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

/** A read-only view of a generated asset table, so tests can supply their own. */
struct AssetTable {
  std::span<const EmbeddedAsset> assets;
  std::span<const std::int32_t> slots; // power of two in size
};

/** The table linked into this program. */
AssetTable embedded_asset_table();

/** The entry stored under exactly `path`, or nullptr. */
const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path);

/**
 * The entry that answers a request for `path`: the exact path, then path +
 * ".html", then path + "/index.html", then "/index.html" (client-side routes
 * all land on the page). Null only when the table has no "/index.html".
 */
const EmbeddedAsset* resolve_asset(const AssetTable& table, std::string_view path);

/** The Content-Type for a path, chosen from its extension. */
std::string_view mime_type_for(std::string_view path);

/** True when the response for `path` is an HTML page (and so carries the CSP). */
bool is_html(std::string_view path);

/**
 * The original bytes of an asset, decoded straight into one buffer of the
 * recorded size (no intermediate copies). Null when the stream is corrupt or
 * its length differs from the recorded size. Files of 64 KiB and more get
 * pages of their own, given back to the system when the bytes are dropped.
 */
BytesPtr decompress_asset(const EmbeddedAsset& asset);

} // namespace velliq
