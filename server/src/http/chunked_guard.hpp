#pragma once
// Beast 1.81's request parser asserts (`n >= 5` in parse_chunk_header) when a
// chunked body's last chunk arrived only in part ("0\r\n") and the next call
// brings fewer than five bytes in all, although three are enough when no
// chunk came before it; builds with assertions abort there, while the parse
// itself is right. A chunked body that is not complete always has at least
// "0\r\n\r\n" still to come, so holding bytes back until five are waiting
// never stalls a well-formed request, and the parser never sees the short call.
#include <cstddef>

#include <boost/beast/http/basic_parser.hpp>

namespace velliq::http {

/// Fewest unconsumed bytes handed to the parser inside a chunked body.
inline constexpr std::size_t kShortestChunkedRest = 5;

/// True when `unconsumed` bytes may be handed to `parser` now; false means
/// "read more first" (or, at the end of the stream, the body is incomplete).
template <bool isRequest>
bool may_feed(const boost::beast::http::basic_parser<isRequest>& parser, std::size_t unconsumed) {
  if (!parser.is_header_done() || !parser.chunked()) return true;
  return unconsumed >= kShortestChunkedRest;
}

} // namespace velliq::http
