#pragma once
// WKWebView: a view that loads and shows web pages, over WebKitGTK's
// WebKitWebView. It asks its navigation delegate whether to go where a page
// leads and to show what arrives, tells it how loading goes, and asks its
// user-interface delegate to answer page dialogs; it takes pictures of its
// visible area. It never downloads: a reply it cannot show ends the load, and
// a download started anyway is cancelled. Main thread only.
//
// The view owns its engine (a WebKitWebView) from the start, or from its
// first ensureEngine when made with EngineLater; the first engine made opens
// the engine's library (WKWebViewEngine.h). While the view is in
// no shown window, the widget lives in a never-shown GTK window of its own
// and is allocated the view's frame size there, so a page loads and is
// photographed at that size without ever being on screen.
//
// Without the engine (its library could not be opened) the view is an empty
// widget: loads fail with WebKitErrorDomain WebKitErrorWebEngineUnavailable,
// scripts and snapshots with the same error, all later on the main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSUserInterfaceValidations.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/WebKit/WKWebViewConfiguration.h"
#include "Platform/WebKit/WKWebViewEngine.h"

typedef struct _WebKitWebView WebKitWebView;

namespace webkit {

class WKWebView;

// The errors of page policies keep WebKitGTK's domain, but for one: the
// load that a policy decision ended (a reply the view cannot show, which it
// never downloads) is "WebKitErrorDomain" 102, as callers test for it.
inline constexpr const char* WebKitErrorDomain = "WebKitErrorDomain";
inline constexpr int WebKitErrorFrameLoadInterruptedByPolicyChange = 102;
// The web engine's library could not be opened: nothing loads.
inline constexpr int WebKitErrorWebEngineUnavailable = 1;
// The process that rendered a view's page ended.
inline constexpr int WebKitErrorWebContentProcessTerminated = 2;
// The error of a load, script or snapshot of a view without its engine.
foundation::Error webEngineUnavailableError(const std::optional<foundation::URL>& url = std::nullopt);
// A load stopped before it ended (stopLoading, or another load in its place).
inline constexpr const char* WebKitNetworkErrorDomain = "WebKitNetworkError";
inline constexpr int WebKitNetworkErrorCancelled = 302;

// One load: started by `loadRequest` or `loadHTMLString`, or by the page
// itself (a link, a form, a script). The URL is the one asked for; none for
// an HTML text loaded without a base URL.
class WKNavigation {
 public:
  explicit WKNavigation(std::optional<foundation::URL> url) : url_(std::move(url)) {}
  const std::optional<foundation::URL>& url() const { return url_; }
  // "<WKNavigation: http://host/page>", "<WKNavigation: no URL>"
  std::string description() const;

