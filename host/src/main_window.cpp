/*
 * Builds the one application window: a GTK window with a menu bar over a single WebKit view. It
 * wires the view's signals so that only application pages load inside; other openable addresses
 * and new-window requests go to the open_in_browser hook. Menu actions reach the page through
 * editing commands or script, or call the quit and browser hooks. The destroy handler nulls
 * window_ and view_ before calling the closed hook, so later methods check those pointers.
 */
#include "main_window.h"

#include <memory>

#include "startup_trace.h"
#include "url_scope.h"
#include "window_icon.h"

namespace velliq {
namespace {

// Default inner size; the geometry hint below keeps the user from shrinking the window past the
// minimum pair.
constexpr int kInnerWidth = 1100, kInnerHeight = 760;
constexpr int kMinimumWidth = 720, kMinimumHeight = 480;

using Action = std::function<void()>;

/** Appends a menu item that runs `action`; the action lives as long as the item. */
void add_item(GtkWidget* menu, GtkAccelGroup* accelerators, const char* label, guint key, GdkModifierType modifiers,
              Action action) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  // A key of 0 means no shortcut, as for the Help entry.
  if (key) gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
  // The '+' turns the capture-less lambda into a plain function pointer GLib can store; the heap
  // copy of the action is deleted by the destroy notify when the handler goes.
  g_signal_connect_data(
      item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) { (*static_cast<Action*>(data))(); }),
      new Action(std::move(action)), [](gpointer data, GClosure*) { delete static_cast<Action*>(data); },
      GConnectFlags(0));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

GtkWidget* add_menu(GtkWidget* bar, const char* label) {
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* top = gtk_menu_item_new_with_mnemonic(label);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

std::string host_of(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  // If the text does not parse or has no host, the whole string stands in as the host.
  std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : url;
  if (uri) g_uri_unref(uri);
  return host;
}

} // namespace

MainWindow::MainWindow(GtkApplication* app, WebKitWebContext* context, WebKitUserContentManager* content_manager,
                       bool controlled_by_automation, bool composited, std::string site_url, MainWindowHooks hooks)
    : hooks_(std::move(hooks)) {
  window_ = gtk_application_window_new(app);
  // Runs however the window goes: the user closing it, the page's close signal or the destructor.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* window = static_cast<MainWindow*>(self);
                     window->window_ = nullptr;
                     window->view_ = nullptr;
                     if (window->hooks_.closed) window->hooks_.closed();
                   }),
                   this);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, "Velliq");
  gtk_window_set_role(window, "main");
  gtk_window_set_default_size(window, kInnerWidth, kInnerHeight);
  GdkGeometry minimum{};
  minimum.min_width = kMinimumWidth;
  minimum.min_height = kMinimumHeight;
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  GdkPixbuf* icon = new_window_icon();
  gtk_window_set_icon(window, icon);
  // The window takes its own reference to the icon, so the one from new_window_icon is dropped.
  g_object_unref(icon);

  WebKitSettings* settings = webkit_settings_new();
  // Script cannot open windows by itself; requests that still arrive reach the create handler
  // below.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The program draws no WebGL and plays no media: these stay off, so the web
  // process does not load them. The page cache stays on: without it a page
  // being left runs its unload work against the SQL bridge while the next
  // page already holds its first transaction.
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  // Without compositing, hardware acceleration is forced off; otherwise WebKit's default policy
  // stays.
  if (!composited)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The page reports its own start-up milestones on the console; they reach
  // standard output only while velliq's debug messages are on.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, startup_trace_enabled());
  // The context, content manager and automation flag are construct-time properties, hence
  // g_object_new; the view holds its own reference to settings.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content_manager, "settings", settings, "is-controlled-by-automation",
                                       controlled_by_automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  trace_startup("web view made");

  // Requests for a new window (target="_blank", window.open) open in the browser; never a second window.
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     // Returning null means no new view is made, so nothing opens inside the
                     // program; addresses is_openable_url rejects are dropped.
                     if (uri && is_openable_url(uri)) static_cast<MainWindow*>(self)->hooks_.open_in_browser(uri);
                     return nullptr;
                   }),
                   this);
  // The window shows only the application's own pages; web links go to the browser.
  g_signal_connect(
      view_, "decide-policy",
      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     gpointer self) -> gboolean {
        // Response and new-window decisions keep WebKit's default handling; only navigations are
        // filtered.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // FALSE leaves the decision to WebKit's default, so these addresses load in the view.
        if (is_app_url(uri) || uri.starts_with("about:") || uri.starts_with("blob:") || uri.starts_with("data:"))
          return FALSE;
        // Any other navigation is stopped and TRUE marks it handled; only addresses passing
        // is_openable_url reach the browser.
        webkit_policy_decision_ignore(decision);
        if (is_openable_url(uri)) static_cast<MainWindow*>(self)->hooks_.open_in_browser(uri);
        return TRUE;
      }),
      this);
  // Visible with G_MESSAGES_DEBUG=velliq; the start-up benchmark waits for it.
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_STARTED) trace_startup("page load started");
                     if (event == WEBKIT_LOAD_COMMITTED) trace_startup("page load committed");
                     if (event == WEBKIT_LOAD_FINISHED) {
                       trace_startup("page load finished");
                       g_log("velliq", G_LOG_LEVEL_DEBUG, "page load finished: %s", webkit_web_view_get_uri(view));
                     }
                   }),
                   nullptr);
  // window.close() from the page, or WebDriver ending its session.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* window = static_cast<MainWindow*>(self);
                     // Destroying fires the destroy handler, which clears the pointers and calls
                     // the closed hook; the check skips a window already gone.
                     if (window->window_) gtk_widget_destroy(window->window_);
                   }),
                   this);

  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accelerators);
  GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(layout), build_menu_bar(accelerators, site_url), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(layout), GTK_WIDGET(view_), TRUE, TRUE, 0);
  // The window keeps its own reference to the group after it was added, so this one can be
  // released.
  g_object_unref(accelerators);
  gtk_container_add(GTK_CONTAINER(window_), layout);
}

