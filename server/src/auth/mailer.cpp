/*
 * Delivers sign-in codes through one of three Mailer implementations picked by make_mailer. They
 * are SMTP through libcurl on a background worker, a development outbox that keeps codes in memory
 * and prints them, or a stub that always reports failure. Completion is reported through done: an
 * empty string means success and any other text is the error. The callback runs synchronously for
 * the outbox and the stub, and for SMTP later from the worker thread. DevOutbox guards its map
 * with a mutex because records and reads can come from different threads.
 */
#include "auth/mailer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "rest/values.hpp"
#include "store/database.hpp"

namespace velliq::auth {

void DevOutbox::record(const std::string& email, const std::string& code) {
  {
    std::lock_guard lock(mutex_);
    messages_[email].emplace_back(code, rest::now_timestamptz());
  }
  // Printing happens after the lock is released, so slow console output does not hold up other
  // threads.
  std::cout << "Sign-in code for " << email << ": " << code << std::endl;
}

nlohmann::json DevOutbox::messages_for(const std::string& email) const {
  std::lock_guard lock(mutex_);
  nlohmann::json out{{"email", email}, {"latest", nullptr}, {"messages", nlohmann::json::array()}};
  auto it = messages_.find(email);
  if (it == messages_.end()) return out;
  for (const auto& [code, sent_at] : it->second) out["messages"].push_back({{"code", code}, {"sent_at", sent_at}});
  // latest is the most recent code and stays null for an address with no mail.
  if (!it->second.empty()) out["latest"] = it->second.back().first;
  return out;
}

std::string compose_code_mail(const std::string& from, const std::string& to, const std::string& code) {
  // Headers end in CRLF and an empty line separates them from the plain-text body; the recipient
  // is wrapped in angle brackets.
  return "From: " + from + "\r\nTo: <" + to +
         ">\r\nSubject: Your Velliq sign-in code\r\n"
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
         "Your Velliq sign-in code is " +
         code +
         "\r\n\r\n"
         "It is valid for one hour and can be used once. If you did not ask for it, ignore this mail.\r\n";
}

namespace {

class OutboxMailer final : public Mailer {
public:
  explicit OutboxMailer(DevOutbox& outbox) : outbox_(outbox) {}
  void send(const std::string& to, const std::string& code, std::function<void(std::string)> done) override {
    outbox_.record(to, code);
    // Completes synchronously with an empty error, meaning success.
    done("");
  }

private:
  DevOutbox& outbox_;
};

class NoMailer final : public Mailer {
public:
  void send(const std::string&, const std::string&, std::function<void(std::string)> done) override {
    done("no mail relay is configured");
  }
};

// The address inside "Name <addr>" or the text itself.
std::string bare_address(const std::string& from) {
  const auto open = from.find('<');
  const auto close = from.find('>', open);
  // Without a bracket pair the whole text is used; find from npos also returns npos, so a missing
  // '<' falls through.
  if (open != std::string::npos && close != std::string::npos) return from.substr(open + 1, close - open - 1);
  return from;
}

class SmtpMailer final : public Mailer {
  static bool relay_is_loopback(const std::string& url) {
    std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), curl_url_cleanup);
    // An unparsable URL or a missing host counts as not loopback, which makes TLS mandatory below.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return false;
    const bool loopback = is_loopback_host(host);
    curl_free(host);
    return loopback;
  }

public:
  SmtpMailer(const Settings& s, DevOutbox* outbox) : settings_(s), outbox_(outbox) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
  }
  ~SmtpMailer() override {
    worker_.reset(); // finish queued deliveries first
    curl_global_cleanup();
  }

  void send(const std::string& to, const std::string& code, std::function<void(std::string)> done) override {
    // The outbox copy is kept before queueing, so it holds the code even if delivery later fails.
    if (outbox_) outbox_->record(to, code);
    // A slow or unreachable relay must not let waiting mails pile up without
    // bound: beyond the limit the request fails at once and may be retried.
    auto job = [this, to, code, done] { done(deliver(to, code)); };
    if (!worker_->try_post(std::move(job), settings_.mail_queue_limit)) {
      std::cerr << "velliq-server: mail queue is full; a code to " << masked_address(to) << " was not sent"
                << std::endl;
      done("the mail queue is full");
    }
  }

private:
  struct Upload {
    std::string text;
    std::size_t offset = 0;
  };

  static std::size_t read_chunk(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    // Returning 0 once offset reaches the end tells libcurl the message is complete.
    const std::size_t n = std::min(size * count, up->text.size() - up->offset);
    std::memcpy(buffer, up->text.data() + up->offset, n);
    up->offset += n;
    return n;
  }

  std::string deliver(const std::string& to, const std::string& code) {
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return "cannot start the mail client";
    // upload lives on this stack frame, which is enough because curl_easy_perform reads it
    // synchronously before returning.
    Upload upload{compose_code_mail(settings_.smtp_from, to, code)};
    const std::string sender = "<" + bare_address(settings_.smtp_from) + ">";
    const std::string recipient = "<" + to + ">";
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> recipients(curl_slist_append(nullptr, recipient.c_str()),
                                                                  curl_slist_free_all);
    curl_easy_setopt(curl.get(), CURLOPT_URL, settings_.smtp_url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, sender.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, &SmtpMailer::read_chunk);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    // Codes travel encrypted: STARTTLS is required unless the relay is on
    // this machine (smtps:// is encrypted from the start either way).
    curl_easy_setopt(curl.get(), CURLOPT_USE_SSL,
                     static_cast<long>(relay_is_loopback(settings_.smtp_url) ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    // NOSIGNAL keeps libcurl from using signals for timeouts, which matters on a worker thread;
    // the whole transfer is capped at 30 seconds.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    if (!settings_.smtp_user.empty()) {
      curl_easy_setopt(curl.get(), CURLOPT_USERNAME, settings_.smtp_user.c_str());
      curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, settings_.smtp_password.c_str());
    }
    const CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK) {
      std::cerr << "velliq-server: mail to " << masked_address(to) << " failed: " << curl_easy_strerror(rc)
                << std::endl;
      return curl_easy_strerror(rc);
    }
    return "";
  }

  const Settings& settings_;
  DevOutbox* outbox_;
  std::unique_ptr<store::Worker> worker_ = std::make_unique<store::Worker>();
};

} // namespace

std::string masked_address(const std::string& email) {
  const auto at = email.rfind('@');
  if (at == std::string::npos) return "***";
  return email.substr(0, std::min<std::size_t>(1, at)) + "***" + email.substr(at);
}

std::unique_ptr<Mailer> make_mailer(const Settings& settings, DevOutbox* outbox) {
  // A configured SMTP URL wins over the outbox, which wins over the stub.
  if (!settings.smtp_url.empty()) return std::make_unique<SmtpMailer>(settings, outbox);
  if (outbox) return std::make_unique<OutboxMailer>(*outbox);
  return std::make_unique<NoMailer>();
}

} // namespace velliq::auth
