/*
 * Loads a web page into a web view in a window of its own, takes a picture when the navigation
 * finishes, and ends with that picture, redrawn at another size if one was asked for. asyncMain
 * starts two time limits and leaves the load to an idle callback; from there the web view's
 * delegate calls lead through takeSnapshot to handleSnapshot. Load errors, expired limits and a
 * dead web process all end in fail, and tests of isFinished let the first result stand. finish
 * takes everything down and sets released_, after which neither web view nor window is made again.
 */
#include "app/Data/Operations/SnapWKOperation.h"

#include <glib.h>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTime.h"
#include "Platform/Foundation/URLRequest.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

using appkit::NSImage;
using appkit::NSSize;
using webkit::WKWebView;

std::string SnapWKOperation::SnapshotError::description() const {
  switch (kind_) {
    case Case::navigation:
      // Read without a test, here and for the snapshot case: an error of either kind must be made
      // with an underlying error.
      return "navigation(" + error_->description() + ")";
    case Case::snapshot:
      return "snapshot(" + error_->description() + ")";
    case Case::noOutput:
      return "noOutput";
  }
  return "?";
}

std::string SnapWKOperation::PageLoadError::description() const {
  // Whole seconds are told as such, other limits in milliseconds: 60000 gives "60 seconds", 1500
  // gives "1500 milliseconds". Only the two time-out cases use it.
  auto seconds = [this] {
    auto ms = limit_.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " milliseconds";
  };
  switch (kind_) {
    case Case::notCommitted:
      return "the page did not start to load within " + seconds();
    case Case::notFinished:
      return "the snapshot did not finish within " + seconds();
    case Case::webContentProcessTerminated:
      return "the web content process terminated";
    case Case::notAWebAddress:
      return "the address is no http or https address";
  }
  return "?";
}

// A scale size equal to the fetch size is stored as none, so handleSnapshot passes the picture on
// without redrawing it: 1280 by 800 for both means no scaling. Inside the parentheses the names
// mean the parameters, not the members.
SnapWKOperation::SnapWKOperation(foundation::URL url, std::optional<NSSize> scaleSize,
                                 std::optional<std::string> cleanupScript, NSSize fetchSize)
    : fetchSize(fetchSize),
      scaleSize(scaleSize && *scaleSize == fetchSize ? std::nullopt : scaleSize),
      url(std::move(url)),
      cleanupScript(std::move(cleanupScript)) {}

// Works only while a shared_ptr owns the operation, so it must not be called from the constructor.
std::shared_ptr<SnapWKOperation> SnapWKOperation::self() {
  return std::dynamic_pointer_cast<SnapWKOperation>(shared_from_this());
}

// --- Running

void SnapWKOperation::asyncMain(std::function<void()>) {
  // Tested before the limits are made, which is why finish must cope with limits and a web view
  // that do not exist.
  if (!isWebAddress(url)) {
    // Nothing is loaded: no web view is made for it.
    fail(SnapshotError::navigation(PageLoadError(PageLoadError::Case::notAWebAddress)));
    return;
  }
  auto request = foundation::URLRequest::withURL(url, foundation::URLRequest::CachePolicy::useProtocolCachePolicy, 60);
  // The limits hold the operation weakly, so a pending timer does not keep it alive after everyone
  // else has let go.
  std::weak_ptr<SnapWKOperation> weak = self();
  // A page that never arrives or never finishes must not hold the main
  // operation queue (and the snapshot store's waiting callers) for ever.
  commitLimit_ = dispatch::DispatchWorkItem::make([weak, limit = limits_.commit] {
    if (auto op = weak.lock()) op->abandonLoad(PageLoadError(PageLoadError::Case::notCommitted, limit));
  });
  overallLimit_ = dispatch::DispatchWorkItem::make([weak, limit = limits_.overall] {
    if (auto op = weak.lock()) op->abandonLoad(PageLoadError(PageLoadError::Case::notFinished, limit));
  });
  auto after = [](std::chrono::milliseconds delay) {
    return dispatch::DispatchTime::now() + dispatch::DispatchTimeInterval::milliseconds(delay.count());
  };
  // Both limits count from here, before the idle callback has loaded anything, so a long wait for
  // a quiet main loop uses them up too.
  dispatch::DispatchQueue::main()->asyncAfter(after(limits_.commit), commitLimit_);
  dispatch::DispatchQueue::main()->asyncAfter(after(limits_.overall), overallLimit_);
  // The page loads once the main loop has nothing more urgent to do: the
  // first web view starts WebKit's processes and its drawing, which must not
  // hold back a window's first frame (pages ask for snapshots while they are
  // being built).
  struct Load {
    // A strong reference: the operation must still exist when the idle callback runs.
    std::shared_ptr<SnapWKOperation> op;
    foundation::URLRequest request;
  };
  // Runs once. After G_SOURCE_REMOVE, GLib calls the last argument, which deletes the Load, so the
  // callback itself must not delete it.
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) -> gboolean {
        auto* load = static_cast<Load*>(data);
        load->op->loadPage(load->request);
        return G_SOURCE_REMOVE;
      },
      new Load{self(), request}, +[](gpointer data) { delete static_cast<Load*>(data); });
}

