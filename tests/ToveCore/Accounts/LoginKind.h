/*
 * Sends one login request through the HTTP service base and turns its outcome into a service
 * state, leaving entries in the shared journal for tests to compare. connect() answers with
 * connecting at once; the completion later moves to the main queue, writes its entry and sets
 * online if the status is 200. A challenge takes the other path, through receiveAuthRequest(). The
 * login() handler is the server's end of the same exchange, and loginURL() must hold the server's
 * address before a service connects.
 */
#pragma once
// A service kind that logs in against the fixture server: its connect step
// sends a GET with Basic credentials (the account's login and password) to
// `loginURL()`; 200 makes it online, a challenge takes it offline with
// authenticationFailed. Its calls go to the journal.

#include <glib.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLSessionDataTask.h"
#include "ToveCore/Accounts/ToveBasicHTTPService.h"
#include "tests/ToveCore/Accounts/ServiceTestSupport.h"
#include "tests/support/HttpFixtures.h"

namespace tove::testing {

class HTTPAccount : public TestAccount {
 public:
  using TestAccount::TestAccount;
  // Returns the concrete class, as LoginKind is built on ToveBasicHTTPService<HTTPAccount> and
  // works with accounts of this type.
  static std::shared_ptr<HTTPAccount> withUUID(const foundation::UUID& uuid, const ToveServiceID& kind,
                                               const foundation::AnyDictionary& configuration) {
    return std::make_shared<HTTPAccount>(kind, uuid, configuration, true);
  }
};

// Logs in with a GET carrying Basic credentials: 200 is online; a challenge
// takes it offline with authenticationFailed.
class LoginKind : public ToveServiceAdoption<LoginKind, ToveBasicHTTPService<HTTPAccount>> {
 public:
  using ToveServiceAdoption::ToveServiceAdoption;
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.test.login"); }
  // One string for the whole process, handed out by reference so that a test can assign to it.
  // connect() reads it on each call, so a change applies from the next login on.
  static std::string& loginURL() {
    static std::string url;
    return url;
  }
  void start() override { resume(); }
  void stop() override { ToveBasicHTTPService::stop(); }

  ToveServiceState connect(const std::string& password) override {
    auto request = foundation::URLRequest::withURL(*foundation::URL::withString(loginURL()));
    // The account must have a keychain account name, as the optional is dereferenced here. For
    // erin the pair is "erin:open sesame".
    std::string pair = *account->keychainAccount() + ":" + password;
    // GLib allocates the encoded string. The concatenation below copies it, so it can be released
    // right after the header is set.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
    request.setValue(std::string("Basic ") + encoded, "Authorization");
    g_free(encoded);
    // The completion may run after the service has gone. A weak reference keeps the request from
    // prolonging the service's life; in that case nothing is journaled or set.
    std::weak_ptr<LoginKind> weak = std::static_pointer_cast<LoginKind>(shared_from_this());
    httpSession()
        ->dataTask(request,
                   [weak](std::optional<foundation::Data>, std::shared_ptr<foundation::URLResponse> response,
                          std::optional<foundation::Error> error) {
                     auto http = std::dynamic_pointer_cast<foundation::HTTPURLResponse>(response);
                     // Without an HTTP response the status is 0, and without a platform error the
                     // code is 0, so a successful login is journaled as "completed:200:0".
                     int status = http ? http->statusCode() : 0;
                     const auto* platform = error ? error->as<foundation::NSError>() : nullptr;
                     int code = platform ? platform->code() : 0;
                     // Only plain numbers and the weak reference cross to the main queue, where
                     // the journal entry and the state change are made.
                     dispatch::DispatchQueue::main()->async([weak, status, code] {
                       auto self = weak.lock();
                       if (!self) return;
                       journal().push_back("completed:" + std::to_string(status) + ":" + std::to_string(code));
                       if (status == 200) self->setState(ToveServiceState::online{foundation::Date::now()});
                     });
                   })
        ->resume();
    return ToveServiceState::connecting{foundation::Date::now()};
  }
  void receiveAuthRequest(const Challenge&) override {
    journal().push_back(std::string("receiveAuthRequest:") + (dispatch::isMainThread() ? "main" : "other"));
    goOffline(ToveServiceError::authenticationFailed());
  }
  void moveDownloadedFile(const std::shared_ptr<foundation::URLSessionDownloadTask>&, const foundation::URL& location) override {
    std::ifstream in(location.path());
    std::stringstream contents;
    contents << in.rdbuf();
    // The file is read before the lock is taken, so the mutex is held just for the assignment.
    // Code that reads the pair while a download may still finish has to hold it too.
    std::lock_guard lock(mutex);
    downloaded = {location.path(), contents.str()};
  }

  std::mutex mutex;
  std::pair<std::string, std::string> downloaded;
};

// 200 for the user "erin" with the password "open sesame", else 401 with a
// Basic challenge.
inline wendaro::testing::FixtureReply login(const wendaro::testing::RecordedRequest& request) {
  // The length 16 is 4 for "erin", 1 for the colon and 11 for "open sesame", without the
  // terminating zero, so the result equals what connect() encodes.
  gchar* expected = g_base64_encode(reinterpret_cast<const guchar*>("erin:open sesame"), 16);
  bool allowed = request.header("Authorization") == std::string("Basic ") + expected;
  g_free(expected);
  if (allowed) return wendaro::testing::FixtureReply::text("hello");
  return wendaro::testing::FixtureReply::text("no", 401).withHeader("WWW-Authenticate", "Basic realm=\"service\"");
}

}  // namespace tove::testing
