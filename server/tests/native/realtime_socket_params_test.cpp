// Reading apikey and vsn from the realtime socket URL.
#include <gtest/gtest.h>

#include "realtime/socket_params.hpp"

namespace velliq::realtime {
namespace {

TEST(SocketParams, DecodesFormEncodedValuesAndRefusesBrokenEscapes) {
  struct Case {
    const char* target;
    std::optional<std::string> apikey;
    std::optional<std::string> vsn;
  };
  // Values are form-decoded, so %2B becomes + and + becomes a space. A broken escape drops only
  // that parameter, a repeated key keeps its last value, a bare key or an empty value reads as "",
  // empty pairs are skipped, and the fragment is not part of the value.
  const Case cases[] = {
      {"/realtime/v1/websocket?apikey=sb_publishable_x&vsn=2.0.0", "sb_publishable_x", "2.0.0"},
      {"/realtime/v1/websocket", std::nullopt, std::nullopt},
      {"/realtime/v1/websocket?vsn=1.0.0&log_level=info", std::nullopt, "1.0.0"},
      {"/realtime/v1/websocket?apikey=a%2Bb+c%3D", "a+b c=", std::nullopt},
      {"/realtime/v1/websocket?apikey=bad%2&vsn=2.0.0", std::nullopt, "2.0.0"},
      {"/realtime/v1/websocket?apikey=bad%zz", std::nullopt, std::nullopt},
      {"/realtime/v1/websocket?apikey=first&apikey=second", "second", std::nullopt},
      {"/realtime/v1/websocket?apikey&vsn=", "", ""},
      {"/realtime/v1/websocket?&&=x&apikey=k#frag", "k", std::nullopt},
  };
  for (const Case& c : cases) {
    SocketParams params = parse_socket_params(c.target);
    // A parameter that is absent and one that is present but empty are told apart as nullopt
    // versus "".
    EXPECT_EQ(params.apikey, c.apikey) << c.target;
    EXPECT_EQ(params.vsn, c.vsn) << c.target;
  }
}

} // namespace
} // namespace velliq::realtime
