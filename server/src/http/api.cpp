/*
 * Provides the request lookups the handlers use, builders for JSON and empty responses, a guard
 * that turns an escaping exception into exactly one answer, and target parsing that splits the
 * path from the query and decodes each part with form_decode.
 */
#include "http/api.hpp"

#include <atomic>
#include <iostream>
#include <memory>

namespace velliq::http {

std::string ApiRequest::header(std::string_view name) const {
  auto it = headers.find(std::string(name));
  return it == headers.end() ? std::string() : it->second;
}

// The scan runs in arrival order, so for "?a=1&a=2" param("a") returns "1".
std::optional<std::string> ApiRequest::param(std::string_view name) const {
  for (const auto& [k, v] : query)
    if (k == name) return v;
  return std::nullopt;
}

ApiResponse json_response(int status, const nlohmann::json& body) {
  ApiResponse r;
  r.status = status;
  // The replace handler substitutes invalid UTF-8 in strings instead of letting dump throw.
  r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  return r;
}

ApiResponse empty_response(int status) {
  ApiResponse r;
  r.status = status;
  return r;
}

void run_guarded(const char* what, Respond done, const std::function<void(const Respond&)>& work,
                 const std::function<ApiResponse()>& failure) {
  // The flag lives behind a shared pointer so that every copy of once sees the same state;
  // exchange lets only the first call through, whichever thread makes it.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Respond once = [answered, done = std::move(done)](ApiResponse r) {
    if (!answered->exchange(true)) done(std::move(r));
  };
  try {
    work(once);
    return;
  } catch (const std::exception& e) {
    std::cerr << "velliq-server: " << what << " failed: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "velliq-server: " << what << " failed with an unknown exception" << std::endl;
  }
  // If work answered before it threw, failure() is not sent, so the client never gets two
  // responses.
  if (answered->load()) return;
  try {
    once(failure());
  } catch (...) {
    // The transport itself failed; the connection's own timer ends it.
    std::cerr << "velliq-server: " << what << ": the failure answer could not be sent" << std::endl;
  }
}

std::optional<std::string> form_decode(std::string_view text, bool plus_is_space) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // A '%' needs two more characters: for "a%4" (size 3, i=1), i+2 is 3, which is not below the
      // size, so the input is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      c = ' ';
    }
    // The check comes after decoding, so both a literal NUL and "%00" are refused.
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

std::optional<Target> parse_target(std::string_view target) {
  if (target.empty() || target.front() != '/') return std::nullopt;
  Target t;
  const auto q = target.find('?');
  // The path is decoded with plus_is_space false, so "/a+b" keeps its plus, while "q=a+b" in the
  // query becomes "a b".
  auto path = form_decode(target.substr(0, q), false);
  if (!path) return std::nullopt;
  t.path = std::move(*path);
  if (q == std::string_view::npos) return t;
  std::string_view rest = target.substr(q + 1);
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Empty pairs from "&&" or a trailing '&' are skipped; a key without '=' gets an empty value.
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    auto key = form_decode(pair.substr(0, eq), true);
    auto value = form_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (!key || !value) return std::nullopt;
    t.query.emplace_back(std::move(*key), std::move(*value));
  }
  return t;
}

} // namespace velliq::http
