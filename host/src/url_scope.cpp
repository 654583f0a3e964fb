/*
 * Parses a URL with GLib and checks its scheme and parts to tell which addresses may go to the
 * desktop and which belong to the embedded interface.
 */
#include "url_scope.h"

#include <glib.h>

#include <memory>
#include <string>

namespace velliq {
namespace {

using UriPtr = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

// Copies the view so GLib gets a terminated string; an unparsable URL gives a null pointer, which
// both checks answer false.
UriPtr parse(std::string_view url) {
  const std::string text(url);
  return UriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr), g_uri_unref);
}

} // namespace

bool is_openable_url(std::string_view url) {
  auto uri = parse(url);
  if (!uri) return false;
  const std::string scheme = g_uri_get_scheme(uri.get());
  if (scheme == "mailto") return *g_uri_get_path(uri.get()) != '\0';
  const char* host = g_uri_get_host(uri.get());
  return (scheme == "http" || scheme == "https") && host && *host;
}

bool is_app_url(std::string_view url) {
  auto uri = parse(url);
  if (!uri) return false;
  const char* host = g_uri_get_host(uri.get());
  return std::string_view(g_uri_get_scheme(uri.get())) == "velliq" && host && std::string_view(host) == "app" &&
         g_uri_get_port(uri.get()) == -1 && g_uri_get_userinfo(uri.get()) == nullptr;
}

} // namespace velliq
