/*
 * Carries velliq: links from the host to the page through two queues. OpenedLinks keeps them until
 * the followed view finishes loading an application page; the injected script keeps them until the
 * interface layer listens. flush() runs after every load event and every open(). Both queues drop
 * links beyond 16 rather than evicting older ones.
 */
#include "opened_links.h"

#include "url_scope.h"

namespace velliq {
namespace {
// Nothing waits in the host for a page that never loads beyond this many links.
constexpr std::size_t kMaxWaiting = 16;

// Weak-reference notify from GObject, with this OpenedLinks as its data.
void forget_view(gpointer self, GObject*) { static_cast<OpenedLinks*>(self)->view_gone(); }
} // namespace

std::string_view opened_links_page_script() {
  return R"JS((() => {
  'use strict';
  if (window.__VELLIQ_OPENED_LINKS__) return;
  const MAX_WAITING = 16;
  const waiting = [];
  let listener = null;
  const inbox = Object.freeze({
    deliver(link) {
      if (typeof link !== 'string') return;
      if (listener) return void listener(link);
      if (waiting.length < MAX_WAITING) waiting.push(link);
    },
    listen(fn) {
      listener = fn;
      while (waiting.length && listener === fn) fn(waiting.shift());
      return () => {
        if (listener === fn) listener = null;
      };
    },
  });
  Object.defineProperty(window, '__VELLIQ_OPENED_LINKS__', {
    value: inbox,
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";
}

OpenedLinks::~OpenedLinks() { detach(); }

void OpenedLinks::view_gone() {
  // The view is being finalised: its signal handlers go with it.
  view_ = nullptr;
  page_ready_ = false;
}

void OpenedLinks::detach() {
  if (view_) {
    // Disconnecting and weak-unrefing need a live view, which is why view_gone clears the fields
    // without calling detach.
    g_signal_handler_disconnect(view_, load_handler_);
    g_object_weak_unref(G_OBJECT(view_), forget_view, this);
  }
  view_ = nullptr;
  page_ready_ = false;
}

void OpenedLinks::attach(WebKitWebView* view) {
  detach();
  view_ = view;
  g_object_weak_ref(G_OBJECT(view_), forget_view, this);
  load_handler_ = g_signal_connect(view_, "load-changed",
                                   G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                                     auto* links = static_cast<OpenedLinks*>(self);
                                     const char* uri = webkit_web_view_get_uri(view);
                                     // Readiness is recomputed on each load event, so a newly
                                     // started load holds links back until an application page
                                     // finishes again.
                                     links->page_ready_ = event == WEBKIT_LOAD_FINISHED && uri && is_app_url(uri);
                                     links->flush();
                                   }),
                                   this);
}

void OpenedLinks::open(const std::vector<std::string>& links) {
  // With 14 waiting and 4 given, only the first 2 new links are kept.
  for (const std::string& link : links)
    if (waiting_.size() < kMaxWaiting) waiting_.push_back(link);
  flush();
}

void OpenedLinks::flush() {
  if (!view_ || !page_ready_) return;
  while (!waiting_.empty()) {
    // The link travels as an argument, never as script text.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "link", "s", waiting_.front().c_str());
    // Popped before the call, so a link is handed over at most once; if the call fails, it is only
    // logged.
    waiting_.pop_front();
    // The inbox is checked first, so a page without it is not sent an undefined call.
    webkit_web_view_call_async_javascript_function(
        view_, "window.__VELLIQ_OPENED_LINKS__ && window.__VELLIQ_OPENED_LINKS__.deliver(link)", -1,
        g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer) {
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (value) g_object_unref(value);
          if (error) {
            g_warning("velliq: handing a link to the page failed: %s", error->message);
            g_error_free(error);
          }
        },
        nullptr);
  }
}

} // namespace velliq
