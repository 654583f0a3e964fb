/*
 * Tests the embedded asset catalog: exact lookups, the fallback order that resolve_asset applies,
 * content types taken from extensions, and the checks made when Brotli data is decompressed.
 * FixtureTable packs a few files into the same shape as the real table, pairing compressed bytes
 * and original size with a slot array from build_asset_slots, so that find_asset and resolve_asset
 * can run on it. The last test checks the table compiled into the program against the built UI
 * directory named by VELLIQ_TEST_UI_DIST, file by file and byte for byte.
 */
#include "asset_catalog.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asset_slots.h"

namespace velliq {
namespace {

// Sizes the buffer to the encoder's worst case for this input plus some slack. It then shrinks the
// buffer to the length the encoder wrote back through the in/out size argument. Quality is 5 with
// the default window. A failed compression is recorded as a test failure but does not stop the
// test.
std::string compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

/** A small table built the way the build step builds the real one. */
class FixtureTable {
public:
  using Files = std::vector<std::pair<std::string, std::string>>;
  // All strings are pushed first and pointers taken only in a second loop. EmbeddedAsset entries
  // point into paths_ and blobs_, and pushing more strings after taking a pointer could reallocate
  // the vector and move the data it points to.
  explicit FixtureTable(Files files) {
    for (auto& [path, content] : files) {
      paths_.push_back(path);
      // Only the compressed bytes and the original length are kept. The recorded size is what
      // decompress_asset later checks the output against.
      blobs_.push_back(compress(content));
      sizes_.push_back(content.size());
    }
    for (std::size_t i = 0; i < paths_.size(); ++i)
      assets_.push_back(
          {paths_[i], reinterpret_cast<const unsigned char*>(blobs_[i].data()), blobs_[i].size(), sizes_[i]});
    // The slots are built from views into paths_, the same strings the assets point at, so the
    // slots and the assets agree on every key.
    std::vector<std::string_view> keys(paths_.begin(), paths_.end());
    slots_ = build_asset_slots(keys);
  }
  AssetTable table() const { return {assets_, slots_}; }

private:
  std::vector<std::string> paths_, blobs_;
  std::vector<std::size_t> sizes_;
  std::vector<EmbeddedAsset> assets_;
  std::vector<std::int32_t> slots_;
};

TEST(AssetLookup, ResolvesExactPathsThenEachFallbackInOrder) {
  const FixtureTable fixture(FixtureTable::Files{{"/index.html", "root page"},
                                                 {"/about.html", "about page"},
                                                 {"/about/index.html", "about folder page"},
                                                 {"/docs/index.html", "docs page"},
                                                 {"/assets/app-1a2b.js", "console.log(1)"},
                                                 {"/brand-assets/logo.png", "png"}});
  // "" and "/" both go to the root page, "/about" prefers the .html sibling over the folder index,
  // and any unmatched or differently cased path falls back to "/index.html".
  const struct {
    const char* request;
    const char* answered_by;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
      {"/brand-assets/logo.png", "/brand-assets/logo.png"},
      {"/about", "/about.html"},      // path + ".html" wins over path + "/index.html"
      {"/docs", "/docs/index.html"},  // path + "/index.html"
      {"/docs/", "/docs/index.html"}, // trailing slash
      {"/journal", "/index.html"},    // client-side route
      {"/notes/deep/entry-id", "/index.html"},
      {"/assets/missing-file.js", "/index.html"}, // unknown file
      {"/ASSETS/app-1a2b.js", "/index.html"},     // keys are exact, case included
  };
  // Every request must find some asset here, because this table has "/index.html" to fall back on.
  for (const auto& c : cases) {
    const EmbeddedAsset* asset = resolve_asset(fixture.table(), c.request);
    ASSERT_NE(asset, nullptr) << c.request;
    EXPECT_EQ(asset->path, c.answered_by) << c.request;
  }
}

// With no "/index.html" the final fallback has nothing to answer with, so resolve_asset returns
// null. find_asset only ever does exact lookups.
TEST(AssetLookup, TableWithoutIndexAnswersNothingForUnknownPaths) {
  const FixtureTable fixture(FixtureTable::Files{{"/a.js", "a"}});
  EXPECT_EQ(resolve_asset(fixture.table(), "/missing"), nullptr);
  ASSERT_NE(find_asset(fixture.table(), "/a.js"), nullptr);
  EXPECT_EQ(find_asset(fixture.table(), "/b.js"), nullptr);
}

// A table of 300 keys is far larger than the other fixtures. "chunk-300" is one past the last key
// and shares its prefix and suffix, so it is a near miss that must not match.
TEST(AssetLookup, FindsEveryKeyOfALargeTableAndNothingElse) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 300; ++i) files.emplace_back("/assets/chunk-" + std::to_string(i) + ".js", std::to_string(i));
  const FixtureTable fixture(files);
  for (const auto& [path, content] : files) {
    const EmbeddedAsset* asset = find_asset(fixture.table(), path);
    ASSERT_NE(asset, nullptr) << path;
    EXPECT_EQ(asset->path, path);
  }
  EXPECT_EQ(find_asset(fixture.table(), "/assets/chunk-300.js"), nullptr);
}

