// Fuzzes the query string grammars directly: form decoding of the target,
// PostgREST select/order/limit/filter parsing with typed filter literals, and
// the realtime socket URL parameters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/api.hpp"
#include "realtime/socket_params.hpp"
#include "rest/query.hpp"
#include "rest/values.hpp"
#include "store/schema.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const velliq::store::Catalog catalog(false);
  const std::string input(reinterpret_cast<const char*>(data), size);

  (void)velliq::rest::parse_prefer(input);
  (void)velliq::rest::wants_single_object(input);
  (void)velliq::realtime::parse_socket_params("/realtime/v1/websocket?" + input);
  auto target = velliq::http::parse_target("/rest/v1/encrypted_entries?" + input);
  if (!target) return 0;
  auto parsed = velliq::rest::parse_query(target->query);
  auto* query = std::get_if<velliq::rest::ParsedQuery>(&parsed);
  if (!query) return 0;
  const velliq::store::Table* table = catalog.find("encrypted_entries");
  for (const auto& filter : query->filters) {
    for (const auto& candidate : table->columns) {
      // Every literal against every column type, not only the named one, so
      // each type's parser sees every shape of value.
      (void)velliq::rest::value_from_literal(candidate, filter.value);
      for (const auto& item : filter.values) (void)velliq::rest::value_from_literal(candidate, item);
    }
  }
  return 0;
}
