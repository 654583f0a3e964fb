/*
 * Builds Settings from command-line arguments, VELLIQ_SERVER_* environment variables and an
 * optional name = value config file. Each source fills a map of raw strings, and a source supplies
 * a name only if every earlier source left it unset, so the command line beats the environment,
 * which beats the file. The Option table names every setting and pairs it with an apply closure
 * that parses and stores the value. After collection each chosen value is applied, then defaults
 * are filled in and rules that span several settings are checked. Any failure returns at once with
 * an error text.
 */
#include "settings.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace velliq {
namespace {

// One row of the option table; the name is used after "--" on the command line, upper-cased for
// the environment, and as written in the config file.
struct Option {
  const char* name;
  const char* help;
  bool is_switch;                                                  // may appear without a value (means true)
  std::function<std::string(Settings&, const std::string&)> apply; // returns an error text or ""
};

// from_chars accepts an optional '-' but no '+', no spaces and no empty text, and the whole text
// must be consumed, so "80 " and "" both give nullopt; both bounds are inclusive.
std::optional<std::int64_t> parse_int(const std::string& text, std::int64_t min, std::int64_t max) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return std::nullopt;
  return v;
}

// Ignores case; unlike the boolean parsing in values.cpp, "t" and "f" are refused here.
std::optional<bool> parse_bool(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  if (text == "1" || text == "true" || text == "yes" || text == "on") return true;
  if (text == "0" || text == "false" || text == "no" || text == "off") return false;
  return std::nullopt;
}

std::string set_listen(Settings& s, const std::string& v) {
  // Splitting at the last colon lets a bracketed IPv6 host keep its own colons: "[::1]:8080" gives
  // port 8080 and, once the brackets are stripped, host "::1". An empty host such as ":8080" is
  // refused, while port 0 passes the range check.
  const auto colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0) return "--listen wants HOST:PORT, got '" + v + "'";
  auto port = parse_int(v.substr(colon + 1), 0, 65535);
  if (!port) return "--listen has an invalid port in '" + v + "'";
  s.listen_host = v.substr(0, colon);
  if (s.listen_host.size() > 2 && s.listen_host.front() == '[' && s.listen_host.back() == ']')
    s.listen_host = s.listen_host.substr(1, s.listen_host.size() - 2);
  s.listen_port = static_cast<std::uint16_t>(*port);
  return "";
}

// The helpers text, flag and number wrap a pointer to a Settings member in an apply closure, so
// each table row names its field only once.
std::function<std::string(Settings&, const std::string&)> text(std::string Settings::*field) {
  return [field](Settings& s, const std::string& v) {
    s.*field = v;
    return std::string();
  };
}

std::function<std::string(Settings&, const std::string&)> flag(bool Settings::*field, const char* name) {
  return [field, name](Settings& s, const std::string& v) {
    auto b = parse_bool(v);
    if (!b) return std::string("--") + name + " wants true or false, got '" + v + "'";
    s.*field = *b;
    return std::string();
  };
}

template <typename T>
std::function<std::string(Settings&, const std::string&)> number(T Settings::*field, const char* name, std::int64_t min,
                                                                 std::int64_t max) {
  // Captures the bounds by value; the cast after the range check keeps the value as long as the
  // bounds fit T.
  return [=](Settings& s, const std::string& v) {
    auto n = parse_int(v, min, max);
    if (!n)
      return std::string("--") + name + " wants a whole number from " + std::to_string(min) + " to " +
             std::to_string(max) + ", got '" + v + "'";
    s.*field = static_cast<T>(*n);
    return std::string();
  };
}

