#include "window_icon.h"

#include <array>
#include <cstdint>

namespace velliq {
namespace {

constexpr int kSize = 32;
using Pixels = std::array<std::uint8_t, kSize * kSize * 4>;

constexpr bool inside_rounded_square(int x, int y) {
  constexpr int radius = 7;
  const int cx = x < radius ? radius : (x > kSize - 1 - radius ? kSize - 1 - radius : x);
  const int cy = y < radius ? radius : (y > kSize - 1 - radius ? kSize - 1 - radius : y);
  const int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

// A "V" drawn as two strokes from the top corners to the bottom centre.
constexpr bool on_letter(int x, int y) {
  if (y < 8 || y > 24) return false;
  const int t = y - 8;          // 0..16
  const int left = 8 + t / 2;   // left stroke runs 8 → 16
  const int right = 23 - t / 2; // right stroke runs 23 → 15
  return (x >= left && x <= left + 2) || (x >= right - 2 && x <= right);
}

constexpr Pixels paint_icon() {
  Pixels pixels{};
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int i = (y * kSize + x) * 4;
      if (!inside_rounded_square(x, y)) continue; // transparent corner
      const bool letter = on_letter(x, y);
      pixels[i + 0] = letter ? 0xf4 : 0x5b;
      pixels[i + 1] = letter ? 0xea : 0x3a;
      pixels[i + 2] = letter ? 0xd9 : 0x29;
      pixels[i + 3] = 0xff;
    }
  return pixels;
}

// Computed by the compiler: the image lives in the program's read-only data.
constexpr Pixels kIconPixels = paint_icon();

} // namespace

GdkPixbuf* new_window_icon() {
  return gdk_pixbuf_new_from_data(kIconPixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize, kSize * 4, nullptr,
                                  nullptr);
}

} // namespace velliq
