/*
 * Carries an HTTP status and the four PostgREST body fields. body() always emits all four keys,
 * with details and hint left null unless set.
 */
#pragma once
// PostgREST-shaped errors: {"code","details","hint","message"} with a status.
#include <string>

#include <nlohmann/json.hpp>

namespace velliq::rest {

struct RestError {
  int status = 400;
  std::string code;
  std::string message;
  nlohmann::json details = nullptr;
  nlohmann::json hint = nullptr;

  nlohmann::json body() const { return {{"code", code}, {"details", details}, {"hint", hint}, {"message", message}}; }
};

} // namespace velliq::rest