const std::vector<Option>& options() {
  // Built on the first call and kept for the life of the program, so pointers returned by
  // find_option stay valid; this order is the order of the help text and of the environment scan.
  static const std::vector<Option> all = {
      {"listen", "HOST:PORT to serve on (127.0.0.1:54321)", false, set_listen},
      {"data-dir", "folder for the database and the signing secret ($XDG_DATA_HOME/velliq-server)", false,
       text(&Settings::data_dir)},
      {"publishable-key", "the public API key clients send (the local development key)", false,
       text(&Settings::publishable_key)},
      {"access-token-ttl", "access-token lifetime in seconds (3600)", false,
       number(&Settings::access_token_ttl, "access-token-ttl", 1, 7 * 24 * 3600)},
      {"code-lifetime", "seconds a sign-in code stays valid (3600)", false,
       number(&Settings::code_lifetime, "code-lifetime", 1, 24 * 3600)},
      {"refresh-reuse-interval", "seconds a rotated refresh token is still honoured (10)", false,
       number(&Settings::refresh_reuse_interval, "refresh-reuse-interval", 0, 3600)},
      {"dev-outbox", "print sign-in codes and serve GET /_dev/outbox (off)", true,
       flag(&Settings::dev_outbox, "dev-outbox")},
      {"legacy-entries-layout", "serve encrypted_entries without entry_type, deleted_at, icon, pinned_at (off)", true,
       flag(&Settings::legacy_entries_layout, "legacy-entries-layout")},
      {"max-body-bytes", "largest accepted request body; larger ones get 413 (8388608)", false,
       number(&Settings::max_body_bytes, "max-body-bytes", 1024, 1LL << 30)},
      {"max-rows", "most rows one table read returns, as a hosted backend caps them; 0 = no cap (0)", false,
       number(&Settings::max_rows, "max-rows", 0, 1LL << 40)},
      {"realtime-idle-timeout", "seconds before a realtime socket that answers nothing is closed (60)", false,
       number(&Settings::realtime_idle_timeout, "realtime-idle-timeout", 2, 3600)},
      {"smtp-url", "SMTP relay, e.g. smtps://mail.example.org:465 (off)", false, text(&Settings::smtp_url)},
      {"smtp-user", "SMTP user name", false, text(&Settings::smtp_user)},
      {"smtp-password", "SMTP password (prefer the environment or the config file)", false,
       text(&Settings::smtp_password)},
      {"smtp-from", "sender address of sign-in mails", false, text(&Settings::smtp_from)},
      {"public-url", "the address clients use, for token issuers (http://LISTEN)", false, text(&Settings::public_url)},
      {"max-connections", "open connections in all; more get 503 or realtime close 1013 (1024)", false,
       number(&Settings::max_connections, "max-connections", 1, 1000000)},
      {"max-connections-per-address", "open connections from one client address (128)", false,
       number(&Settings::max_connections_per_address, "max-connections-per-address", 1, 1000000)},
      {"request-timeout", "seconds a client has to send one whole request, headers and body (60)", false,
       number(&Settings::request_timeout, "request-timeout", 1, 3600)},
      {"code-resend-gap", "seconds between sign-in codes to one address (60)", false,
       number(&Settings::code_resend_gap, "code-resend-gap", 0, 3600)},
      {"code-sends-per-hour", "sign-in codes sent per hour, all addresses together (1000)", false,
       number(&Settings::code_sends_per_hour, "code-sends-per-hour", 1, 1000000)},
      {"auth-requests-per-address", "code requests and verifications per client address per hour (100)", false,
       number(&Settings::auth_requests_per_address, "auth-requests-per-address", 1, 1000000)},
      {"code-lockout", "seconds of the first lockout after 5 failed codes for one address; doubles (900)", false,
       number(&Settings::code_lockout, "code-lockout", 1, 24 * 3600)},
      {"mail-queue-limit", "sign-in mails waiting for the relay; more are refused (100)", false,
       number(&Settings::mail_queue_limit, "mail-queue-limit", 1, 100000)},
  };
  return all;
}

// A linear scan by exact name; config is handled outside the table, so a config file that names it
// is rejected as unknown.
const Option* find_option(const std::string& name) {
  for (const auto& o : options())
    if (name == o.name) return &o;
  return nullptr;
}

// Example: "max-rows" becomes VELLIQ_SERVER_MAX_ROWS.
std::string env_name(const std::string& name) {
  std::string out = "VELLIQ_SERVER_";
  for (char c : name) out += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Strips spaces, tabs and carriage returns, so a config file with CRLF line endings parses the
// same as one with LF.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

} // namespace