 private:
  std::optional<foundation::URL> url_;
};

struct WKFrameInfo {
  bool isMainFrame = true;
};

// What made the web view want to go somewhere.
enum class WKNavigationType { linkActivated = 0, formSubmitted = 1, backForward = 2, reload = 3, formResubmitted = 4, other = -1 };

// A navigation the web view asks about before it starts: the request and its
// cause. A request for a new window (a link with a target) has no target
// frame.
struct WKNavigationAction {
  std::optional<foundation::URL> url;
  std::string httpMethod = "GET";
  WKNavigationType navigationType = WKNavigationType::other;
  std::optional<WKFrameInfo> targetFrame = WKFrameInfo{};
  // "<WKNavigationAction: linkActivated GET http://host/page>", with
  // " new window" when there is no target frame.
  std::string description() const;
};

// A reply the web view asks about before it shows it.
struct WKNavigationResponse {
  std::optional<foundation::URL> url;
  int statusCode = 0;
  std::string mimeType;
  // -1 when the reply does not say.
  std::int64_t expectedContentLength = -1;
  bool isForMainFrame = true;
  // Whether the web view can show a reply of this type; one it cannot is
  // never downloaded (allowing it ends the load instead).
  bool canShowMIMEType = true;
  // "<WKNavigationResponse: 200 text/html http://host/page>"
  std::string description() const;
};

enum class WKNavigationActionPolicy { cancel = 0, allow = 1 };
enum class WKNavigationResponsePolicy { cancel = 0, allow = 1 };

// Why the process that renders a view's pages ended: it crashed (or was
// killed: the kernel's out-of-memory killer, a signal), it passed the memory
// limit the engine sets it, or the program ended it.
enum class WKWebContentProcessTerminationReason { crashed, exceededMemoryLimit, terminatedByClient };
// "crashed or was killed", "exceeded its memory limit", "was ended by the
// program": for a log line after "the web process ".
const char* descriptionOf(WKWebContentProcessTerminationReason reason);
// The reason as an error to show (WebKitErrorDomain
// WebKitErrorWebContentProcessTerminated), its description one sentence
// without a full stop: "The web engine's process crashed or was killed".
foundation::Error webContentProcessTerminatedError(WKWebContentProcessTerminationReason reason);

struct WKOpenPanelParameters {
  bool allowsMultipleSelection = false;
  bool allowsDirectories = false;
};

// Every notice has a default that does nothing, every question one that
// answers allow. A load ends with exactly one of finish, fail and
// provisional fail: a page that failed is not also reported finished.
class WKNavigationDelegate {
 public:
  virtual ~WKNavigationDelegate() = default;
  // Each decision handler must be called once, now or later on the main
  // thread; the load waits until it is. A handler dropped unanswered cancels.
  virtual void webView_decidePolicyForNavigationAction_decisionHandler(
      const std::shared_ptr<WKWebView>&, const WKNavigationAction&,
      std::function<void(WKNavigationActionPolicy)> decisionHandler) {
    decisionHandler(WKNavigationActionPolicy::allow);
  }
  virtual void webView_decidePolicyForNavigationResponse_decisionHandler(
      const std::shared_ptr<WKWebView>&, const WKNavigationResponse&,
      std::function<void(WKNavigationResponsePolicy)> decisionHandler) {
    decisionHandler(WKNavigationResponsePolicy::allow);
  }
  // The load started; nothing has arrived yet.
  virtual void webView_didStartProvisionalNavigation(const std::shared_ptr<WKWebView>&,
                                                     const std::shared_ptr<WKNavigation>&) {}
  // The server sent the load on to another URL.
  virtual void webView_didReceiveServerRedirectForProvisionalNavigation(const std::shared_ptr<WKWebView>&,
                                                                        const std::shared_ptr<WKNavigation>&) {}
  // The page's content started to arrive.
  virtual void webView_didCommitNavigation(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&) {}
  virtual void webView_didFinishNavigation(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&) {}
  // The load failed after its content started to arrive.
  virtual void webView_didFailNavigation_withError(const std::shared_ptr<WKWebView>&,
                                                   const std::shared_ptr<WKNavigation>&, const foundation::Error&) {}
  // The load failed before any content arrived (host unreachable, refused…).
  virtual void webView_didFailProvisionalNavigation_withError(const std::shared_ptr<WKWebView>&,
                                                              const std::shared_ptr<WKNavigation>&,
                                                              const foundation::Error&) {}
  // The process that renders the pages ended (crashed, killed, or ended on
  // purpose), for the reason given; no further navigation notice comes for
  // the load under way. The view shows nothing live until it loads again
  // (which starts a new process).
  virtual void webViewWebContentProcessDidTerminate(const std::shared_ptr<WKWebView>&,
                                                    WKWebContentProcessTerminationReason) {}
};

// Page dialogs. Each completion handler must be called once; the page waits
// until it is. Without a delegate, alerts are acknowledged, confirmations
// answered false, text inputs answered with no text and open panels with no
// files, all at once.
class WKUIDelegate {
 public:
  virtual ~WKUIDelegate() = default;
  virtual void webView_runJavaScriptAlertPanelWithMessage_initiatedByFrame_completionHandler(
      const std::shared_ptr<WKWebView>&, const std::string& message, const WKFrameInfo& frame,
      std::function<void()> completionHandler);
  virtual void webView_runJavaScriptConfirmPanelWithMessage_initiatedByFrame_completionHandler(
      const std::shared_ptr<WKWebView>&, const std::string& message, const WKFrameInfo& frame,
      std::function<void(bool)> completionHandler);
  virtual void webView_runJavaScriptTextInputPanelWithPrompt_defaultText_initiatedByFrame_completionHandler(
      const std::shared_ptr<WKWebView>&, const std::string& prompt, const std::optional<std::string>& defaultText,
      const WKFrameInfo& frame, std::function<void(std::optional<std::string>)> completionHandler);
  virtual void webView_runOpenPanelWithParameters_initiatedByFrame_completionHandler(
      const std::shared_ptr<WKWebView>&, const WKOpenPanelParameters& parameters, const WKFrameInfo& frame,
      std::function<void(std::optional<std::vector<foundation::URL>>)> completionHandler);
};

struct WKSnapshotConfiguration {
  // The part of the view to photograph; none for the whole visible area.
  // Only the whole visible area can be taken here.
  std::optional<appkit::NSRect> rect;
  // Wait for the page's pending layout and drawing first (always so here).
  bool afterScreenUpdates = true;
};

// The errors of WebKitGTK's loads and snapshots keep their GLib domain
// ("WebKitNetworkError", "WebKitPolicyError", "g-io-error-quark", …), code and
// message; the one exception is the interruption by a policy decision
// (WebKitErrorDomain above).

class WKWebView : public appkit::NSView, public appkit::NSUserInterfaceValidations {
  APPKIT_CLASS(WKWebView, appkit::NSView)

