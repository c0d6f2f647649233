#pragma once
// Renders one web page in a web view that no user sees and returns a picture
// of it: the page loads in a never-shown window at `fetchSize`, an optional
// script tidies it at the end of loading, and the visible area is taken as
// soon as loading finished, redrawn at `scaleSize` when that is set. Page
// dialogs are answered at once. Runs on the main thread: put it on the main
// operation queue.
//
// Every run ends: besides a failed load, a load whose page has not started to
// arrive 60 seconds after the start, a run still going after 90 seconds, and
// an ended web process fail with `navigation` and stop the load. Only http
// and https pages are loaded: any other URL (a file, a script) fails with
// `navigation` at once, without a web view.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/Foundation/URL.h"
#include "Platform/WebKit/WKWebView.h"

namespace wendaro {

class SnapWKOperation : public basalt::OvAsyncOutputOperation<std::shared_ptr<appkit::NSImage>>,
                        public webkit::WKNavigationDelegate,
                        public webkit::WKUIDelegate {
 public:
  class SnapshotError : public foundation::ErrorType {
   public:
    enum class Case { navigation, snapshot, noOutput };
    // Loading the page failed.
    static SnapshotError navigation(foundation::Error error) { return SnapshotError(Case::navigation, std::move(error)); }
    // Taking the picture reported an error.
    static SnapshotError snapshot(foundation::Error error) { return SnapshotError(Case::snapshot, std::move(error)); }
    // Taking the picture gave neither a picture nor an error.
    static SnapshotError noOutput() { return SnapshotError(Case::noOutput, std::nullopt); }
    Case kind() const { return kind_; }
    const std::optional<foundation::Error>& error() const { return error_; }
    // "navigation(<error>)", "noOutput"
    std::string description() const override;

   private:
    SnapshotError(Case kind, std::optional<foundation::Error> error) : kind_(kind), error_(std::move(error)) {}
    Case kind_;
    std::optional<foundation::Error> error_;
  };

  // Why a load was given up (carried by SnapshotError::navigation).
  class PageLoadError : public foundation::ErrorType {
   public:
    enum class Case { notCommitted, notFinished, webContentProcessTerminated, notAWebAddress };
    explicit PageLoadError(Case kind, std::chrono::milliseconds limit = {}) : kind_(kind), limit_(limit) {}
    Case kind() const { return kind_; }
    // "the page did not start to load within 60 seconds", "the snapshot did
    // not finish within 90 seconds", "the web content process terminated",
    // "the address is no http or https address"
    std::string description() const override;

   private:
    Case kind_;
    std::chrono::milliseconds limit_;
  };

  struct Limits {
    // From the start until the page starts to arrive.
    std::chrono::milliseconds commit = std::chrono::seconds(60);
    // From the start until the picture.
    std::chrono::milliseconds overall = std::chrono::seconds(90);
  };

  // An output size equal to the rendering size is kept as none.
  SnapWKOperation(foundation::URL url, std::optional<appkit::NSSize> scaleSize, std::optional<std::string> cleanupScript,
                  appkit::NSSize fetchSize);

  const appkit::NSSize fetchSize;
  const std::optional<appkit::NSSize> scaleSize;
  const foundation::URL url;
  const std::optional<std::string> cleanupScript;

  // Made on first use; none once released (after the finish).
  std::shared_ptr<appkit::NSWindow> snapshotWindow();
  std::shared_ptr<webkit::WKWebView> snapshotWebView();
  // Whether the window and web view have been let go (they are not made again).
  bool released() const { return released_; }

  // Tests shorten the limits with this; set before the operation runs.
  void setLimitsForTesting(Limits limits) { limits_ = limits; }

  void asyncMain(std::function<void()> finished) override;
  // Finishes, then releases the web view and the window.
  void finish() override;
  using OvOutputOperation::finish;

  // The configuration of the web view: "Catalog" in its user agent, the
  // desktop content mode, and the clean-up script (when set) at the end of
  // the document, in the main frame only.
  webkit::WKWebViewConfiguration makeConfiguration() const;

  // WKNavigationDelegate
  void webView_didCommitNavigation(const std::shared_ptr<webkit::WKWebView>&,
                                   const std::shared_ptr<webkit::WKNavigation>&) override;
  void webView_didFinishNavigation(const std::shared_ptr<webkit::WKWebView>&,
                                   const std::shared_ptr<webkit::WKNavigation>&) override;
  void webView_didFailNavigation_withError(const std::shared_ptr<webkit::WKWebView>&,
                                           const std::shared_ptr<webkit::WKNavigation>&,
                                           const foundation::Error& error) override;
  void webView_didFailProvisionalNavigation_withError(const std::shared_ptr<webkit::WKWebView>&,
                                                      const std::shared_ptr<webkit::WKNavigation>&,
                                                      const foundation::Error& error) override;
  void webViewWebContentProcessDidTerminate(const std::shared_ptr<webkit::WKWebView>&,
                                            webkit::WKWebContentProcessTerminationReason) override;

  // WKUIDelegate: nothing is shown; alerts are acknowledged, confirmations
  // answered false, text inputs with no text, open panels with no files.
  void webView_runJavaScriptAlertPanelWithMessage_initiatedByFrame_completionHandler(
      const std::shared_ptr<webkit::WKWebView>&, const std::string& message, const webkit::WKFrameInfo& frame,
      std::function<void()> completionHandler) override;
  void webView_runJavaScriptConfirmPanelWithMessage_initiatedByFrame_completionHandler(
      const std::shared_ptr<webkit::WKWebView>&, const std::string& message, const webkit::WKFrameInfo& frame,
      std::function<void(bool)> completionHandler) override;
  void webView_runJavaScriptTextInputPanelWithPrompt_defaultText_initiatedByFrame_completionHandler(
      const std::shared_ptr<webkit::WKWebView>&, const std::string& prompt, const std::optional<std::string>& defaultText,
      const webkit::WKFrameInfo& frame, std::function<void(std::optional<std::string>)> completionHandler) override;
  void webView_runOpenPanelWithParameters_initiatedByFrame_completionHandler(
      const std::shared_ptr<webkit::WKWebView>&, const webkit::WKOpenPanelParameters& parameters,
      const webkit::WKFrameInfo& frame,
      std::function<void(std::optional<std::vector<foundation::URL>>)> completionHandler) override;

 private:
  std::shared_ptr<SnapWKOperation> self();
  void loadPage(const foundation::URLRequest& request);
  std::shared_ptr<webkit::WKWebView> makeWebView();
  void takeSnapshot();
  void handleSnapshot(std::shared_ptr<appkit::NSImage> image, std::optional<foundation::Error> error);
  // Gives the load up: fails with `navigation` carrying the reason.
  void abandonLoad(PageLoadError reason);

  std::shared_ptr<appkit::NSWindow> snapshotWindow_;
  std::shared_ptr<webkit::WKWebView> snapshotWebView_;
  bool released_ = false;
  Limits limits_;
  std::shared_ptr<dispatch::DispatchWorkItem> commitLimit_;
  std::shared_ptr<dispatch::DispatchWorkItem> overallLimit_;
};

}  // namespace wendaro