// Brackets are removed and case is ignored before the name checks; IPv6 spellings other than the
// two listed are not recognised.
bool is_loopback_host(const std::string& host_text) {
  std::string host = host_text;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (host == "localhost" || host == "::1" || host == "0:0:0:0:0:0:0:1") return true;
  // 127.0.0.0/8 in dotted-quad form: four numbers 0-255, the first 127.
  int parts = 0;
  std::size_t pos = 0;
  while (pos <= host.size()) {
    const auto dot = host.find('.', pos);
    const std::string part = host.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    auto n = parse_int(part, 0, 255);
    // The size limit refuses padded parts such as "0127", which parse_int alone would accept.
    if (!n || part.size() > 3) return false;
    if (parts == 0 && *n != 127) return false;
    ++parts;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return parts == 4;
}

SettingsResult load_settings(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& environment) {
  SettingsResult result;
  std::map<std::string, std::string> chosen; // option name → value, first source wins
  std::string config_file;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // --help stops parsing at once, so the arguments after it are never checked.
    if (arg == "--help" || arg == "-h") {
      result.show_help = true;
      return result;
    }
    // Bare words are refused: every argument must be an option or the value taken by the option
    // before it.
    if (arg.rfind("--", 0) != 0) {
      result.error = "unexpected argument '" + arg + "'";
      return result;
    }
    std::string name = arg.substr(2), value;
    bool has_value = false;
    // The --name=value form; an empty value after '=' still counts as given.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    // --config is not in the option table; if it is given twice the last one counts, and it takes
    // precedence over VELLIQ_SERVER_CONFIG.
    if (name == "config") {
      if (!has_value) {
        if (i + 1 >= args.size()) {
          result.error = "--config wants a file name";
          return result;
        }
        value = args[++i];
      }
      config_file = value;
      continue;
    }
    const Option* opt = find_option(name);
    if (!opt) {
      result.error = "unknown option --" + name;
      return result;
    }
    if (!has_value) {
      // A switch without '=' means true unless the next argument is a value: "--dev-outbox false"
      // takes "false", while in "--dev-outbox --max-rows 5" the next option is left alone.
      if (opt->is_switch && (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0))
        value = "true";
      else if (i + 1 < args.size())
        value = args[++i];
      else {
        result.error = "--" + name + " wants a value";
        return result;
      }
    }
    // A repeated option on the command line overwrites the earlier value; the first-wins rule
    // holds only between sources.
    chosen[name] = value;
  }

  // Environment values only fill options that the command line left unset.
  for (const auto& o : options()) {
    auto it = environment.find(env_name(o.name));
    if (it != environment.end() && !chosen.count(o.name)) chosen[o.name] = it->second;
  }
  if (config_file.empty()) {
    if (auto it = environment.find("VELLIQ_SERVER_CONFIG"); it != environment.end()) config_file = it->second;
  }

  if (!config_file.empty()) {
    std::ifstream in(config_file);
    if (!in) {
      result.error = "cannot read config file " + config_file;
      return result;
    }
    std::string line;
    int number = 0;
    // Each trimmed line must be blank, a '#' comment or name = value; an unknown name or a line
    // without '=' stops loading with a file:line error.
    while (std::getline(in, line)) {
      ++number;
      line = trim(line);
      if (line.empty() || line[0] == '#') continue;
      auto eq = line.find('=');
      if (eq == std::string::npos) {
        result.error = config_file + ":" + std::to_string(number) + ": expected name = value";
        return result;
      }
      std::string name = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
      if (!find_option(name)) {
        result.error = config_file + ":" + std::to_string(number) + ": unknown setting '" + name + "'";
        return result;
      }
      if (!chosen.count(name)) chosen[name] = value;
    }
  }

  // std::map walks the names alphabetically, so when several values are bad the alphabetically
  // first one is reported; options never chosen keep the values Settings starts with.
  for (const auto& [name, value] : chosen) {
    std::string problem = find_option(name)->apply(result.settings, value);
    if (!problem.empty()) {
      result.error = problem;
      return result;
    }
  }

  Settings& s = result.settings;
  // Tries XDG_DATA_HOME, then .local/share under HOME, then a folder relative to the working
  // directory; variables that are set but empty are skipped.
  if (s.data_dir.empty()) {
    auto xdg = environment.find("XDG_DATA_HOME");
    auto home = environment.find("HOME");
    if (xdg != environment.end() && !xdg->second.empty())
      s.data_dir = xdg->second + "/velliq-server";
    else if (home != environment.end() && !home->second.empty())
      s.data_dir = home->second + "/.local/share/velliq-server";
    else
      s.data_dir = "velliq-server-data";
  }
  // Checked after applying, so an empty value given explicitly from any source is refused.
  if (s.publishable_key.empty()) {
    result.error = "--publishable-key must not be empty";
    return result;
  }
  // The outbox hands out sign-in codes to whoever asks: only a server that
  // nobody else can reach may have it.
  if (s.dev_outbox && !is_loopback_host(s.listen_host)) {
    result.error = "--dev-outbox is only allowed when listening on a loopback address (127.0.0.1, ::1), not on '" +
                   s.listen_host + "'";
    return result;
  }
  if (s.public_url.empty()) {
    const bool v6 = s.listen_host.find(':') != std::string::npos;
    s.public_url = "http://" + (v6 ? "[" + s.listen_host + "]" : s.listen_host) + ":" + std::to_string(s.listen_port);
  }
  while (!s.public_url.empty() && s.public_url.back() == '/') s.public_url.pop_back();
  return result;
}

// Lists every option in table order, each with its help text, under the usage lines.
std::string settings_usage() {
  std::ostringstream out;
  out << "Usage: velliq-server [--config FILE] [--NAME VALUE]...\n"
         "Each setting may also come from the environment as VELLIQ_SERVER_NAME\n"
         "(upper case, '-' as '_') or from the config file as 'name = value'.\n\n";
  for (const auto& o : options()) out << "  --" << o.name << "\n      " << o.help << "\n";
  return out.str();
}

} // namespace velliq
