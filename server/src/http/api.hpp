#pragma once
// Transport-neutral request and response: what the handlers see, free of the
// network library so that they can be tested and fuzzed on their own.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velliq::http {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

struct ApiRequest {
  std::string method;                         // upper case: GET, POST, ...
  std::string path;                           // percent-decoded, no query
  QueryParams query;                          // form-decoded, in order
  std::map<std::string, std::string> headers; // names in lower case; repeated headers joined by ", "
  std::string body;
  std::string remote_address; // the peer's IP address as text ("" when unknown)

  /// The header's value, or "" when absent.
  std::string header(std::string_view lower_case_name) const;
  /// The first value of a query parameter, if present.
  std::optional<std::string> param(std::string_view name) const;
};

struct ApiResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  ApiResponse& with_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

using Respond = std::function<void(ApiResponse)>;

/// A response carrying `body` as JSON (Content-Type application/json; charset=utf-8).
ApiResponse json_response(int status, const nlohmann::json& body);
/// A response with no body.
ApiResponse empty_response(int status);

struct Target {
  std::string path;
  QueryParams query;
};

/// Runs `work` with an answer-once `done`. An exception escaping `work` is
/// logged under `what` and, when nothing was answered yet, answered with
/// `failure()`; nothing is rethrown.
void run_guarded(const char* what, Respond done, const std::function<void(const Respond&)>& work,
                 const std::function<ApiResponse()>& failure);

/// Splits a request target into its percent-decoded path and its
/// form-decoded query (`+` is a space, `%2B` a plus sign). Returns nullopt for
/// targets that are not origin-form or hold a malformed escape or a NUL byte.
std::optional<Target> parse_target(std::string_view target);

/// Decodes one form-encoded component; nullopt on a malformed escape or NUL.
std::optional<std::string> form_decode(std::string_view text, bool plus_is_space);

} // namespace velliq::http
