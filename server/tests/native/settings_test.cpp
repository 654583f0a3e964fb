// Settings precedence: flags over environment over config file over defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "settings.hpp"

using velliq::load_settings;

TEST(Settings, DefaultsForTheLocalBuild) {
  // Only HOME is supplied, so the data directory is built under it, and public_url follows the
  // default listen address.
  auto r = load_settings({}, {{"HOME", "/home/u"}});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.settings.listen_host, "127.0.0.1");
  EXPECT_EQ(r.settings.listen_port, 54321);
  EXPECT_EQ(r.settings.publishable_key, "sb_publishable_velliq_local_development");
  EXPECT_EQ(r.settings.access_token_ttl, 3600);
  EXPECT_FALSE(r.settings.dev_outbox);
  EXPECT_FALSE(r.settings.legacy_entries_layout);
  EXPECT_EQ(r.settings.data_dir, "/home/u/.local/share/velliq-server");
  EXPECT_EQ(r.settings.public_url, "http://127.0.0.1:54321");
}

TEST(Settings, FlagsBeatEnvironmentBeatsConfigFile) {
  // The config file is written to the test temp directory and removed once load_settings has read
  // it.
  const std::string path = testing::TempDir() + "/velliq-settings-test.conf";
  {
    std::ofstream f(path);
    // The file sets four keys. The environment overrides listen and the ttl, and the flag
    // overrides the ttl again, so ttl 300 comes from the flag, port 7000 from the environment, and
    // dev_outbox and smtp_from only from the file.
    f << "# comment\nlisten = 0.0.0.0:9000\naccess-token-ttl = 100\ndev-outbox = true\nsmtp-from = a@b.c\n";
  }
  auto r = load_settings({"--config", path, "--access-token-ttl=300", "--legacy-entries-layout"},
                         {{"VELLIQ_SERVER_ACCESS_TOKEN_TTL", "200"}, {"VELLIQ_SERVER_LISTEN", "127.0.0.1:7000"}});
  std::remove(path.c_str());
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.settings.access_token_ttl, 300);
  EXPECT_EQ(r.settings.listen_port, 7000);
  EXPECT_TRUE(r.settings.dev_outbox);
  EXPECT_TRUE(r.settings.legacy_entries_layout);
  EXPECT_EQ(r.settings.smtp_from, "a@b.c");
}

TEST(Settings, MistakesAreReportedNotIgnored) {
  // Each input must fail: an unknown flag, an unparsable listen, a port above 65535, a zero or
  // non-numeric ttl, a non-boolean value, a missing config file and a stray positional argument.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--no-such-flag"},
                                                                {"--listen", "nowhere"},
                                                                {"--listen=127.0.0.1:99999"},
                                                                {"--access-token-ttl=0"},
                                                                {"--access-token-ttl", "soon"},
                                                                {"--dev-outbox=perhaps"},
                                                                {"--config", "/nonexistent/velliq.conf"},
                                                                {"stray"}})
    EXPECT_NE(load_settings(args, {}).error, "") << args[0];
  // The environment is validated as strictly as flags; a negative ttl there is also an error.
  EXPECT_NE(load_settings({}, {{"VELLIQ_SERVER_ACCESS_TOKEN_TTL", "-5"}}).error, "");
}

TEST(Settings, LimitsHaveDefaultsAndTheOutboxStaysOnLoopback) {
  auto r = load_settings({}, {{"HOME", "/home/u"}});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.settings.code_resend_gap, 60);
  EXPECT_EQ(r.settings.max_connections, 1024u);
  EXPECT_EQ(r.settings.request_timeout, 60);

  // With the outbox on, listen must be loopback: any 127.x.y.z, ::1 or localhost. The rejected
  // list includes names that only resemble loopback.
  for (const char* listen : {"127.0.0.1:1", "127.9.8.7:1", "[::1]:1", "localhost:1"})
    EXPECT_EQ(load_settings({"--dev-outbox", std::string("--listen=") + listen}, {}).error, "") << listen;
  for (const char* listen : {"0.0.0.0:1", "192.168.1.2:1", "[::]:1", "127.0.0.1.example.org:1", "1270.0.0.1:1"})
    EXPECT_NE(load_settings({"--dev-outbox", std::string("--listen=") + listen}, {}).error, "") << listen;
  // The loopback rule applies only when the outbox is enabled.
  EXPECT_EQ(load_settings({"--listen=0.0.0.0:1"}, {}).error, "") << "without the outbox any address will do";
}
