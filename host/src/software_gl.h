#pragma once
// Whether this desktop's GL is only a software rasteriser (Mesa's llvmpipe:
// no GPU, a virtual machine without 3D, a headless X server). There every
// composited layer of the web view is a texture drawn by the CPU through GL:
// the web process holds about 80 MB more and the first frame of a busy page
// takes hundreds of milliseconds. Drawing without compositing is faster and
// smaller there; a desktop with a GPU keeps the composited path.
#include <optional>
#include <string>
#include <vector>

namespace velliq {

/**
 * True when every listed EGL device is a software one: each one's extension
 * list (space-separated names) holds "EGL_MESA_device_software" and none
 * holds "EGL_EXT_device_drm" (a GPU's DRM node). Mesa lists its software
 * device after any GPUs, so one GPU among them keeps the answer false. An
 * empty list is not known to be software.
 */
bool only_software_gl(const std::vector<std::string>& device_extensions);

/**
 * The extension lists of the EGL devices on this machine, as the EGL client
 * library enumerates them without loading any GL driver (a few milliseconds),
 * or nothing when EGL offers no device enumeration.
 */
std::optional<std::vector<std::string>> egl_device_extensions();

} // namespace velliq
