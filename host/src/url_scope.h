#pragma once
#include <string_view>

namespace velliq {

/**
 * True for absolute http:// and https:// URLs with a host and for mailto: addresses with a recipient part:
 * the only ones the opener hands to the desktop (browser or mail program).
 */
bool is_openable_url(std::string_view url);

/** True for addresses of the embedded interface layer (velliq://app/…), the only pages given the bridge. */
bool is_app_url(std::string_view url);

} // namespace velliq
