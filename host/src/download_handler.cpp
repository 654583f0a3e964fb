/*
 * Saves each download the page starts into the user's download folder under a name that is not yet
 * taken, and tells the page the outcome. on_started gives every download one heap DownloadState
 * shared by three signal handlers. decide-destination picks and records the path, failed records
 * the error, and finished reports through a window event. The state is freed through the finished
 * connection's destroy notify. The name helpers cut the suggestion down to a plain file name and
 * then try "(n)" suffixes until a free path is found.
 */
#include "download_handler.h"

#include <glib/gstdio.h>

#include <cstdio>
#include <string>
#include <system_error>

namespace velliq {
namespace {

// JSON string text for the page: quotes, backslashes and control characters escaped; UTF-8 kept.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  // U+2028 and U+2029 end lines inside script text: escape them too.
  for (const auto& [raw, escaped] : {std::pair{"\xE2\x80\xA8", "\\u2028"}, std::pair{"\xE2\x80\xA9", "\\u2029"}}) {
    // Each three-byte sequence is replaced by its six-character escape, and the search resumes six
    // bytes on, just past the inserted text.
    for (auto at = out.find(raw); at != std::string::npos; at = out.find(raw, at + 6)) out.replace(at, 3, escaped);
  }
  return out + "\"";
}

// Shared by the handlers of one download: an empty error means success, and the first error
// recorded is the one kept.
struct DownloadState {
  std::string file_name;
  std::string path;
  std::string error;
};

void report(WebKitDownload* download, const DownloadState& state) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  // When the download has no web view, the page is not told anything.
  if (!view) return;
  std::string detail = "{\"fileName\":" + json_string(state.file_name);
  // Either the path or the error is sent, never both, e.g.
  // {"fileName":"a.zip","path":".../Downloads/a.zip"}.
  detail += state.error.empty() ? ",\"path\":" + json_string(state.path) : ",\"error\":" + json_string(state.error);
  detail += "}";
  const std::string script = "window.dispatchEvent(new CustomEvent('velliq-download', {detail: " + detail + "}));";
  // Fire and forget: no cancellable and no callback, so the script's result is never read.
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  const std::filesystem::path folder = download_folder();
  std::error_code ignored;
  // The error_code overload is used, so a folder that cannot be created does not throw here.
  std::filesystem::create_directories(folder, ignored);
  // A null suggestion is treated as empty, which safe_download_name turns into "download".
  const std::filesystem::path target = free_download_path(folder, safe_download_name(suggested ? suggested : ""));
  state->file_name = target.filename().string();
  state->path = target.string();
  gchar* uri = g_filename_to_uri(state->path.c_str(), nullptr, nullptr);
  if (!uri) {
    // The message is stored before cancelling, so the failed handler keeps it instead of WebKit's
    // own error.
    state->error = "the download folder has an unusable name";
    webkit_download_cancel(download);
    return TRUE;
  }
  // With overwriting off, WebKit fails the download rather than replace a file that appears at the
  // chosen path after the check.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Deleted by the destroy notify of the finished connection below, when that handler goes away
  // with the download.
  auto* state = new DownloadState();
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                     auto* state = static_cast<DownloadState*>(data);
                     // An error set earlier, as by decide-destination, is kept; a missing error or
                     // message is recorded as "failed".
                     if (state->error.empty()) state->error = error && error->message ? error->message : "failed";
                     g_warning("download failed: %s", state->error.c_str());
                   }),
                   state);
  // "finished" follows "failed" too: report once, then let the state go.
  g_signal_connect_data(
      download, "finished", G_CALLBACK(+[](WebKitDownload* download, gpointer data) {
        // Runs once per download, after "failed" when there was one, so the event carries the
        // recorded error.
        report(download, *static_cast<DownloadState*>(data));
      }),
      state, [](gpointer data, GClosure*) { delete static_cast<DownloadState*>(data); }, GConnectFlags(0));
}

} // namespace

std::filesystem::path download_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::filesystem::path home = g_get_home_dir();
  // The home folder itself is not used as the download folder; that case, and an unset or empty
  // entry, fall back to ~/Downloads.
  if (special && *special && std::filesystem::path(special) != home) return special;
  return home / "Downloads";
}

std::string safe_download_name(const std::string& suggested) {
  std::string name = suggested;
  const auto slash = name.find_last_of("/\\");
  // Only the text after the last '/' or '\' survives, so "../x/a.zip" gives "a.zip" and "a\b.zip"
  // gives "b.zip".
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string clean;
  for (unsigned char c : name)
    if (c >= 0x20 && c != 0x7f) clean += static_cast<char>(c);
  while (!clean.empty() && (clean.front() == '.' || clean.front() == ' ')) clean.erase(0, 1);
  if (clean.empty()) return "download";
  // The limit counts bytes, not characters.
  if (clean.size() > 200) clean.resize(200);
  return clean;
}

std::filesystem::path free_download_path(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ignored;
  std::filesystem::path candidate = folder / name;
  const std::filesystem::path stem = std::filesystem::path(name).stem();
  const std::string extension = std::filesystem::path(name).extension().string();
  // A dangling symlink counts as taken, which exists() alone would miss. With "a.zip" and "a
  // (2).zip" present, "a (3).zip" is returned. A check that errors counts as free.
  for (int n = 2; std::filesystem::exists(candidate, ignored) || std::filesystem::is_symlink(candidate, ignored); ++n)
    candidate = folder / (stem.string() + " (" + std::to_string(n) + ")" + extension);
  return candidate;
}

void install_download_handler(WebKitWebContext* context) {
  // Connected once per context with no user data; each download gets its own state in on_started.
  g_signal_connect(context, "download-started", G_CALLBACK(on_started), nullptr);
}

} // namespace velliq
