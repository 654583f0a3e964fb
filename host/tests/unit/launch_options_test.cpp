/*
 * Checks the launch-argument helpers. They decide which action a command line asks for and which
 * arguments are passed on as links. They cap the number and length of those links and replace
 * invalid UTF-8. They also produce the version and help texts. Each test feeds a plain vector of
 * strings whose first element is the program name and is never read as an option or link.
 */
#include "launch_options.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velliq {
namespace {

using Args = std::vector<std::string>;

// Only the exact spellings --version, --help and -h change the action, wherever they sit after the
// program name and before --. A near miss such as --versions, or anything after --, leaves the
// action as run.
TEST(LaunchOptions, VersionAndHelpEndTheStartBeforeADoubleDash) {
  const struct {
    Args arguments;
    LaunchAction action;
  } cases[] = {
      {{"velliq"}, LaunchAction::run},
      {{"velliq", "--version"}, LaunchAction::print_version},
      {{"velliq", "velliq://note/x", "--help"}, LaunchAction::print_help},
      {{"velliq", "-h"}, LaunchAction::print_help},
      {{"velliq", "--automation", "--version"}, LaunchAction::print_version},
      {{"velliq", "--", "--version"}, LaunchAction::run},
      {{"velliq", "--versions"}, LaunchAction::run},
      {{"--version"}, LaunchAction::run}, // the program's own name is not an option
  };
  // Printing the argument vector on failure identifies the broken row, since the cases carry no
  // labels.
  for (const auto& c : cases) EXPECT_EQ(launch_action(c.arguments), c.action) << ::testing::PrintToString(c.arguments);
}

TEST(LaunchOptions, TakesOnlyVelliqSchemeArgumentsInOrder) {
  const std::string id = "6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f";
  // Only arguments that begin with the velliq: scheme are kept, matched without regard to case and
  // with nothing before it. A bare velliq: with no path still counts, while options, other schemes
  // and scheme-less paths are dropped, and the kept ones stay in argument order.
  EXPECT_EQ(links_to_open({"velliq", "--automation", "velliq://note/" + id, "https://example.org", "VELLIQ://note/x",
                           "velliq:", "note/" + id, "xvelliq://note/" + id}),
            (Args{"velliq://note/" + id, "VELLIQ://note/x", "velliq:"}));
  EXPECT_EQ(links_to_open({"velliq://note/" + id}), Args{}) << "the first argument is the program";
}

TEST(LaunchOptions, HostileLinksAreBoundedAndStayValidText) {
  const Args many(20, "velliq://note/a");
  Args with_program{"velliq"};
  with_program.insert(with_program.end(), many.begin(), many.end());
  // Twenty links are passed, so the count must be clamped to kMaxLinksPerLaunch rather than the
  // launch being refused.
  EXPECT_EQ(links_to_open(with_program).size(), kMaxLinksPerLaunch);

  const std::string huge = "velliq://note/" + std::string(100000, 'a');
  const auto cut = links_to_open({"velliq", huge});
  ASSERT_EQ(cut.size(), 1u);
  // An over-long link is truncated to its first kMaxLinkBytes bytes, not dropped.
  EXPECT_EQ(cut[0], huge.substr(0, kMaxLinkBytes));

  // Not UTF-8 (a lone continuation byte, a cut sequence): replaced, so the page can receive it as a string.
  for (const std::string bad : {std::string("velliq://note/\x80\xff"), std::string("velliq://note/\xe2\x82")}) {
    const auto links = links_to_open({"velliq", bad});
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(g_utf8_validate(links[0].data(), static_cast<gssize>(links[0].size()), nullptr)) << links[0];
    EXPECT_TRUE(links[0].starts_with("velliq://note/"));
  }
  // A cut in the middle of a multi-byte character is repaired too.
  const std::string accents = "velliq://note/" + [] {
    std::string s;
    while (s.size() < kMaxLinkBytes) s += "\xc3\xa9";
    return s;
  }();
  // Passing one byte more than the limit means the cut at kMaxLinkBytes may fall inside a
  // character, and the result must still validate as UTF-8.
  const auto repaired = links_to_open({"velliq", accents.substr(0, kMaxLinkBytes + 1)});
  EXPECT_TRUE(g_utf8_validate(repaired[0].data(), static_cast<gssize>(repaired[0].size()), nullptr));
}

TEST(LaunchOptions, VersionAndHelpTexts) {
  EXPECT_EQ(version_text(), "Velliq 1.2.1\n");
  const std::string help = help_text();
  for (const char* part : {"Usage: velliq", "velliq://note/ENTRY-ID", "--version", "--help"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
}

} // namespace
} // namespace velliq