// Matching ignores the case of the extension (".PNG"). Only the last segment's extension counts:
// "/folder.d/file" has a dot in the folder name only and gets the default type.
TEST(AssetLookup, ContentTypeComesFromTheExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"/assets/index.css", "text/css; charset=utf-8"},
      {"/assets/sqlite3.wasm", "application/wasm"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/brand-assets/logo.PNG", "image/png"},
      {"/icon.svg", "image/svg+xml"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/metadata.json", "application/json"},
      {"/LICENSE", "application/octet-stream"},
      {"/folder.d/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
  EXPECT_TRUE(is_html("/index.html"));
  EXPECT_FALSE(is_html("/assets/index.js"));
}

TEST(AssetDecompression, DamagedOrMislabelledStreamsAreRefused) {
  // A small file goes through malloc, a large one into pages of its own: both refuse alike.
  for (const std::size_t size : {std::size_t{10000}, std::size_t{300000}}) {
    std::string original(size, 'x');
    // Overwrites every seventh byte with a letter that cycles through the alphabet, so the data is
    // not a single repeated character.
    for (std::size_t i = 0; i < size; i += 7) original[i] = static_cast<char>('a' + i % 26);
    const std::string packed = compress(original);
    const auto* bytes = reinterpret_cast<const unsigned char*>(packed.data());

    // The recorded size must equal the decoded length exactly. One byte fewer or one byte more
    // both give null, as do a stream cut in half and bytes that are not Brotli at all.
    BytesPtr good = decompress_asset({"/x", bytes, packed.size(), original.size()});
    ASSERT_TRUE(good) << size;
    gsize decoded = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(good.get(), &decoded));
    EXPECT_EQ(std::string_view(data, decoded), original) << size;

    EXPECT_FALSE(decompress_asset({"/x", bytes, packed.size(), original.size() - 1}))
        << size << ": recorded size too small";
    EXPECT_FALSE(decompress_asset({"/x", bytes, packed.size(), original.size() + 1}))
        << size << ": recorded size too large";
    EXPECT_FALSE(decompress_asset({"/x", bytes, packed.size() / 2, original.size()})) << size << ": truncated stream";
    const std::string garbage = "definitely not brotli";
    // The garbage case records the intended size, so the stream itself is the only thing wrong.
    EXPECT_FALSE(decompress_asset({"/x", reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size(), size}))
        << size;
  }
}

// Reads the whole file in binary mode, so the comparison is byte for byte with no newline
// translation.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(EmbeddedTable, HoldsEveryBuiltFileAndEachDecompressesToItsSourceBytes) {
  const std::filesystem::path dist = VELLIQ_TEST_UI_DIST;
  const AssetTable table = embedded_asset_table();
  std::size_t files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    ++files;
    // Builds the key as the path relative to the dist directory, with forward slashes and a
    // leading slash, which is the form find_asset is asked for.
    const std::string path = "/" + std::filesystem::relative(item.path(), dist).generic_string();
    const EmbeddedAsset* asset = find_asset(table, path);
    ASSERT_NE(asset, nullptr) << path;
    BytesPtr bytes = decompress_asset(*asset);
    ASSERT_TRUE(bytes) << path;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    EXPECT_EQ(std::string(data, size), read_file(item.path())) << path;
  }
  // Every built file was already found above, so matching counts means the table holds nothing
  // beyond those files.
  EXPECT_EQ(table.assets.size(), files);
  EXPECT_NE(find_asset(table, "/index.html"), nullptr);
}

} // namespace
} // namespace velliq
