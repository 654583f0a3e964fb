#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace velliq {

/** The 32×32 RGBA window icon carried in the program; the caller owns the reference. */
GdkPixbuf* new_window_icon();

} // namespace velliq
