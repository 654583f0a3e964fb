/*
 * Table-driven checks of the two URL predicates in url_scope.h. is_openable_url should accept http
 * and https addresses that have a host, and mailto addresses that have a mailbox, in any letter
 * case, and reject every other scheme. is_app_url should accept only the velliq scheme with host
 * app, with no port and no user part.
 */
#include "url_scope.h"

#include <gtest/gtest.h>

namespace velliq {
namespace {

TEST(UrlScope, OpenerTakesWebAddressesWithAHostAndMailAddresses) {
  const struct {
    const char* url;
    bool openable;
  } cases[] = {
      {"https://velliq.app", true},
      {"http://example.org/path?q=1#x", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"mailto:someone@example.org", true},
      {"MAILTO:someone@example.org?subject=Hi", true},
      {"mailto:", false},
      {"tel:+441234", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"velliq://app/", false},
      {"https://", false},
      {"//example.org", false},
      {"not a url", false},
      {"", false},
  };
  // Each case is streamed into its expectation so that a failure names the URL, since all rows run
  // inside one test.
  for (const auto& c : cases) EXPECT_EQ(is_openable_url(c.url), c.openable) << c.url;
}

TEST(UrlScope, OnlyTheApplicationsOwnPagesAreAppUrls) {
  const struct {
    const char* url;
    bool app;
  } cases[] = {
      {"velliq://app/", true},
      {"velliq://app/journal/2026", true},
      {"velliq://app", true},
      {"velliq://other/", false},
      {"velliq://app:8080/", false},
      {"velliq://user@app/", false},
      {"https://app/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_url(c.url), c.app) << c.url;
}

} // namespace
} // namespace velliq