void SnapWKOperation::loadPage(const foundation::URLRequest& request) {
  auto webView = snapshotWebView();
  // None when the operation finished before the idle callback ran, for example through an expired
  // limit; then nothing is loaded.
  if (!webView) return;
  webView->loadRequest(request);
}

// The order matters. released_ is set before the teardown, so a call arriving during it cannot
// make a new web view. The delegates are cleared before stopLoading, so that the stopped load does
// not report back here as a failure.
void SnapWKOperation::finish() {
  OvAsyncOperation::finish();
  if (commitLimit_) commitLimit_->cancel();
  if (overallLimit_) overallLimit_->cancel();
  released_ = true;
  if (snapshotWebView_) {
    snapshotWebView_->setNavigationDelegate(nullptr);
    snapshotWebView_->setUIDelegate(nullptr);
    // A load that was given up stops here; nobody hears of it any more.
    snapshotWebView_->stopLoading();
    snapshotWebView_->removeFromSuperview();
  }
  snapshotWebView_.reset();
  snapshotWindow_.reset();
}

void SnapWKOperation::abandonLoad(PageLoadError reason) {
  // A limit or a process end can still arrive after the result is in; it must not replace that
  // result.
  if (isFinished()) return;
  // Finishing releases the web view, which stops the load.
  fail(SnapshotError::navigation(reason));
}

// --- The web view and its window

webkit::WKWebViewConfiguration SnapWKOperation::makeConfiguration() const {
  webkit::WKWebViewConfiguration configuration;
  configuration.allowsAirPlayForMediaPlayback = false;
  configuration.applicationNameForUserAgent = "Catalog";
  configuration.defaultWebpagePreferences.preferredContentMode = webkit::WKContentMode::desktop;
  // The script runs once the main document is parsed, ahead of the finished navigation that
  // triggers the picture, so the picture shows its changes. Embedded frames do not get it.
  if (cleanupScript) {
    configuration.userContentController->addUserScript(webkit::WKUserScript{
        .source = *cleanupScript,
        .injectionTime = webkit::WKUserScriptInjectionTime::atDocumentEnd,
        .forMainFrameOnly = true,
    });
  }
  return configuration;
}

// Made on first use and then kept. The fetch size becomes its content size, and through
// makeWebView the size at which the page is laid out.
std::shared_ptr<appkit::NSWindow> SnapWKOperation::snapshotWindow() {
  if (released_) return nullptr;
  if (!snapshotWindow_) {
    snapshotWindow_ = appkit::make<appkit::NSWindow>(appkit::NSRect{{0, 0}, fetchSize}, appkit::NSWindowStyleMaskTitled,
                                                     appkit::NSBackingStoreType::buffered, false);
  }
  return snapshotWindow_;
}

std::shared_ptr<WKWebView> SnapWKOperation::snapshotWebView() {
  // Without this test a late caller would build a second web view that finish has already passed
  // by.
  if (released_) return nullptr;
  if (!snapshotWebView_) snapshotWebView_ = makeWebView();
  return snapshotWebView_;
}

std::shared_ptr<WKWebView> SnapWKOperation::makeWebView() {
  auto webView = appkit::make<WKWebView>(appkit::NSRect{}, makeConfiguration());
  webView->setTranslatesAutoresizingMaskIntoConstraints(true);
  webView->setUIDelegate(self());
  webView->setNavigationDelegate(self());
  // Cannot be null here: snapshotWebView, the caller, has already tested released_.
  auto window = snapshotWindow();
  auto content = window->contentView();
  if (!content) {
    content = appkit::make<appkit::NSView>(appkit::NSRect{{0, 0}, fetchSize});
    window->setContentView(content);
  }
  // Replaces the empty frame given at creation; the page needs a real area to lay out and draw in.
  webView->setFrame(content->bounds());
  content->addSubview(webView);
  return webView;
}

// --- The picture