MainWindow::~MainWindow() {
  hooks_.closed = nullptr; // the owner is going away; do not call back into it
  if (window_) gtk_widget_destroy(window_);
}

GtkWidget* MainWindow::build_menu_bar(GtkAccelGroup* accelerators, const std::string& site_url) {
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrl_shift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  // view_ is read when the action runs, not when the menu is built, so an action firing after the
  // view is gone does nothing.
  const auto edit = [this](const char* command) -> Action {
    return [this, command] {
      if (view_) webkit_web_view_execute_editing_command(view_, command);
    };
  };
  GtkWidget* bar = gtk_menu_bar_new();

  GtkWidget* file = add_menu(bar, "_File");
  add_item(file, accelerators, "_Quit", GDK_KEY_q, ctrl, [this] { hooks_.quit(); });

  GtkWidget* edit_menu = add_menu(bar, "_Edit");
  add_item(edit_menu, accelerators, "_Undo", GDK_KEY_z, ctrl, edit(WEBKIT_EDITING_COMMAND_UNDO));
  add_item(edit_menu, accelerators, "_Redo", GDK_KEY_z, ctrl_shift, edit(WEBKIT_EDITING_COMMAND_REDO));
  gtk_menu_shell_append(GTK_MENU_SHELL(edit_menu), gtk_separator_menu_item_new());
  add_item(edit_menu, accelerators, "Cu_t", GDK_KEY_x, ctrl, edit(WEBKIT_EDITING_COMMAND_CUT));
  add_item(edit_menu, accelerators, "_Copy", GDK_KEY_c, ctrl, edit(WEBKIT_EDITING_COMMAND_COPY));
  add_item(edit_menu, accelerators, "_Paste", GDK_KEY_v, ctrl, edit(WEBKIT_EDITING_COMMAND_PASTE));
  add_item(edit_menu, accelerators, "Select _All", GDK_KEY_a, ctrl, edit(WEBKIT_EDITING_COMMAND_SELECT_ALL));

  GtkWidget* view = add_menu(bar, "_View");
  add_item(view, accelerators, "_Reload", GDK_KEY_r, ctrl, [this] { reload_page(); });

  GtkWidget* help = add_menu(bar, "_Help");
  const std::string domain = host_of(site_url);
  const std::string home = "https://" + domain;
  add_item(help, accelerators, ("Visit " + domain).c_str(), 0, GdkModifierType(0),
           [this, home] { hooks_.open_in_browser(home); });
  return bar;
}

void MainWindow::reload_page() {
  // The page reloads itself, so a deep in-app location comes back as it was.
  if (view_)
    webkit_web_view_evaluate_javascript(view_, "window.location.reload()", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

void MainWindow::show_and_load(const char* url) {
  // The load starts before the window is shown; view_ must still exist here.
  webkit_web_view_load_uri(view_, url);
  trace_startup("page load asked");
  gtk_widget_show_all(window_);
  trace_startup("window shown");
}

void MainWindow::bring_forward() {
  if (!window_) return;
  // A minimised window is restored first, then raised and given focus.
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
}

std::string MainWindow::page_uri() const {
  // Empty both before any load and after the view is gone.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

} // namespace velliq
