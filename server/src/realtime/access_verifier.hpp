#pragma once
// Judges realtime bearer tokens with the server's JWT signing secret.

#include <string>

#include "realtime/channel_types.hpp"

namespace velliq::realtime {

/// A verifier that checks form and HS256 signature under `secret` (held by
/// reference: it must outlive the verifier) and leaves expiry to the caller.
AccessVerifier make_access_verifier(const std::string& secret);

} // namespace velliq::realtime
