#pragma once
// Scripts the host places in every page of the interface layer at document start.
#include <string_view>

namespace velliq {

/** Name of the script message handler the bridge posts to. */
inline constexpr std::string_view kBridgeHandlerName = "velliq";

/**
 * Defines window.__VELLIQ_HOST__ = { invoke(command, args) → Promise } (frozen,
 * not writable) and the link interception: primary clicks on http(s) and mailto
 * links that would open a new window go to "plugin:opener|open_url".
 */
std::string_view host_page_script();

} // namespace velliq
