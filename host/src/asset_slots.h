#pragma once
// Builds the open-addressing slots of the asset table (used by the build step;
// find_asset probes them the same way).
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "embedded_assets.h"

namespace velliq {

/** Slots (a power of two, at least twice the entries) holding each path's index, -1 when empty. */
inline std::vector<std::int32_t> build_asset_slots(std::span<const std::string_view> paths) {
  std::size_t count = 16;
  while (count < paths.size() * 2) count *= 2;
  std::vector<std::int32_t> slots(count, -1);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::size_t slot = asset_path_hash(paths[i]) & (count - 1);
    while (slots[slot] != -1) slot = (slot + 1) & (count - 1);
    slots[slot] = static_cast<std::int32_t>(i);
  }
  return slots;
}

} // namespace velliq
