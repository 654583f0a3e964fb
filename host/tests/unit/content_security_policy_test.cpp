/*
 * Tests build_csp_directives and serialize_csp. The script hashes come from the generated table in
 * embedded_assets.h and are checked against SHA-256 digests of every .js and .mjs file in the
 * built UI directory, so a rebuilt script with no matching hash fails the test. The other tests
 * fix the directive list and its order, the sources that the backend address adds, which addresses
 * are refused, and the header text.
 */
#include "content_security_policy.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "embedded_assets.h"

namespace velliq {
namespace {

// Throws instead of returning a pointer, so a missing directive fails the test with the
// directive's name in the error.
const CspDirective& directive(const std::vector<CspDirective>& directives, std::string_view name) {
  const auto found = std::find_if(directives.begin(), directives.end(), [&](const auto& d) { return d.name == name; });
  if (found == directives.end()) throw std::runtime_error("no directive " + std::string(name));
  return *found;
}

// Builds a CSP hash source: the standard base64 of the 32-byte SHA-256 digest, prefixed with
// sha256- and wrapped in single quotes.
std::string sha256_expression(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  const std::string data = content.str();
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(data.data()), data.size());
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* b64 = g_base64_encode(digest, length);
  std::string expression = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return expression;
}

// Uses a loopback backend by default. The generated hashes are viewed through a span, not copied.
std::vector<CspDirective> embedded_policy(const std::string& backend = "http://127.0.0.1:54321") {
  return build_csp_directives({backend}, std::span(generated::kScriptHashes, generated::kScriptHashCount));
}

TEST(ContentSecurityPolicy, ScriptSrcHoldsExactlyOneHashPerBuiltScript) {
  std::multiset<std::string> expected;
  for (const auto& item : std::filesystem::recursive_directory_iterator(VELLIQ_TEST_UI_DIST)) {
    const auto extension = item.path().extension();
    if (item.is_regular_file() && (extension == ".js" || extension == ".mjs"))
      expected.insert(sha256_expression(item.path()));
  }
  const auto policy = embedded_policy();
  const auto& script = directive(policy, "script-src");
  ASSERT_GE(script.sources.size(), 2u);
  EXPECT_EQ(script.sources[0], "'self'");
  EXPECT_EQ(script.sources[1], "'wasm-unsafe-eval'");
  // Every source after 'self' and 'wasm-unsafe-eval' is taken as a hash. Comparing multisets makes
  // each count matter, and the next line rejects any duplicate.
  const std::multiset<std::string> hashes(script.sources.begin() + 2, script.sources.end());
  EXPECT_EQ(hashes, expected);
  EXPECT_EQ(std::set<std::string>(hashes.begin(), hashes.end()).size(), hashes.size()) << "a hash appears twice";
}

// Under the CSP standard, a hash or nonce in a source list makes browsers ignore 'unsafe-inline',
// so one in style-src would block inline styles. Here hashes and a nonce are offered, and only
// script-src may take them.
TEST(ContentSecurityPolicy, StyleSrcIsNeverGivenAHashOrNonce) {
  const std::vector<std::string_view> many_hashes = {"'sha256-AAAA'", "'sha256-BBBB'", "'nonce-abc'"};
  const auto directives = build_csp_directives({"http://127.0.0.1:54321"}, many_hashes);
  EXPECT_EQ(directive(directives, "style-src").sources, (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
  for (const auto& d : directives) {
    if (d.name == "script-src") continue;
    for (const auto& source : d.sources) {
      EXPECT_FALSE(source.starts_with("'sha256-")) << d.name;
      EXPECT_FALSE(source.starts_with("'nonce-")) << d.name;
    }
  }
}

TEST(ContentSecurityPolicy, FixedDirectivesAndTheirOrder) {
  const auto directives = embedded_policy();
  std::vector<std::string> names;
  for (const auto& d : directives) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "base-uri", "script-src", "style-src", "font-src",
                                             "img-src", "connect-src", "worker-src", "frame-src", "object-src"}));
  EXPECT_EQ(directive(directives, "default-src").sources, std::vector<std::string>{"'self'"});
  EXPECT_EQ(directive(directives, "frame-src").sources, std::vector<std::string>{"'none'"});
  EXPECT_EQ(directive(directives, "object-src").sources, std::vector<std::string>{"'none'"});
  EXPECT_EQ(directive(directives, "worker-src").sources, (std::vector<std::string>{"'self'", "blob:"}));
  EXPECT_EQ(directive(directives, "font-src").sources, (std::vector<std::string>{"'self'", "data:"}));
}

TEST(ContentSecurityPolicy, BackendAddressOpensImagesConnectionsAndItsWebSocket) {
  const struct {
    const char* backend;
    const char* http;
    const char* ws;
  } cases[] = {
      {"http://127.0.0.1:54321", "http://127.0.0.1:54321", "ws://127.0.0.1:54321"},
      {"https://project.example.co", "https://project.example.co", "wss://project.example.co"},
      {"https://project.example.co:8443/base/", "https://project.example.co:8443", "wss://project.example.co:8443"},
      {"HTTPS://Project.Example.co", "https://project.example.co", "wss://project.example.co"},
  };
  // The scheme and host come out lower-cased and the path is dropped, while a port is kept. https
  // pairs with wss and http with ws. connect-src also holds http on any loopback port in every
  // case.
  for (const auto& c : cases) {
    const auto directives = embedded_policy(c.backend);
    const auto& img = directive(directives, "img-src").sources;
    const auto& connect = directive(directives, "connect-src").sources;
    EXPECT_NE(std::find(img.begin(), img.end(), c.http), img.end()) << c.backend;
    EXPECT_NE(std::find(connect.begin(), connect.end(), c.http), connect.end()) << c.backend;
    EXPECT_NE(std::find(connect.begin(), connect.end(), c.ws), connect.end()) << c.backend;
    EXPECT_NE(std::find(connect.begin(), connect.end(), "http://127.0.0.1:*"), connect.end());
  }
}

TEST(ContentSecurityPolicy, UnusableBackendAddressesAreAConfigurationError) {
  // Each address is refused with invalid_argument: one is empty, one lacks a scheme, one has a
  // scheme other than http or https, one has no host, and one is not a URL.
  for (const char* backend : {"", "127.0.0.1:54321", "ftp://example.org", "https://", "not a url"})
    EXPECT_THROW(embedded_policy(backend), std::invalid_argument) << backend;
}

TEST(ContentSecurityPolicy, SerialisesAsHeaderText) {
  const std::vector<CspDirective> directives = {{"default-src", {"'self'"}}, {"img-src", {"'self'", "data:"}}};
  // Directives are joined by "; " and sources by single spaces, with no trailing separator.
  EXPECT_EQ(serialize_csp(directives), "default-src 'self'; img-src 'self' data:");
}

} // namespace
} // namespace velliq
