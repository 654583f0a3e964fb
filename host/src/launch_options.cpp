/*
 * Reads the raw argument vector, skipping argument 0, in two separate passes. launch_action picks
 * the information options. links_to_open collects velliq: arguments, capped in count and length
 * and made valid UTF-8. version_text and help_text build fixed output from the build settings.
 */
#include "launch_options.h"

#include <glib.h>

#include "build_settings.h"

namespace velliq {
namespace {

bool has_link_scheme(std::string_view argument) {
  constexpr std::string_view scheme = "velliq:";
  // Compares only the scheme's bytes, ignoring ASCII case, so "VELLIQ:x" matches; the size check
  // keeps the comparison inside a shorter argument.
  return argument.size() >= scheme.size() && g_ascii_strncasecmp(argument.data(), scheme.data(), scheme.size()) == 0;
}

/** Cuts to at most `limit` bytes and replaces invalid UTF-8, so the text can travel to the page as a string. */
std::string bounded_utf8(std::string_view text, std::size_t limit) {
  // Cutting can split a multi-byte character, and the make-valid step then replaces the broken
  // tail.
  if (text.size() > limit) text = text.substr(0, limit);
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result = valid;
  g_free(valid);
  return result;
}

} // namespace

LaunchAction launch_action(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Anything after "--" is an operand, so "velliq -- --help" runs the program.
    if (argument == "--") break;
    if (argument == "--version") return LaunchAction::print_version;
    if (argument == "--help" || argument == "-h") return LaunchAction::print_help;
  }
  return LaunchAction::run;
}

std::vector<std::string> links_to_open(const std::vector<std::string>& arguments) {
  std::vector<std::string> links;
  // The cap is checked before each argument, so of six links only the first four are kept; "--" is
  // not treated specially here.
  for (std::size_t i = 1; i < arguments.size() && links.size() < kMaxLinksPerLaunch; ++i)
    if (has_link_scheme(arguments[i])) links.push_back(bounded_utf8(arguments[i], kMaxLinkBytes));
  return links;
}

std::string version_text() {
  return std::string(build_settings::kProductName) + " " + std::string(build_settings::kVersion) + "\n";
}

std::string help_text() {
  const std::string name(build_settings::kProductName);
  return "Usage: velliq [velliq://note/ENTRY-ID]\n"
         "\n" +
         name +
         " — encrypted offline-first notes. One copy runs per user and desktop:\n"
         "starting it again brings the open window forward.\n"
         "\n"
         "  velliq://note/ENTRY-ID   open that entry (the form \"Copy link\" puts on the clipboard)\n"
         "  --version                print the version and exit\n"
         "  -h, --help               print this help and exit\n";
}

} // namespace velliq