  WKWebView(appkit::NSRect frame, const WKWebViewConfiguration& configuration);
  // The engine is made by the first ensureEngine, not now (opening the
  // engine's library and making the engine take long): until then the view
  // is as one that let its engine go.
  struct EngineLater {};
  WKWebView(appkit::NSRect frame, const WKWebViewConfiguration& configuration, EngineLater);
  ~WKWebView() override;

  const WKWebViewConfiguration& configuration() const { return configuration_; }

  std::shared_ptr<WKNavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
  void setNavigationDelegate(const std::shared_ptr<WKNavigationDelegate>& delegate) { navigationDelegate_ = delegate; }
  std::shared_ptr<WKUIDelegate> UIDelegate() const { return uiDelegate_.lock(); }
  void setUIDelegate(const std::shared_ptr<WKUIDelegate>& delegate) { uiDelegate_ = delegate; }

  // Starts loading the request's URL. The request's time-out is the time the
  // load may go without progress (a new event or more data): then it stops
  // and fails with NSURLErrorDomain -1001. The cache policy is WebKit's own.
  std::shared_ptr<WKNavigation> loadRequest(const foundation::URLRequest& request);
  // Shows the HTML text; its relative links resolve against the base URL.
  // A text moved in is handed to the engine as it is: a large page costs
  // the main thread no copy of its own.
  std::shared_ptr<WKNavigation> loadHTMLString(std::string html, const std::optional<foundation::URL>& baseURL);
  void stopLoading();
  // Loads the current page again (a navigation of type reload).
  void reload();
  bool isLoading() const;
  std::optional<foundation::URL> URL() const;
  // The page's title; none before a page has one.
  std::optional<std::string> title() const;
  // Called on the main thread after every change of `title`, until removed.
  using TitleObserverID = std::uint64_t;
  TitleObserverID addTitleObserver(std::function<void()> observer);
  void removeTitleObserver(TitleObserverID id);

  // Runs the JavaScript expression in the main frame of the current page.
  // The handler gets its value (numbers as doubles, texts, booleans; nil
  // for null, undefined and other objects) or an error (an exception, a
  // page that is gone), later, on the main thread, also when the view is
  // gone by then. It runs even when the page's own scripts may not.
  using EvaluationHandler = std::function<void(foundation::AnyValue, std::optional<foundation::Error>)>;
  void evaluateJavaScript(const std::string& script, EvaluationHandler completionHandler);
  // The user agent the pages see in place of the view's own; none or an
  // empty text gives the own one back. Bytes that a header cannot carry
  // (beyond visible ASCII) are sent percent-encoded: "Kitté" as "Kitt%C3%A9".
  const std::optional<std::string>& customUserAgent() const { return customUserAgent_; }
  void setCustomUserAgent(const std::optional<std::string>& agent);
  // The user agent the pages see.
  std::string customUserAgentOrDefault() const;

