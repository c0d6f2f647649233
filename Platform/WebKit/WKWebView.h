#pragma once
// WKWebView: a view that loads and shows web pages, over WebKitGTK's
// WebKitWebView. It tells its navigation delegate how loading goes and asks
// its user-interface delegate to answer page dialogs; it takes pictures of
// its visible area. Main thread only.
//
// The view owns its WebKitWebView from the start. While the view is in no
// shown window, the widget lives in a never-shown GTK window of its own and
// is allocated the view's frame size there, so a page loads and is
// photographed at that size without ever being on screen.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/WebKit/WKWebViewConfiguration.h"

namespace webkit {

class WKWebView;

// One load, as `loadRequest` started it.
class WKNavigation {
 public:
  explicit WKNavigation(foundation::URL url) : url_(std::move(url)) {}
  const foundation::URL& url() const { return url_; }

 private:
  foundation::URL url_;
};

struct WKFrameInfo {
  bool isMainFrame = true;
};

struct WKOpenPanelParameters {
  bool allowsMultipleSelection = false;
  bool allowsDirectories = false;
};

// Every notice has a default that does nothing. A load ends with exactly one
// of finish, fail and provisional fail: a page that failed is not also
// reported finished.
class WKNavigationDelegate {
 public:
  virtual ~WKNavigationDelegate() = default;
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
  // purpose); no further navigation notice comes for the load under way.
  virtual void webViewWebContentProcessDidTerminate(const std::shared_ptr<WKWebView>&) {}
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
// message.
foundation::Error errorOfGError(const GError* error, const std::optional<std::string>& failingURL = std::nullopt);

class WKWebView : public appkit::NSView {
  APPKIT_CLASS(WKWebView, appkit::NSView)

  WKWebView(appkit::NSRect frame, const WKWebViewConfiguration& configuration);
  ~WKWebView() override;

  const WKWebViewConfiguration& configuration() const { return configuration_; }

  std::shared_ptr<WKNavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
  void setNavigationDelegate(const std::shared_ptr<WKNavigationDelegate>& delegate) { navigationDelegate_ = delegate; }
  std::shared_ptr<WKUIDelegate> UIDelegate() const { return uiDelegate_.lock(); }
  void setUIDelegate(const std::shared_ptr<WKUIDelegate>& delegate) { uiDelegate_ = delegate; }

  // Starts loading the request's URL (the request's time-out and cache
  // policy are not WebKitGTK's to follow: a load has no time limit).
  std::shared_ptr<WKNavigation> loadRequest(const foundation::URLRequest& request);
  void stopLoading();
  bool isLoading() const;
  std::optional<foundation::URL> URL() const;
  // The user agent the pages see.
  std::string customUserAgentOrDefault() const;

  // Photographs the visible area as it is laid out now; the handler gets
  // the picture (one pixel per point at the view's size) or an error, later,
  // on the main thread, also when the view is gone by then.
  void takeSnapshotWithConfiguration(
      const WKSnapshotConfiguration& configuration,
      std::function<void(std::shared_ptr<appkit::NSImage>, std::optional<foundation::Error>)> completionHandler);

  void setFrameSize(appkit::NSSize size) override;
  std::unique_ptr<appkit::ViewPeer> makePeer() override;

  // The WebKitGTK widget, for tests that need the engine itself (such as
  // ending its web process).
  WebKitWebView* webKitWebView() const { return webView_; }

 private:
  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  static void webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean runFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);

  std::shared_ptr<WKWebView> self() { return sharedAs<WKWebView>(); }
  // Puts the widget into the off-screen window when no peer holds it, and
  // gives it the view's size.
  void allocateOffscreen();

  WKWebViewConfiguration configuration_;
  std::weak_ptr<WKNavigationDelegate> navigationDelegate_;
  std::weak_ptr<WKUIDelegate> uiDelegate_;
  WebKitWebView* webView_ = nullptr;
  GtkWidget* offscreenWindow_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::shared_ptr<WKNavigation> navigation_;
  // The load under way failed: its FINISHED event is no success.
  bool loadFailed_ = false;
};

}  // namespace webkit
