/*
 * Builds the page's Content-Security-Policy from the backend address and the embedded scripts'
 * hashes, then joins it into one header value. The backend URL is parsed once with GLib into an
 * http(s) origin and its WebSocket counterpart. These two go into img-src and connect-src. The
 * directive list always comes out in the same order, and serialize_csp writes it as given.
 */
#include "content_security_policy.h"

#include <glib.h>

#include <memory>
#include <stdexcept>

namespace velliq {
namespace {

struct BackendOrigins {
  std::string http; // the backend's own origin
  std::string ws;   // its WebSocket form (realtime)
};

BackendOrigins backend_origins(const std::string& url) {
  GError* error = nullptr;
  // The unique_ptr releases the GUri on every return path, including each throw below.
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error), g_uri_unref);
  if (!uri) {
    std::string message = error ? error->message : "unparsable";
    g_clear_error(&error);
    throw std::invalid_argument("backend address \"" + url + "\": " + message);
  }
  const std::string scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if ((scheme != "http" && scheme != "https") || !host || !*host)
    throw std::invalid_argument("backend address \"" + url + "\" is not an http or https URL");
  // The host is lower-cased so the origin is written in one canonical form whatever case the
  // address used.
  gchar* lower = g_ascii_strdown(host, -1);
  std::string authority = lower;
  g_free(lower);
  // A ':' in a host can only come from an IPv6 literal, which an origin must bracket: host "::1"
  // with port 8000 gives "[::1]:8000".
  if (authority.find(':') != std::string::npos) authority = "[" + authority + "]";
  // GLib reports -1 when the URL names no port, so the origin then carries none and the scheme's
  // default applies.
  if (g_uri_get_port(uri.get()) > 0) authority += ":" + std::to_string(g_uri_get_port(uri.get()));
  return {scheme + "://" + authority, (scheme == "https" ? "wss://" : "ws://") + authority};
}

} // namespace

std::vector<CspDirective> build_csp_directives(const CspSettings& settings,
                                               std::span<const std::string_view> script_hashes) {
  // The address is parsed first, so a bad one throws before any directive is built.
  const BackendOrigins backend = backend_origins(settings.backend_url);

  CspDirective script{"script-src", {"'self'", "'wasm-unsafe-eval'"}};
  // Each hash is appended verbatim after 'self' and 'wasm-unsafe-eval', in the order given.
  for (auto hash : script_hashes) script.sources.emplace_back(hash);

  return {
      {"default-src", {"'self'"}},
      {"base-uri", {"'self'"}},
      std::move(script),
      // Every font is carried with the program, so no outside origin is needed.
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"font-src", {"'self'", "data:"}},
      {"img-src", {"'self'", "data:", "blob:", backend.http}},
      // The local backend during development listens on the loopback address.
      {"connect-src", {"'self'", backend.http, backend.ws, "http://127.0.0.1:*", "ws://127.0.0.1:*"}},
      {"worker-src", {"'self'", "blob:"}},
      {"frame-src", {"'none'"}},
      {"object-src", {"'none'"}},
  };
}

std::string serialize_csp(const std::vector<CspDirective>& directives) {
  std::string header;
  for (const auto& directive : directives) {
    // "; " goes only between directives, so the value has no leading or trailing separator; an
    // empty list gives an empty header.
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const auto& source : directive.sources) header += " " + source;
  }
  return header;
}

} // namespace velliq
