#pragma once
// Judges realtime bearer tokens with the server's JWT signing secret.

#include <memory>
#include <string>

#include "auth/session_revocations.hpp"

#include "realtime/channel_types.hpp"

namespace velliq::realtime {

/// A verifier that checks form and HS256 signature under `secret` (held by
/// reference: it must outlive the verifier), refuses tokens of sessions in
/// `revocations` (may be null), and leaves expiry to the caller.
AccessVerifier make_access_verifier(const std::string& secret,
                                    std::shared_ptr<const auth::SessionRevocations> revocations = nullptr);

} // namespace velliq::realtime
