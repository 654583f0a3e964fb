#pragma once
// Server settings: command-line flags, VELLIQ_SERVER_* environment variables
// and an optional config file, in that order of precedence.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velliq {

struct Settings {
  std::string listen_host = "127.0.0.1";
  std::uint16_t listen_port = 54321;
  std::string data_dir; // default: $XDG_DATA_HOME/velliq-server
  std::string publishable_key = VELLIQ_DEFAULT_PUBLISHABLE_KEY;
  std::int64_t access_token_ttl = 3600;     // seconds
  std::int64_t code_lifetime = 3600;        // seconds a sign-in code stays valid
  std::int64_t refresh_reuse_interval = 10; // seconds a rotated refresh token still answers
  bool dev_outbox = false;                  // print codes, serve GET /_dev/outbox
  bool legacy_entries_layout = false;       // encrypted_entries without the four newer columns
  std::size_t max_body_bytes = 8 * 1024 * 1024;
  std::int64_t max_rows = 0;               // most rows one table read returns, like a hosted backend's cap; 0 = no cap
  std::int64_t realtime_idle_timeout = 60; // seconds a realtime socket may stay silent (pings unanswered)
  std::string smtp_url;                    // e.g. smtps://mail.example.org:465; empty = no relay
  std::string smtp_user;
  std::string smtp_password; // secret: never logged
  std::string smtp_from = "Velliq <no-reply@velliq.app>";
  std::string public_url; // issuer base; default http://<listen>

  // What one client, and all of them together, may hold or ask for.
  std::size_t max_connections = 1024;            // open connections (HTTP and realtime) in all
  std::size_t max_connections_per_address = 128; // open connections from one client address
  std::int64_t request_timeout = 60;             // seconds to send one whole request (headers and body)
  std::int64_t code_resend_gap = 60;             // seconds between codes to one address
  std::int64_t code_sends_per_hour = 1000;       // codes sent per hour, all addresses together
  std::int64_t auth_requests_per_address = 100;  // /otp and /verify calls per client address per hour
  std::int64_t code_lockout = 900;               // seconds of the first lockout after 5 failed codes
  std::size_t mail_queue_limit = 100;            // mails waiting for the relay; more are refused
};

/// True for an address that only this machine can reach: 127.0.0.0/8, ::1,
/// "localhost" (with or without IPv6 brackets).
bool is_loopback_host(const std::string& host);

struct SettingsResult {
  Settings settings;
  bool show_help = false;
  std::string error; // non-empty: the settings are unusable, print and exit 2
};

/// Reads flags (`--name value` or `--name=value`), then VELLIQ_SERVER_NAME
/// environment variables, then `--config FILE` (`name = value` lines); a value
/// found earlier wins. Unknown names and malformed values are reported in
/// `error`, never ignored.
SettingsResult load_settings(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& environment);

/// Usage text listing every setting.
std::string settings_usage();

} // namespace velliq
