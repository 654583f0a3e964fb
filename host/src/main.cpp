// velliq: the desktop program. Exit status 101 on a configuration or start-up failure.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "application.h"
#include "launch_options.h"
#include "startup_trace.h"

int main(int argc, char** argv) {
  velliq::trace_startup("main entered");
  // Answered before anything else: no display, no session bus, no hand-off to a running copy.
  switch (velliq::launch_action(std::vector<std::string>(argv, argv + argc))) {
  case velliq::LaunchAction::print_version: std::fputs(velliq::version_text().c_str(), stdout); return 0;
  case velliq::LaunchAction::print_help: std::fputs(velliq::help_text().c_str(), stdout); return 0;
  case velliq::LaunchAction::run: break;
  }
  velliq::Configuration config;
  try {
    config = velliq::build_configuration();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Velliq: invalid configuration: %s\n", error.what());
    return 101;
  }
  g_set_application_name("Velliq");
  velliq::Application app(std::move(config));
  std::string error;
  const int status = app.run(argc, argv, error);
  if (!error.empty()) {
    std::fprintf(stderr, "error while running Velliq desktop: %s\n", error.c_str());
    return 101;
  }
  return status;
}
