#pragma once
// Hands velliq: links that the program was asked to open (on its own command
// line or by a second launch) to the page. The page receives them through
// window.__VELLIQ_OPENED_LINKS__, which keeps them until the interface layer
// listens, and decides itself what a link opens.
#include <webkit2/webkit2.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace velliq {

/**
 * The script placed in every page of the interface layer at document start:
 * defines window.__VELLIQ_OPENED_LINKS__ = { deliver(link), listen(fn) → stop }
 * (frozen, not writable). Links delivered before a listener exists wait, at
 * most 16 of them; listen() first hands over the waiting ones in order.
 */
std::string_view opened_links_page_script();

/** Links the page should open, delivered whenever a page of the interface layer has finished loading. */
class OpenedLinks {
public:
  OpenedLinks() = default;
  ~OpenedLinks();
  OpenedLinks(const OpenedLinks&) = delete;
  OpenedLinks& operator=(const OpenedLinks&) = delete;

  /** Follows `view` (borrowed; forgotten when destroyed) and delivers to its pages. */
  void attach(WebKitWebView* view);
  /** Queues the links; they reach the page now if it is loaded, else once it is. */
  void open(const std::vector<std::string>& links);
  /** Called when the followed view is finalised. */
  void view_gone();

private:
  void flush();
  void detach();

  WebKitWebView* view_ = nullptr;
  gulong load_handler_ = 0;
  bool page_ready_ = false;
  std::deque<std::string> waiting_;
};

} // namespace velliq
