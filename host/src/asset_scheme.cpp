/*
 * Answers requests on the application's URI scheme from the embedded asset table.
 * register_asset_scheme hands WebKit one heap SchemeSettings, freed by the scheme's destroy
 * callback, and marks the scheme secure and CORS-enabled. serve checks the host and resolves the
 * path on the main loop, then decodes the file on a GTask worker thread. The task's callback
 * either builds the response with respond or fails the request.
 */
#include "asset_scheme.h"

#include <libsoup/soup.h>

#include <memory>

#include "asset_catalog.h"
#include "startup_trace.h"

namespace velliq {
namespace {

struct SchemeSettings {
  std::string content_security_policy;
  // Bound to the linked-in table once, when register_asset_scheme creates the settings.
  AssetTable table = embedded_asset_table();
};

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

/** One request being answered: the file is decoded on a worker thread, the answer given on the main loop. */
struct PendingRequest {
  WebKitURISchemeRequest* request;
  const SchemeSettings* settings;
  const EmbeddedAsset* asset;
  // The reference taken in serve keeps the request alive across the worker thread and is dropped
  // together with the pending record.
  ~PendingRequest() { g_object_unref(request); }
};

void respond(PendingRequest& pending, BytesPtr bytes) {
  const EmbeddedAsset* asset = pending.asset;
  const gsize size = g_bytes_get_size(bytes.get());
  // The stream holds its own reference to the bytes, so they outlive this function and go only
  // when WebKit releases the stream.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes.get());
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  const std::string content_type(mime_type_for(asset->path));
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());

  // With explicit headers WebKit ignores set_content_type, so the type goes in here too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  // Only HTML pages get the policy; scripts, styles and images are sent without it.
  if (is_html(asset->path))
    soup_message_headers_replace(headers, "Content-Security-Policy", pending.settings->content_security_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers); // takes ownership
  webkit_uri_scheme_request_finish_with_response(pending.request, response);
  g_object_unref(response);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* settings = static_cast<const SchemeSettings*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  // Only host "app" is served, and an address that fails to parse counts as foreign; the path is
  // unescaped, so "%20" reaches the table as a space.
  const bool app_host = uri && g_uri_get_host(uri) && std::string_view(g_uri_get_host(uri)) == "app";
  gchar* path = uri ? g_uri_unescape_string(g_uri_get_path(uri), nullptr) : nullptr;
  if (uri) g_uri_unref(uri);
  if (!app_host || !path) {
    g_free(path);
    return fail(request, G_IO_ERROR_NOT_FOUND, "not an address of the application");
  }
  const EmbeddedAsset* asset = resolve_asset(settings->table, path);
  g_free(path);
  if (!asset) return fail(request, G_IO_ERROR_NOT_FOUND, "no such file in the application");

  // The largest scripts take milliseconds to decode: keep that off the window's thread.
  auto* pending = new PendingRequest{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), settings, asset};
  // The completion callback runs on the main context serve runs on and takes back ownership of the
  // pending record, deleting it on success and on failure alike.
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingRequest> pending(static_cast<PendingRequest*>(data));
        BytesPtr bytes(static_cast<GBytes*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
        // A failed task yields null here, its error discarded, and the request is failed as
        // damaged.
        if (!bytes) return fail(pending->request, G_IO_ERROR_INVALID_DATA, "an embedded file is damaged");
        respond(*pending, std::move(bytes));
      },
      pending);
  // The asset lives in the static table, so no free function is given.
  g_task_set_task_data(task, const_cast<EmbeddedAsset*>(asset), nullptr);
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    const auto& asset = *static_cast<const EmbeddedAsset*>(data);
    const gint64 started = g_get_monotonic_time();
    BytesPtr bytes = decompress_asset(asset);
    if (!bytes) return g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "damaged");
    // The start-up benchmark adds these up: decoding is the host's part of every asset's cost.
    g_log("velliq", G_LOG_LEVEL_DEBUG, "asset decoded: %s %zu bytes in %.3f ms", std::string(asset.path).c_str(),
          static_cast<size_t>(g_bytes_get_size(bytes.get())),
          static_cast<double>(g_get_monotonic_time() - started) / 1000.0);
    // Ownership of the bytes passes to the task; g_bytes_unref frees them if they are never
    // collected.
    g_task_return_pointer(task, bytes.release(), reinterpret_cast<GDestroyNotify>(g_bytes_unref));
  });
  // g_task_run_in_thread keeps its own reference until the task completes, so this one is no
  // longer needed.
  g_object_unref(task);
}

} // namespace

void register_asset_scheme(WebKitWebContext* context, std::string content_security_policy) {
  const std::string scheme(kAssetScheme);
  auto* settings = new SchemeSettings{std::move(content_security_policy)};
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, settings,
                                         [](gpointer data) { delete static_cast<SchemeSettings*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace velliq
