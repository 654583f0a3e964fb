#pragma once
// The program: one GtkApplication (single instance over the session bus), its
// web context with the embedded assets, the command bridge and the window "main".
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "keychain.h"

namespace velliq {

class CommandDispatcher;
class MainWindow;
class OpenedLinks;
class SqlBridge;
class WebKitCommandBridge;

/** Everything decided before the window exists. */
struct Configuration {
  std::string application_id;
  std::string content_security_policy;
  std::string site_url;
  std::filesystem::path config_dir; // databases of the SQL bridge
  std::filesystem::path data_dir;   // the web view's storage
  std::filesystem::path cache_dir;
};

/** Builds the configuration; throws std::exception with a diagnostic when a build setting is unusable. */
Configuration build_configuration();

class Application {
public:
  explicit Application(Configuration config);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  /**
   * Runs until the window closes or Quit is chosen. A second launch hands its
   * command line to the running copy and returns at once; velliq: links on
   * either command line are handed to the page. On a start-up
   * failure returns non-zero and sets `error` to its description.
   */
  int run(int argc, char** argv, std::string& error);

private:
  /** Decides composited drawing from the GL devices, before GTK or WebKit start; `automation`: driven by WebDriver. */
  void choose_drawing(bool automation);
  void start_services();
  void handle_command_line(GApplicationCommandLine* command_line);
  void enable_automation();
  MainWindow& open_window(bool controlled_by_automation);

  Configuration config_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  Keychain keychain_;
  std::unique_ptr<SqlBridge> sql_;
  std::unique_ptr<CommandDispatcher> dispatcher_;
  std::unique_ptr<WebKitCommandBridge> bridge_;
  std::unique_ptr<OpenedLinks> opened_links_;
  std::unique_ptr<MainWindow> window_;
  bool started_ = false;
  bool automation_ = false;
  bool composited_ = true; // false where GL is a software rasteriser (software_gl.h)
};

} // namespace velliq
