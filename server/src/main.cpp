// velliq-server: the self-hostable backend (auth, REST, realtime).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app_context.hpp"
#include "auth/auth_api.hpp"
#include "auth/crypto.hpp"
#include "auth/mailer.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "realtime/realtime.hpp"
#include "rest/rest_api.hpp"
#include "store/database.hpp"
#include "store/schema.hpp"

extern char** environ;

namespace {

// The JWT signing secret: read from the data directory, or created there
// (mode 0600, never overwritten) on first start. It is written to a
// temporary file, synced and then linked into place, so a crash leaves
// either no secret or a whole one; linking fails if another process won the
// race, and its secret is read instead.
std::string load_or_create_secret(const std::filesystem::path& dir) {
  const auto path = dir / "jwt_secret";
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::ifstream in(path);
    if (in) {
      std::string secret;
      std::getline(in, secret);
      if (secret.size() < 32) throw std::runtime_error(path.string() + " is too short; remove it to start afresh");
      return secret;
    }
    const auto temporary = dir / ("jwt_secret.tmp." + std::to_string(::getpid()));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + temporary.string() + ": " + std::strerror(errno));
    const std::string secret = velliq::auth::hex_encode(velliq::auth::random_bytes(32));
    const bool written =
        ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    const int link_error = errno;
    std::filesystem::remove(temporary);
    if (!written) throw std::runtime_error("cannot write " + temporary.string());
    if (linked) {
      // The new name is durable only once the folder is synced.
      if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
      }
      return secret;
    }
    if (link_error != EEXIST)
      throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(link_error));
  }
  throw std::runtime_error("cannot read " + path.string());
}

// Revoked sessions outlive a restart; entries older than the longest
// possible access-token lifetime are of no use and are dropped.
void load_revocations(velliq::store::Database& db, velliq::auth::SessionRevocations& revocations) {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::int64_t cutoff = now - 7 * 24 * 3600;
  auto old = db.prepare("DELETE FROM auth_revoked_sessions WHERE revoked_at < ?");
  old.bind(1, cutoff);
  old.run();
  auto rows = db.prepare("SELECT id, revoked_at FROM auth_revoked_sessions");
  while (rows.step()) revocations.restore(rows.text(0), rows.integer(1));
}

// Lets more descriptors be opened than the soft default allows, up to the
// hard limit, so that the connection cap and not the descriptor table is
// what refuses clients.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
      std::cerr << "velliq-server: cannot raise the descriptor limit: " << std::strerror(errno) << std::endl;
  }
}

} // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (auto eq = kv.find('='); eq != std::string::npos) environment[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  auto loaded = velliq::load_settings(std::vector<std::string>(argv + 1, argv + argc), environment);
  if (loaded.show_help) {
    std::cout << velliq::settings_usage();
    return 0;
  }
  if (!loaded.error.empty()) {
    std::cerr << "velliq-server: " << loaded.error << "\n\n" << velliq::settings_usage();
    return 2;
  }

  raise_descriptor_limit();
  try {
    boost::asio::io_context io(1);
    velliq::AppContext app;
    app.settings = loaded.settings;
    app.io = &io;

    const std::filesystem::path dir = app.settings.data_dir;
    // Everything the server creates (database, WAL, secret) is private to
    // its user; an existing folder, which may be shared, keeps its own mode.
    ::umask(077);
    if (std::filesystem::create_directories(dir))
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    app.jwt_secret = load_or_create_secret(dir);

    velliq::store::Database db((dir / "velliq.db").string());
    db.exec(velliq::store::schema_sql());
    load_revocations(db, *app.revocations);
    const velliq::store::Catalog catalog(app.settings.legacy_entries_layout);

    std::unique_ptr<velliq::auth::DevOutbox> outbox;
    if (app.settings.dev_outbox) outbox = std::make_unique<velliq::auth::DevOutbox>();
    auto mailer = velliq::auth::make_mailer(app.settings, outbox.get());

    app.realtime = velliq::realtime::make_realtime_service(app);
    app.change_sink = app.realtime->change_sink();
    // Open realtime channels of a revoked session close at once.
    app.revocations->on_revoke(
        [sink = app.change_sink](const std::string& user_id, const std::vector<std::string>& session_ids) {
          if (sink) sink->revoke_sessions(user_id, session_ids);
        });

    // Declared after the database and the mailer, so that it stops (finishing
    // queued jobs) before they go.
    velliq::store::Worker store_thread;
    velliq::auth::AuthService auth(app, db, *mailer,
                                   [&store_thread](std::function<void()> job) { store_thread.post(std::move(job)); });
    velliq::rest::RestService rest(db, catalog, app.settings.max_rows);
    auto router = std::make_shared<velliq::http::Router>(app, store_thread, auth, rest, outbox.get());

    const unsigned short port = velliq::http::start_listener(app, router);
    // Asked for any free port: tokens name the one actually bound.
    if (app.settings.listen_port == 0 && app.settings.public_url.ends_with(":0"))
      app.settings.public_url.replace(app.settings.public_url.size() - 1, 1, std::to_string(port));
    std::cout << "velliq-server listening on " << app.settings.listen_host << ":" << port
              << (app.settings.dev_outbox ? " (development outbox on)" : "")
              << (app.settings.legacy_entries_layout ? " (legacy entries layout)" : "") << std::endl;

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });
    // Handlers guard themselves; should one still throw, the loop logs it and
    // goes on serving everyone else instead of ending the process.
    for (;;) {
      try {
        io.run();
        break;
      } catch (const std::exception& e) {
        std::cerr << "velliq-server: network handler failed: " << e.what() << std::endl;
      }
    }
    std::cout << "velliq-server stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "velliq-server: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
