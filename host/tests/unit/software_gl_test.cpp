/*
 * Checks the decision of whether every EGL device is a software renderer, the case that draws
 * without compositing. Each case gives one space-separated extension string per device.
 */
#include "software_gl.h"

#include <gtest/gtest.h>

namespace velliq {
namespace {

TEST(SoftwareGl, OnlyADesktopWhoseEveryDeviceIsSoftwareDrawsWithoutCompositing) {
  const std::string mesa_software = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";
  const std::string gpu = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";
  const struct {
    const char* what;
    std::vector<std::string> devices;
    bool software;
  } cases[] = {
      {"Mesa with no GPU (llvmpipe)", {mesa_software}, true},
      {"a software device listing nothing else", {"EGL_MESA_device_software"}, true},
      {"a GPU and Mesa's software fallback", {gpu, mesa_software}, false},
      {"the fallback listed first", {mesa_software, gpu}, false},
      {"NVIDIA's driver", {"EGL_NV_device_cuda EGL_EXT_device_drm EGL_EXT_device_drm_render_node"}, false},
      {"a device that is software and has a DRM node", {"EGL_MESA_device_software EGL_EXT_device_drm"}, false},
      {"no devices", {}, false},
      {"a device without extensions", {""}, false},
      {"a longer name is another extension", {"EGL_MESA_device_software_x EGL_MESA_device_softwar"}, false},
      {"extra spaces", {"  EGL_MESA_device_software  "}, true},
  };
  // A device counts as software only if its list holds the exact token EGL_MESA_device_software
  // and not EGL_EXT_device_drm. Any GPU device, an empty device list or an empty string makes the
  // answer false, in whatever order the devices come.
  for (const auto& c : cases) EXPECT_EQ(only_software_gl(c.devices), c.software) << c.what;
}

} // namespace
} // namespace velliq
