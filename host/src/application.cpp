#include "application.h"

#include <algorithm>
#include <string_view>

#include "asset_catalog.h"
#include "asset_scheme.h"
#include "build_settings.h"
#include "command_dispatcher.h"
#include "content_security_policy.h"
#include "download_handler.h"
#include "launch_options.h"
#include "main_thread.h"
#include "main_window.h"
#include "opened_links.h"
#include "page_scripts.h"
#include "software_gl.h"
#include "sql_bridge.h"
#include "startup_trace.h"
#include "url_opener.h"
#include "webkit_command_bridge.h"

namespace velliq {

namespace {
constexpr const char* kAutomationFlag = "--automation";
}

Configuration build_configuration() {
  Configuration config;
  config.application_id = std::string(build_settings::kApplicationId);
  config.site_url = std::string(build_settings::kSiteUrl);
  const auto hashes = std::span(generated::kScriptHashes, generated::kScriptHashCount);
  config.content_security_policy =
      serialize_csp(build_csp_directives({std::string(build_settings::kBackendUrl)}, hashes));
  config.config_dir = std::filesystem::path(g_get_user_config_dir()) / config.application_id;
  config.data_dir = std::filesystem::path(g_get_user_data_dir()) / config.application_id;
  config.cache_dir = std::filesystem::path(g_get_user_cache_dir()) / config.application_id;
  if (!find_asset(embedded_asset_table(), "/index.html"))
    throw std::runtime_error("the program carries no /index.html (was the interface layer built?)");
  return config;
}

Application::Application(Configuration config)
    : config_(std::move(config)), keychain_(config_.application_id), opened_links_(std::make_unique<OpenedLinks>()) {}

Application::~Application() {
  // Window first (it uses the bridge), then the bridge, then the services behind it.
  window_.reset();
  opened_links_.reset();
  bridge_.reset();
  dispatcher_.reset();
  sql_.reset();
  if (content_manager_) g_object_unref(content_manager_);
  if (context_) g_object_unref(context_);
  if (app_) g_object_unref(app_);
}

int Application::run(int argc, char** argv, std::string& error) {
  choose_drawing(std::find(argv, argv + argc, std::string_view(kAutomationFlag)) != argv + argc);
  if (!gtk_init_check(&argc, &argv)) {
    error = "cannot open the display (is DISPLAY set?)";
    return 1;
  }
  trace_startup("display opened");
  app_ = gtk_application_new(config_.application_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(app_, "command-line", G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line, gpointer self) {
                     static_cast<Application*>(self)->handle_command_line(line);
                     return 0;
                   }),
                   this);
  GError* register_error = nullptr;
  if (!g_application_register(G_APPLICATION(app_), nullptr, &register_error)) {
    error = std::string("cannot register on the session bus: ") + register_error->message;
    g_error_free(register_error);
    return 1;
  }
  trace_startup("registered on the session bus");
  return g_application_run(G_APPLICATION(app_), argc, argv);
}

