#pragma once
// Downloads started by the page (the export archive) are written into the
// user's download folder, and the page is told where each one went.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace velliq {

/** The folder downloads are saved in: the desktop's download folder, else ~/Downloads. */
std::filesystem::path download_folder();

/**
 * A safe file name for a download: the last path segment of `suggested`,
 * without control characters; "download" when nothing usable is left.
 */
std::string safe_download_name(const std::string& suggested);

/** The first of name, "stem (2).ext", "stem (3).ext"… that does not exist in `folder`. */
std::filesystem::path free_download_path(const std::filesystem::path& folder, const std::string& name);

/**
 * Saves every download of `context` into `download_folder()` under a free
 * name and, when it has finished or failed, dispatches the window event
 * "velliq-download" with { fileName, path } or { fileName, error } in the
 * page that started it.
 */
void install_download_handler(WebKitWebContext* context);

} // namespace velliq
