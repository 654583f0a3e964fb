/*
 * Validates the postgres_changes list of a join payload into Binding values, and later picks which
 * of them hear a committed change. accept_bindings refuses the whole join on the first bad item,
 * so a channel holds either every requested binding or none. matching_ids then compares only table
 * and event, because ownership was settled by the filter at join time.
 */
#include "realtime/postgres_bindings.hpp"

namespace velliq::realtime {
namespace {

using nlohmann::json;

bool is_known_event(const std::string& event) {
  return event == "*" || event == "INSERT" || event == "UPDATE" || event == "DELETE";
}

std::string string_field(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

BindingsResult refuse(std::string reason) { return BindingsResult{{}, std::move(reason)}; }

} // namespace

BindingsResult accept_bindings(const json& join_payload, const std::optional<AccessClaims>& claims,
                               std::int64_t& next_id) {
  auto config = join_payload.find("config");
  // A missing or non-object config means no bindings, not a refusal.
  if (config == join_payload.end() || !config->is_object()) return {};
  auto list = config->find("postgres_changes");
  if (list == config->end() || list->is_null()) return {};
  if (!list->is_array()) return refuse("InvalidJoinPayload: config.postgres_changes must be an array");
  if (list->size() > kMaxBindingsPerJoin) return refuse("InvalidJoinPayload: too many postgres_changes bindings");

  // Only an "authenticated" token with a non-empty sub may bind; for sub "u1", own_filter is
  // "user_id=eq.u1" and the filter must equal it exactly.
  const bool signed_in = claims && claims->role == "authenticated" && !claims->sub.empty();
  const std::string own_filter = signed_in ? "user_id=eq." + claims->sub : std::string{};

  BindingsResult result;
  for (const json& item : *list) {
    if (!item.is_object()) return refuse("InvalidJoinPayload: each postgres_changes binding must be an object");
    auto event_it = item.find("event");
    if (event_it == item.end() || !event_it->is_string() || !is_known_event(event_it->get<std::string>()))
      return refuse("InvalidJoinPayload: event must be one of *, INSERT, UPDATE, DELETE");
    const std::string schema = string_field(item, "schema");
    const std::string table = string_field(item, "table");
    if (schema != kPublishedSchema || table != kPublishedTable)
      return refuse("Unauthorized: postgres_changes are published only for public.encrypted_entries");
    // Checked after the table, so a wrong table reports that reason even to an anonymous bearer.
    if (!signed_in) return refuse("Unauthorized: sign in to receive postgres_changes");
    auto filter = item.find("filter");
    if (filter == item.end() || !filter->is_string() || filter->get<std::string>() != own_filter)
      return refuse("Unauthorized: postgres_changes filter must be user_id=eq. followed by your own user id");

    Binding binding;
    binding.event = event_it->get<std::string>();
    // Ids taken by earlier items are not given back when a later item refuses; next_id only moves
    // forward.
    binding.id = next_id++;
    binding.echo = item;
    binding.echo["id"] = binding.id;
    result.bindings.push_back(std::move(binding));
  }
  return result;
}

std::vector<std::int64_t> matching_ids(const std::vector<Binding>& bindings, const RowChange& change) {
  std::vector<std::int64_t> ids;
  if (change.schema != kPublishedSchema || change.table != kPublishedTable) return ids;
  for (const Binding& binding : bindings) {
    // One change can match several bindings: an INSERT hears both a "*" and an "INSERT" binding
    // and yields both ids.
    if (binding.event == "*" || binding.event == change.type) ids.push_back(binding.id);
  }
  return ids;
}

} // namespace velliq::realtime
