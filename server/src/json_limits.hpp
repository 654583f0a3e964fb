#pragma once
// Limits on JSON that comes from outside, checked on the raw text before any
// parser, copy or serialisation touches it: nlohmann's copy and dump recurse
// once per level, so a body of a few hundred kilobytes of '[' would otherwise
// exhaust the stack.
#include <cstddef>
#include <string_view>

namespace velliq {

/// Deepest nesting of arrays and objects accepted in a request body or token.
inline constexpr std::size_t kMaxJsonDepth = 64;

/// True when no array or object in `text` nests deeper than `limit`, counting
/// brackets outside of strings in one linear pass. Text that is not JSON at all
/// may pass; the parser refuses it afterwards.
bool json_nesting_within(std::string_view text, std::size_t limit);

} // namespace velliq
