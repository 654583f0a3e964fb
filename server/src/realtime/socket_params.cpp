/*
 * Pulls apikey and vsn out of a request target's query string, decoding each name and value with
 * form rules.
 */
#include "realtime/socket_params.hpp"

namespace velliq::realtime {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> form_decode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Two characters must follow '%': for "%4" at the end, i+2 equals the size and the whole
      // value is refused.
      if (i + 2 >= raw.size()) return std::nullopt;
      const int hi = hex_value(raw[i + 1]);
      const int lo = hex_value(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace

SocketParams parse_socket_params(std::string_view target) {
  SocketParams params;
  const auto question = target.find('?');
  if (question == std::string_view::npos) return params;
  std::string_view query = target.substr(question + 1);
  // A fragment is dropped before the query is split.
  if (const auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);

  while (!query.empty()) {
    const auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // The last pair has no '&'; the emptied query then ends the loop.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    std::optional<std::string> name = form_decode(pair.substr(0, eq));
    std::optional<std::string> value =
        form_decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    // A name that fails to decode is skipped; a value that fails leaves the parameter absent,
    // replacing any earlier value.
    if (!name) continue;
    if (*name == "apikey") params.apikey = std::move(value);
    if (*name == "vsn") params.vsn = std::move(value);
  }
  return params;
}

} // namespace velliq::realtime
