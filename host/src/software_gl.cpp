/*
 * Decides from EGL device extension strings whether only software GL is available.
 * egl_device_extensions collects one extension string per enumerated device. only_software_gl is
 * true when every device names the Mesa software extension and none names a DRM device.
 */
#include "software_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace velliq {
namespace {

bool has_extension(std::string_view extensions, std::string_view name) {
  while (!extensions.empty()) {
    const std::size_t end = std::min(extensions.find(' '), extensions.size());
    if (extensions.substr(0, end) == name) return true;
    extensions.remove_prefix(std::min(end + 1, extensions.size()));
  }
  return false;
}

} // namespace

bool only_software_gl(const std::vector<std::string>& device_extensions) {
  // An empty list gives false, so a system whose devices cannot be enumerated is not treated as
  // software-only.
  return !device_extensions.empty() &&
         std::all_of(device_extensions.begin(), device_extensions.end(), [](const std::string& extensions) {
           return has_extension(extensions, "EGL_MESA_device_software") &&
                  !has_extension(extensions, "EGL_EXT_device_drm");
         });
}

std::optional<std::vector<std::string>> egl_device_extensions() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!client || !has_extension(client, "EGL_EXT_device_enumeration") || !has_extension(client, "EGL_EXT_device_query"))
    return std::nullopt;
  auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (!query_devices || !query_string) return std::nullopt;
  // At most 16 devices are queried; count reports how many entries were filled.
  std::array<EGLDeviceEXT, 16> devices{};
  EGLint count = 0;
  if (!query_devices(EGLint(devices.size()), devices.data(), &count)) return std::nullopt;
  std::vector<std::string> extensions;
  for (EGLint i = 0; i < count; ++i) {
    const char* names = query_string(devices[std::size_t(i)], EGL_EXTENSIONS);
    // A device without a string gets an empty entry, which lacks the software extension and so
    // makes the result false.
    extensions.emplace_back(names ? names : "");
  }
  return extensions;
}

} // namespace velliq
