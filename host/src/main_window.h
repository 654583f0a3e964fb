#pragma once
// The window "main": menu bar above one web view showing the interface layer.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace velliq {

struct MainWindowHooks {
  std::function<void()> quit;                                  // File → Quit
  std::function<void(const std::string& url)> open_in_browser; // links, new windows, Help → Visit
  std::function<void()> closed;                                // the window is gone
};

class MainWindow {
public:
  /**
   * Builds the window (title "Velliq", 1100×760, at least 720×480, icon, menu)
   * and its web view on `context` with `content_manager` (both borrowed).
   * With `controlled_by_automation` the view is the one WebDriver drives.
   * Without `composited` the page is drawn into one backing store, never
   * through GPU compositing layers (for software GL, software_gl.h).
   */
  MainWindow(GtkApplication* app, WebKitWebContext* context, WebKitUserContentManager* content_manager,
             bool controlled_by_automation, bool composited, std::string site_url, MainWindowHooks hooks);
  /** Destroys the window if it is still open. */
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  WebKitWebView* view() const { return view_; }
  /** Shows the window and opens `url` in it. */
  void show_and_load(const char* url);
  /** Un-minimises the window and gives it the input focus. */
  void bring_forward();
  /** The address of the page shown now (empty before the first load). */
  std::string page_uri() const;

private:
  GtkWidget* build_menu_bar(GtkAccelGroup* accelerators, const std::string& site_url);
  void reload_page();

  MainWindowHooks hooks_;
  GtkWidget* window_ = nullptr; // owned by GTK until destroyed; cleared by the "destroy" handler
  WebKitWebView* view_ = nullptr;
};

} // namespace velliq
