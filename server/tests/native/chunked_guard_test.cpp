// Chunked request bodies split at every point: fed as the listener feeds them,
// the parser completes them without tripping its own assertions. Assertions
// are on in this file whatever the build type, since that is what aborted.
#undef NDEBUG
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "http/chunked_guard.hpp"

namespace http = boost::beast::http;

namespace {

// Feeds `message` in pieces of `step` bytes, re-offering unconsumed bytes.
boost::beast::error_code feed(const std::string& message, std::size_t step, std::string& body) {
  http::request_parser<http::string_body> parser;
  parser.eager(true);
  boost::beast::error_code ec;
  std::size_t consumed = 0, available = std::min(message.size(), step);
  while (!parser.is_done()) {
    if (velliq::http::may_feed(parser, available - consumed)) {
      consumed += parser.put(boost::asio::buffer(message.data() + consumed, available - consumed), ec);
      if (ec && ec != http::error::need_more) return ec;
      ec = {};
      if (parser.is_done()) break;
    }
    if (available == message.size()) {
      parser.put_eof(ec);
      return ec ? ec : http::error::partial_message;
    }
    available = std::min(message.size(), available + step);
  }
  body = parser.get().body();
  return {};
}

} // namespace

TEST(ChunkedBodies, EverySplitParsesAndATruncatedBodyIsAnError) {
  const std::string head = "POST /rest/v1/tag_order HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    std::string chunks, body;
  };
  const Case cases[] = {
      {"0\r\n\r\n", ""},
      {"1\r\nX\r\n0\r\n\r\n", "X"},
      {"3;ext=1\r\nabc\r\n2\r\nde\r\n0\r\nTrailer: v\r\n\r\n", "abcde"},
  };
  for (const auto& c : cases) {
    for (std::size_t step = 1; step <= head.size() + c.chunks.size(); ++step) {
      std::string body;
      EXPECT_FALSE(feed(head + c.chunks, step, body)) << c.chunks << " in pieces of " << step;
      EXPECT_EQ(body, c.body);
    }
    std::string ignored;
    EXPECT_TRUE(feed(head + c.chunks.substr(0, c.chunks.size() - 1), 3, ignored)) << "truncated " << c.chunks;
  }
}
