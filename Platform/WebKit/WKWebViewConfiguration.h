#pragma once
// What a web view is made with: the name added to its user agent, the user
// scripts its pages run, and its page preferences.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace webkit {

enum class WKUserScriptInjectionTime { atDocumentStart, atDocumentEnd };

// JavaScript that runs in every page the web view loads.
struct WKUserScript {
  std::string source;
  WKUserScriptInjectionTime injectionTime = WKUserScriptInjectionTime::atDocumentEnd;
  bool forMainFrameOnly = true;
};

class WKUserContentController {
 public:
  void addUserScript(WKUserScript script) { userScripts_.push_back(std::move(script)); }
  void removeAllUserScripts() { userScripts_.clear(); }
  const std::vector<WKUserScript>& userScripts() const { return userScripts_; }

 private:
  std::vector<WKUserScript> userScripts_;
};

// The desktop mode is the only one a Linux web view has.
enum class WKContentMode { recommended, mobile, desktop };

struct WKWebpagePreferences {
  WKContentMode preferredContentMode = WKContentMode::recommended;
};

// AirPlay has no counterpart here: its flag is only recorded.
struct WKWebViewConfiguration {
  // Added to the user agent ("… Catalog").
  std::optional<std::string> applicationNameForUserAgent;
  bool allowsAirPlayForMediaPlayback = true;
  WKWebpagePreferences defaultWebpagePreferences;
  std::shared_ptr<WKUserContentController> userContentController = std::make_shared<WKUserContentController>();
};

}  // namespace webkit