  // Photographs the visible area as it is laid out now; the handler gets
  // the picture (one pixel per point at the view's size) or an error, later,
  // on the main thread, also when the view is gone by then.
  void takeSnapshotWithConfiguration(
      const WKSnapshotConfiguration& configuration,
      std::function<void(std::shared_ptr<appkit::NSImage>, std::optional<foundation::Error>)> completionHandler);

  // The view takes the keyboard (a click, Tab): its page moves it among
  // its links and acts on the keys it answers; the keys it leaves go on
  // along the responder chain, to the view's page (menu commands too).
  bool acceptsFirstResponder() const override { return true; }
  // The wheel over the view scrolls its page (what the page cannot scroll
  // goes on to the scroll view around the view); without the engine there
  // is no page, and the wheel goes along the responder chain.
  bool leavesScrollWheelToWidget(const appkit::NSEvent&) const override { return hasEngine(); }
  // Copies what the page has selected (its text, or the text selected in
  // a focused field) when it holds a selection; otherwise the command goes
  // on along the responder chain (the page around the view copies what it
  // shows). Ctrl+C in the view is this command. The page answers later:
  // the copy, or the command passed on, follows on the main thread.
  void copy(const std::shared_ptr<appkit::NSObject>& sender);
  // Copy is enabled as the command beyond the view is (the view's own
  // selection is only known when the page answers), and when nothing
  // beyond answers it.
  bool validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) override;

  void setFrameSize(appkit::NSSize size) override;
  std::unique_ptr<appkit::ViewPeer> makePeer() override;

  // The widget that shows the page (the engine's, or an empty one without
  // it).
  GtkWidget* widget() const;
  // Whether the view has its engine.
  bool hasEngine() const { return engine_ != nullptr; }
  // The WebKitGTK widget, for tests that need the engine itself (such as
  // ending its web process); defined in the engine's library, which such a
  // test links. Null without the engine.
  WebKitWebView* webKitWebView() const;

  // Lets the engine go: its web process may end when no other view uses
  // it. The view shows nothing until ensureEngine; loads meanwhile fail as
  // without an engine.
  void releaseEngine();
  // Makes the engine again after releaseEngine, or the first time for a
  // view made with EngineLater (a fresh page, no history); false when there
  // is none (never made, or not made again).
  bool ensureEngine();

  // --- For the engine
  // The title changed: the observers hear it.
  void titleDidChange();
  WKWebViewEngine* engine() const { return engine_.get(); }

 protected:
  // The widget that shows the page changed (the engine let go or made
  // again): what a subclass added to it goes onto the new one.
  virtual void widgetDidChange() {}

 private:
  std::shared_ptr<WKWebView> self() { return sharedAs<WKWebView>(); }
  void makePlaceholder();
  void replacePeerKeepingFirstResponder();
  // Without the engine: the load fails, later on the main thread.
  std::shared_ptr<WKNavigation> failWithoutEngine(std::optional<foundation::URL> url);

  WKWebViewConfiguration configuration_;
  std::weak_ptr<WKNavigationDelegate> navigationDelegate_;
  std::weak_ptr<WKUIDelegate> uiDelegate_;
  std::unique_ptr<WKWebViewEngine> engine_;
  // The empty widget that stands for the page without the engine.
  GtkWidget* placeholder_ = nullptr;
  // The engine was let go (or not made yet) and may be made again.
  bool engineReleased_ = false;
  // The configuration's related view, for an engine made later.
  std::weak_ptr<WKWebView> relatedLater_;
  std::optional<std::string> customUserAgent_;
  std::vector<std::pair<TitleObserverID, std::function<void()>>> titleObservers_;
  TitleObserverID nextTitleObserver_ = 1;
};

}  // namespace webkit