void SnapWKOperation::webView_didFinishNavigation(const std::shared_ptr<WKWebView>&,
                                                  const std::shared_ptr<webkit::WKNavigation>&) {
  // A page that navigates again by itself can lead here more than once; handleSnapshot then keeps
  // the first picture.
  takeSnapshot();
}

void SnapWKOperation::takeSnapshot() {
  if (released_ || !snapshotWebView_) return;
  webkit::WKSnapshotConfiguration configuration;
  // Waits for pending changes to be drawn, so that late layout or script changes are not missed.
  configuration.afterScreenUpdates = true;
  // The callback holds the operation strongly, so it lives until the web view answers.
  snapshotWebView_->takeSnapshotWithConfiguration(
      configuration, [op = self()](std::shared_ptr<NSImage> image, std::optional<foundation::Error> error) {
        op->handleSnapshot(std::move(image), std::move(error));
      });
}

void SnapWKOperation::handleSnapshot(std::shared_ptr<NSImage> image, std::optional<foundation::Error> error) {
  // The first result stays: a later picture (or the cancelled request of a
  // released web view) changes nothing.
  if (isFinished()) return;
  // The picture decides: an error delivered along with one is ignored, and neither of the two
  // gives noOutput.
  if (!image) {
    fail(error ? SnapshotError::snapshot(*error) : SnapshotError::noOutput());
    return;
  }
  if (!scaleSize) {
    finish(image);
    return;
  }
  // With a fetch size of 1280 by 800 and a scale size of 320 by 200, the page is laid out at the
  // first and the result drawn at the second.
  finish(image->imageByDrawing(*scaleSize));
}

// --- Failures

void SnapWKOperation::webView_didCommitNavigation(const std::shared_ptr<WKWebView>&,
                                                  const std::shared_ptr<webkit::WKNavigation>&) {
  // Content has begun to arrive, so only the overall limit goes on running.
  if (commitLimit_) commitLimit_->cancel();
}

void SnapWKOperation::webView_didFailNavigation_withError(const std::shared_ptr<WKWebView>&,
                                                          const std::shared_ptr<webkit::WKNavigation>&,
                                                          const foundation::Error& error) {
  if (isFinished()) return;
  fail(SnapshotError::navigation(error));
}

void SnapWKOperation::webView_didFailProvisionalNavigation_withError(const std::shared_ptr<WKWebView>& webView,
                                                                     const std::shared_ptr<webkit::WKNavigation>& navigation,
                                                                     const foundation::Error& error) {
  // A provisional failure comes before the commit, such as a host that cannot be reached; it ends
  // the operation in the same way.
  webView_didFailNavigation_withError(webView, navigation, error);
}

void SnapWKOperation::webViewWebContentProcessDidTerminate(const std::shared_ptr<WKWebView>&,
                                                           webkit::WKWebContentProcessTerminationReason) {
  abandonLoad(PageLoadError(PageLoadError::Case::webContentProcessTerminated));
}

// --- Dialogs

void SnapWKOperation::webView_runJavaScriptAlertPanelWithMessage_initiatedByFrame_completionHandler(
    const std::shared_ptr<WKWebView>&, const std::string&, const webkit::WKFrameInfo&,
    std::function<void()> completionHandler) {
  // The page's script waits until the handler is called, so each dialog below is answered at once,
  // without showing anything. Leaving a handler uncalled would stall the page.
  completionHandler();
}

void SnapWKOperation::webView_runJavaScriptConfirmPanelWithMessage_initiatedByFrame_completionHandler(
    const std::shared_ptr<WKWebView>&, const std::string&, const webkit::WKFrameInfo&,
    std::function<void(bool)> completionHandler) {
  // Answers as if Cancel had been chosen, so confirm() returns false to the page.
  completionHandler(false);
}

void SnapWKOperation::webView_runJavaScriptTextInputPanelWithPrompt_defaultText_initiatedByFrame_completionHandler(
    const std::shared_ptr<WKWebView>&, const std::string&, const std::optional<std::string>&, const webkit::WKFrameInfo&,
    std::function<void(std::optional<std::string>)> completionHandler) {
  // No text means a cancelled prompt, which differs from an empty answer: the script receives
  // null.
  completionHandler(std::nullopt);
}

void SnapWKOperation::webView_runOpenPanelWithParameters_initiatedByFrame_completionHandler(
    const std::shared_ptr<WKWebView>&, const webkit::WKOpenPanelParameters&, const webkit::WKFrameInfo&,
    std::function<void(std::optional<std::vector<foundation::URL>>)> completionHandler) {
  // No list means that the choice of files was cancelled.
  completionHandler(std::nullopt);
}

}  // namespace wendaro
