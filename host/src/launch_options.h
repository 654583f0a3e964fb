#pragma once
// What one start of the program asks for on its command line: the information
// options answered without a display, and the velliq: links to open.
#include <string>
#include <string_view>
#include <vector>

namespace velliq {

enum class LaunchAction { run, print_version, print_help };

/** At most this many links are taken from one command line; more are dropped. */
inline constexpr std::size_t kMaxLinksPerLaunch = 4;
/** Longer arguments are cut here: every link the program produces is far shorter. */
inline constexpr std::size_t kMaxLinkBytes = 512;

/**
 * "--version" or "--help"/"-h" anywhere before a "--" ends the start with that
 * text; everything else runs the program. Other arguments are not judged here.
 */
LaunchAction launch_action(const std::vector<std::string>& arguments);

/**
 * The arguments (after the program name) whose scheme is "velliq:" (any
 * case), in order, at most kMaxLinksPerLaunch, each cut to kMaxLinkBytes and
 * made valid UTF-8. Whether a link names something that can be opened is the
 * page's decision: a malformed one is passed on so the user is told.
 */
std::vector<std::string> links_to_open(const std::vector<std::string>& arguments);

/** "Velliq 1.2.1" and a newline. */
std::string version_text();

/** The usage text for --help: the forms of the command line and what they do. */
std::string help_text();

} // namespace velliq