void Application::choose_drawing(bool automation) {
  // Where GL is only a software rasteriser the page draws without compositing
  // layers, faster and about 80 MB smaller there.
  const gint64 probe_started = g_get_monotonic_time();
  const auto devices = egl_device_extensions();
  composited_ = !(devices && only_software_gl(*devices));
  g_log("velliq", G_LOG_LEVEL_DEBUG, "GL devices: %s (looked up in %.1f ms); %s",
        devices ? std::to_string(devices->size()).c_str() : "unknown",
        double(g_get_monotonic_time() - probe_started) / 1000.0,
        composited_ ? "composited drawing" : "drawing without compositing (software GL)");
  // Drawn without compositing, the window needs no GL either: WebKit's
  // DMA-BUF renderer would still make a software GL context in this process
  // (about 4 MB at idle). WebKit reads this once, when the first view is made;
  // it is set here, before GTK starts any thread that could read the
  // environment meanwhile. A window driven by WebDriver draws composited
  // (see open_window) and keeps the renderer; a value the user set wins.
  if (!composited_ && !automation) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

void Application::start_services() {
  if (started_) return;
  started_ = true;
  sql_ = std::make_unique<SqlBridge>(config_.config_dir, main_loop_poster());
  dispatcher_ =
      std::make_unique<CommandDispatcher>("main", *sql_, keychain_, open_in_default_browser, main_loop_poster());
  // The page asks the keychain for its key as soon as its script runs; the
  // store's connection and session are opened meanwhile, on the keychain's
  // own thread, while WebKit starts here.
  dispatcher_->prepare_keychain();
  const std::string data_dir = config_.data_dir.string(), cache_dir = config_.cache_dir.string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  register_asset_scheme(context_, config_.content_security_policy);
  install_download_handler(context_);
  trace_startup("web context made");

  content_manager_ = webkit_user_content_manager_new();
  const char* allowed[] = {"velliq://app/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(std::string(host_page_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content_manager_, script);
  webkit_user_script_unref(script);
  WebKitUserScript* links_script =
      webkit_user_script_new(std::string(opened_links_page_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content_manager_, links_script);
  webkit_user_script_unref(links_script);

  bridge_ = std::make_unique<WebKitCommandBridge>(content_manager_, *dispatcher_,
                                                  [this] { return window_ ? window_->page_uri() : std::string(); });
}

void Application::handle_command_line(GApplicationCommandLine* command_line) {
  gint argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  const std::vector<std::string> arguments(argv, argv + argc);
  g_strfreev(argv);
  if (g_application_command_line_get_is_remote(command_line)) {
    // A second launch: the running window comes forward and opens the links it was given.
    if (window_) window_->bring_forward();
    opened_links_->open(links_to_open(arguments));
    return;
  }
  start_services();
  for (const std::string& argument : arguments)
    if (argument == kAutomationFlag) automation_ = true;
  opened_links_->open(links_to_open(arguments));
  if (automation_) return enable_automation();
  open_window(false).show_and_load(std::string(kAppRootUrl).c_str());
}

void Application::enable_automation() {
  // WebDriver asks for the window itself (create-web-view); keep running until then.
  g_application_hold(G_APPLICATION(app_));
  webkit_web_context_set_automation_allowed(context_, TRUE);
  g_signal_connect(context_, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "Velliq");
                     webkit_application_info_set_version(info, 1, 2, 1);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                        auto* app = static_cast<Application*>(self);
                                        if (app->window_) return app->window_->view(); // never a second window
                                        MainWindow& window = app->open_window(true);
                                        gtk_widget_show_all(gtk_widget_get_toplevel(GTK_WIDGET(window.view())));
                                        return window.view();
                                      }),
                                      self);
                   }),
                   this);
}

MainWindow& Application::open_window(bool controlled_by_automation) {
  MainWindowHooks hooks;
  hooks.quit = [this] { g_application_quit(G_APPLICATION(app_)); };
  hooks.open_in_browser = [](const std::string& url) {
    open_in_default_browser(url, [](CommandResult) {}); // failures are silent
  };
  hooks.closed = [this] {
    // Destroyed by GTK already; drop the object on the next turn of the loop.
    g_idle_add(
        +[](gpointer self) -> gboolean {
          auto* app = static_cast<Application*>(self);
          app->window_.reset();
          if (app->automation_) g_application_release(G_APPLICATION(app->app_));
          return G_SOURCE_REMOVE;
        },
        this);
  };
  // A window driven by WebDriver keeps composited drawing: without it,
  // WebKitWebDriver's click check reports elements as covered while colour
  // transitions run and inside open sheets, though real pointer clicks reach them.
  const bool composited = composited_ || controlled_by_automation;
  window_ = std::make_unique<MainWindow>(app_, context_, content_manager_, controlled_by_automation, composited,
                                         config_.site_url, std::move(hooks));
  opened_links_->attach(window_->view());
  return *window_;
}

} // namespace velliq
