// Build step: compresses every file below the interface layer's build folder
// with Brotli into one blob, and writes a C++ source that links the blob into
// the program (.incbin) with a read-only lookup table and the CSP hash of
// every script file.
//
//   velliq-embed-assets <ui-dist-dir> <output-dir>
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../src/asset_slots.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path;
  std::size_t offset = 0;
  std::size_t compressed_size = 0;
  std::size_t original_size = 0;
  std::string script_hash; // empty unless a script
};

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string brotli_compress(const std::string& data) {
  std::size_t capacity = std::max<std::size_t>(BrotliEncoderMaxCompressedSize(data.size()), 64);
  std::string out(capacity, '\0');
  std::size_t out_size = capacity;
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(out_size);
  return out;
}

std::string sha256_source_expression(const std::string& data) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(data.data()), data.size());
  guint8 digest[32];
  gsize digest_len = sizeof digest;
  g_checksum_get_digest(checksum, digest, &digest_len);
  g_checksum_free(checksum);
  gchar* b64 = g_base64_encode(digest, digest_len);
  std::string expression = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return expression;
}

std::string sha256_hex(const std::string& data) {
  gchar* hex =
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data.data()), data.size());
  std::string out = hex;
  g_free(hex);
  return out;
}

bool is_script(const std::string& path) {
  auto ends_with = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return ends_with(".js") || ends_with(".mjs");
}

std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string asm_string_literal(const std::string& text) {
  // Inside the assembler's own quoted string, which itself sits in a C++ literal.
  std::string escaped;
  for (char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velliq-embed-assets <ui-dist-dir> <output-dir>\n";
    return 2;
  }
  try {
    const fs::path dist = fs::canonical(argv[1]);
    const fs::path out_dir = fs::absolute(argv[2]);
    fs::create_directories(out_dir);

    std::vector<Entry> entries;
    std::vector<std::string> sources;
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
      if (!item.is_regular_file()) continue;
      Entry entry;
      entry.path = "/" + fs::relative(item.path(), dist).generic_string();
      entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

    const fs::path blob_path = out_dir / "embedded_assets.bin";
    std::string blob;
    for (auto& entry : entries) {
      const std::string data = read_file(dist / entry.path.substr(1));
      const std::string compressed = brotli_compress(data);
      entry.offset = blob.size();
      entry.compressed_size = compressed.size();
      entry.original_size = data.size();
      if (is_script(entry.path)) entry.script_hash = sha256_source_expression(data);
      blob += compressed;
    }
    if (blob.empty()) blob.push_back('\0'); // .incbin of an empty file still needs a symbol to point at
    {
      std::ofstream out(blob_path, std::ios::binary | std::ios::trunc);
      out.write(blob.data(), static_cast<std::streamsize>(blob.size()));
      if (!out) throw std::runtime_error("cannot write " + blob_path.string());
    }

    std::vector<std::string_view> paths;
    for (const auto& entry : entries) paths.push_back(entry.path);
    const std::vector<std::int32_t> slots = velliq::build_asset_slots(paths);
    const std::size_t slot_count = slots.size();

    std::ostringstream cpp;
    cpp << "// Generated by velliq-embed-assets from " << dist.string() << ". Do not edit.\n"
        << "#include \"embedded_assets.h\"\n\n"
        << "__asm__(\".section .rodata.velliq_assets,\\\"a\\\",@progbits\\n\"\n"
        << "        \".balign 16\\n\"\n"
        << "        \".local velliq_embedded_asset_blob\\n\"\n"
        << "        \"velliq_embedded_asset_blob:\\n\"\n"
        << "        \".incbin \\\"" << asm_string_literal(blob_path.string()) << "\\\"\\n\"\n"
        << "        \".previous\\n\");\n"
        << "extern \"C\" const unsigned char velliq_embedded_asset_blob[];\n\n"
        << "namespace velliq::generated {\n\n"
        << "// The blob's digest: a changed blob changes this source, so compiler caches never serve a stale object.\n"
        << "extern const char kAssetBlobDigest[];\n"
        << "const char kAssetBlobDigest[] = \"" << sha256_hex(blob) << "\";\n\n"
        << "const EmbeddedAsset kEmbeddedAssets[] = {\n";
    for (const auto& e : entries)
      cpp << "    {" << cpp_string_literal(e.path) << ", velliq_embedded_asset_blob + " << e.offset << ", "
          << e.compressed_size << ", " << e.original_size << "},\n";
    if (entries.empty()) cpp << "    {\"\", velliq_embedded_asset_blob, 0, 0},\n";
    cpp << "};\nconst std::size_t kEmbeddedAssetCount = " << entries.size() << ";\n\n"
        << "const std::int32_t kAssetSlots[] = {";
    for (std::size_t i = 0; i < slots.size(); ++i) cpp << (i % 16 == 0 ? "\n    " : " ") << slots[i] << ",";
    cpp << "\n};\nconst std::size_t kAssetSlotCount = " << slot_count << ";\n\n"
        << "const std::string_view kScriptHashes[] = {\n";
    std::size_t hash_count = 0;
    for (const auto& e : entries)
      if (!e.script_hash.empty()) {
        cpp << "    " << cpp_string_literal(e.script_hash) << ",\n";
        ++hash_count;
      }
    if (hash_count == 0) cpp << "    {},\n";
    cpp << "};\nconst std::size_t kScriptHashCount = " << hash_count << ";\n\n} // namespace velliq::generated\n";

    const fs::path cpp_path = out_dir / "embedded_assets_table.cpp";
    std::ofstream out(cpp_path, std::ios::trunc);
    out << cpp.str();
    if (!out) throw std::runtime_error("cannot write " + cpp_path.string());
    std::cout << "embedded " << entries.size() << " files (" << hash_count << " scripts), " << blob.size()
              << " bytes compressed\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "velliq-embed-assets: " << error.what() << "\n";
    return 1;
  }
}
