#pragma once
// The Content-Security-Policy sent with every HTML page of the embedded assets.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velliq {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct CspSettings {
  std::string backend_url; // e.g. "http://127.0.0.1:54321" or "https://project.example.co"
};

/**
 * The directive map, in a fixed order. Script hashes go into script-src only:
 * a hash or nonce in style-src would switch off its 'unsafe-inline'.
 * Throws std::invalid_argument when the backend address is not an http(s) URL.
 */
std::vector<CspDirective> build_csp_directives(const CspSettings& settings,
                                               std::span<const std::string_view> script_hashes);

/** "name src src; name src …" — the header value. */
std::string serialize_csp(const std::vector<CspDirective>& directives);

} // namespace velliq
