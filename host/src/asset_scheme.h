#pragma once
// Serves the embedded interface layer on velliq://app/.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace velliq {

inline constexpr std::string_view kAssetScheme = "velliq";
inline constexpr std::string_view kAppRootUrl = "velliq://app/";

/**
 * Registers the scheme on `context` as secure and CORS-enabled. Every HTML
 * response carries `content_security_policy`; every response its Content-Type.
 */
void register_asset_scheme(WebKitWebContext* context, std::string content_security_policy);

} // namespace velliq
