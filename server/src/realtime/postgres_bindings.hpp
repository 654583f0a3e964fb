#pragma once
// The postgres_changes bindings a channel asks for when it joins, and which
// committed changes each of them hears.
//
// Row visibility mirrors the REST rules: a signed-in user hears only changes
// to rows whose user_id is their own. A binding is therefore accepted only
// for the published table and only with the filter "user_id=eq.<own id>";
// anything that would reach other users' rows is refused at join time, so
// delivery never has to guess.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "changes.hpp"
#include "realtime/channel_types.hpp"

namespace velliq::realtime {

/// The one table whose changes are published.
inline constexpr const char* kPublishedSchema = "public";
inline constexpr const char* kPublishedTable = "encrypted_entries";

/// At most this many bindings per join; the client sends one.
inline constexpr std::size_t kMaxBindingsPerJoin = 16;

struct Binding {
  std::string event;   // "*", "INSERT", "UPDATE" or "DELETE"
  nlohmann::json echo; // the client's object as sent, plus "id": echoed in the join reply
  std::int64_t id = 0; // non-zero; carried in every delivery this binding matches
};

/// Either the accepted bindings or the reason the join is refused.
struct BindingsResult {
  std::vector<Binding> bindings;
  std::string refusal; // empty when accepted
};

/// Reads `config.postgres_changes` of a join payload for a bearer with
/// `claims` (nullopt for the anonymous key). Ids are taken from `next_id`,
/// which is advanced. A payload without the key yields no bindings.
BindingsResult accept_bindings(const nlohmann::json& join_payload, const std::optional<AccessClaims>& claims,
                               std::int64_t& next_id);

/// Ids of the bindings that hear `change`; empty when none does.
std::vector<std::int64_t> matching_ids(const std::vector<Binding>& bindings, const RowChange& change);

} // namespace velliq::realtime
