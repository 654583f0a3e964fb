#pragma once
// Reading named fields out of a command's argument object.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace velliq {

/** A malformed argument; its message is what the page's promise rejects with. */
struct InvalidArguments : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/** The string field `name` of `args`; throws InvalidArguments when missing or not a string. */
inline std::string required_string(const nlohmann::json& args, const char* command, const char* name) {
  const auto field = args.find(name);
  if (field == args.end()) throw InvalidArguments(std::string(command) + ": missing argument \"" + name + "\"");
  if (!field->is_string())
    throw InvalidArguments(std::string(command) + ": argument \"" + name + "\" must be a string");
  return field->get<std::string>();
}

/** Serialises a result; text that is not valid UTF-8 is replaced rather than failing. */
template <typename Json> std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace velliq
