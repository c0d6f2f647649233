#pragma once
// What a web view is made with: the name added to its user agent, the user
// scripts its pages run, its page preferences and its data store.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/AnyValue.h"

namespace webkit {

class WKWebView;
class WKUserContentController;

enum class WKUserScriptInjectionTime { atDocumentStart, atDocumentEnd };

// JavaScript that runs in every page the web view loads.
struct WKUserScript {
  std::string source;
  WKUserScriptInjectionTime injectionTime = WKUserScriptInjectionTime::atDocumentEnd;
  bool forMainFrameOnly = true;
};

// What a user script posted with
// window.webkit.messageHandlers.NAME.postMessage(body): a number, a boolean
// or a string (anything else arrives as no value), and the view whose page
// posted it.
struct WKScriptMessage {
  foundation::AnyValue body;
  std::string name;
  std::weak_ptr<WKWebView> webView;
};

class WKScriptMessageHandler {
 public:
  virtual ~WKScriptMessageHandler() = default;
  // On the main thread.
  virtual void userContentController_didReceiveScriptMessage(WKUserContentController& controller,
                                                             const WKScriptMessage& message) = 0;
};

// Read when a view is made: scripts and handlers added later reach only the
// views made after that.
class WKUserContentController {
 public:
  void addUserScript(WKUserScript script) { userScripts_.push_back(std::move(script)); }
  void removeAllUserScripts() { userScripts_.clear(); }
  const std::vector<WKUserScript>& userScripts() const { return userScripts_; }

  // The handler answers the messages posted under the name (a second
  // handler for a name takes its place).
  void addScriptMessageHandler(std::shared_ptr<WKScriptMessageHandler> handler, const std::string& name) {
    for (auto& entry : messageHandlers_) {
      if (entry.first == name) {
        entry.second = std::move(handler);
        return;
      }
    }
    messageHandlers_.emplace_back(name, std::move(handler));
  }
  const std::vector<std::pair<std::string, std::shared_ptr<WKScriptMessageHandler>>>& scriptMessageHandlers() const {
    return messageHandlers_;
  }

 private:
  std::vector<WKUserScript> userScripts_;
  std::vector<std::pair<std::string, std::shared_ptr<WKScriptMessageHandler>>> messageHandlers_;
};

// The desktop mode is the only one a Linux web view has.
enum class WKContentMode { recommended, mobile, desktop };

struct WKWebpagePreferences {
  WKContentMode preferredContentMode = WKContentMode::recommended;
  // Off: the page's own scripts never run (its script elements, event
  // attributes and javascript: links are dropped), while user scripts and
  // the view's own evaluations still do.
  bool allowsContentJavaScript = true;
};

// Where pages keep cookies, caches and storage. The default store is the
// process's persistent one; every non-persistent store stands for one
// ephemeral session per process, in memory only and shared by the views
// made with it, so nothing of it reaches disk or the default store's pages.
class WKWebsiteDataStore {
 public:
  static std::shared_ptr<WKWebsiteDataStore> defaultDataStore();
  static std::shared_ptr<WKWebsiteDataStore> nonPersistentDataStore();
  bool isPersistent() const { return persistent_; }

  explicit WKWebsiteDataStore(bool persistent) : persistent_(persistent) {}

  // From the call on, views of the default store use the ephemeral session
  // too: for a run whose caches folder is a temporary one, removed when the
  // program ends, into which the web engine's network process would go on
  // writing its disk cache after that. Call it before the first view.
  static void keepDefaultStoreInMemory();
  // Whether a view made with the store (none: the default) keeps its data
  // in memory only.
  static bool keepsInMemory(const std::shared_ptr<WKWebsiteDataStore>& store);

 private:
  bool persistent_;
};

// AirPlay has no counterpart here: its flag is only recorded.
struct WKWebViewConfiguration {
  // Added to the user agent ("… Catalog").
  std::optional<std::string> applicationNameForUserAgent;
  bool allowsAirPlayForMediaPlayback = true;
  WKWebpagePreferences defaultWebpagePreferences;
  std::shared_ptr<WKUserContentController> userContentController = std::make_shared<WKUserContentController>();
  // None is the default store.
  std::shared_ptr<WKWebsiteDataStore> websiteDataStore;
  // A view whose web process (and network session) the new view shares,
  // when it still exists: the new view's first page then needs no process
  // started. Views share a process only within one data store.
  std::weak_ptr<WKWebView> relatedWebView;
};

}  // namespace webkit
