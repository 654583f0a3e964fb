// Feeds arbitrary bytes to the HTTP/1.1 request parser the listener uses, then
// through target splitting, PostgREST query parsing, Prefer/Accept parsing and
// the typed conversion of filter literals and JSON body values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <nlohmann/json.hpp>

#include "http/api.hpp"
#include "http/chunked_guard.hpp"
#include "rest/query.hpp"
#include "rest/values.hpp"
#include "store/schema.hpp"

namespace {

namespace beast = boost::beast;

const velliq::store::Catalog& catalog() {
  static const velliq::store::Catalog tables(false);
  return tables;
}

void exercise_table_request(const std::string& method, const velliq::http::Target& target, const std::string& prefer,
                            const std::string& accept, const std::string& body) {
  (void)velliq::rest::parse_prefer(prefer);
  (void)velliq::rest::wants_single_object(accept);
  const std::string prefix = "/rest/v1/";
  if (target.path.rfind(prefix, 0) != 0) return;
  const velliq::store::Table* table = catalog().find(target.path.substr(prefix.size()));
  if (!table) return;

  auto parsed = velliq::rest::parse_query(target.query);
  if (auto* query = std::get_if<velliq::rest::ParsedQuery>(&parsed)) {
    for (const auto& filter : query->filters) {
      if (const auto* column = table->find(filter.column)) {
        (void)velliq::rest::value_from_literal(*column, filter.value);
        for (const auto& item : filter.values) (void)velliq::rest::value_from_literal(*column, item);
      }
    }
  }
  if (method != "POST" && method != "PATCH") return;
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_object()) doc = nlohmann::json::array({doc});
  if (!doc.is_array()) return;
  for (const auto& row : doc) {
    if (!row.is_object()) continue;
    for (const auto& [name, value] : row.items()) {
      if (const auto* column = table->find(name)) {
        auto converted = velliq::rest::value_from_json(*column, value);
        if (auto* sql = std::get_if<velliq::rest::SqlValue>(&converted))
          (void)velliq::rest::render_value(*column, *sql);
      }
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  beast::http::request_parser<beast::http::string_body> parser;
  parser.body_limit(64 * 1024);
  parser.header_limit(16 * 1024);
  parser.eager(true);

  // Deliver the bytes as a network would: in growing pieces. After
  // need_more the parser must see the unconsumed bytes again plus more, as
  // the listener's reads guarantee; at the end of the input the peer closes.
  const std::size_t step = 1 + (size % 61);
  std::size_t consumed = 0;
  std::size_t available = std::min(size, step);
  beast::error_code ec;
  while (!parser.is_done()) {
    // As the listener does inside a chunked body: too few bytes wait for more.
    if (!velliq::http::may_feed(parser, available - consumed)) {
      if (available == size) {
        parser.put_eof(ec);
        break;
      }
      available = std::min(size, available + step);
      continue;
    }
    const std::size_t used = parser.put(boost::asio::const_buffer(data + consumed, available - consumed), ec);
    consumed += used;
    // No progress without an error also means the parser wants more bytes.
    if (ec == beast::http::error::need_more || (!ec && used == 0)) {
      ec = {};
      if (available == size) {
        // As the listener does: a close before any byte is a plain end of stream.
        if (parser.got_some()) parser.put_eof(ec);
        break;
      }
      available = std::min(size, available + step);
      continue;
    }
    if (ec) return 0;
  }
  if (!parser.is_header_done()) return 0;

  const auto& request = parser.get();
  auto target = velliq::http::parse_target(request.target());
  if (!target) return 0;
  exercise_table_request(std::string(request.method_string()), *target, std::string(request["prefer"]),
                         std::string(request["accept"]), parser.is_done() ? request.body() : std::string());
  return 0;
}
