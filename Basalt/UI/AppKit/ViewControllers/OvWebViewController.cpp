/*
 * Shows web content in a WKWebView and logs what the web view reports about its navigations. A
 * represented object passes from setRepresentedObject to loadObject, which turns a text, URL or
 * URL request into one request; HTML goes in through loadHTML and leaves the represented object
 * alone. Both loaders need the view built by makeView to be loaded already, else they log an error
 * and drop the content. The web view then calls back into the delegate methods, which allow
 * navigation and write log lines.
 */
#include "Basalt/UI/AppKit/ViewControllers/OvWebViewController.h"

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NSError.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvWebViewController, OvViewControllerBase)

namespace {
constexpr const char* notSetUp = "attempt to load HTML into a WebView not yet setup:";

// Domain and code must both match, because error codes are unique only within their domain. An
// error that is not an NSError counts as an ordinary failure.
bool interruptedByPolicy(const foundation::Error& error) {
  auto ns = error.as<foundation::NSError>();
  return ns && ns->domain() == webkit::WebKitErrorDomain &&
         ns->code() == webkit::WebKitErrorFrameLoadInterruptedByPolicyChange;
}
}  // namespace

// An application named Demo at version 1.2 gives Demo/1.2 Tove/0.1.
std::string OvWebViewController::defaultUserAgent() {
  auto info = foundation::Bundle::ApplicationInfo::main();
  return info.appName + "/" + info.version + " Tove/0.1";
}

std::shared_ptr<webkit::WKWebView> OvWebViewController::webView() const {
  return std::dynamic_pointer_cast<webkit::WKWebView>(viewIfLoaded());
}

std::shared_ptr<NSView> OvWebViewController::makeView() {
  auto webView = appkit::make<webkit::WKWebView>(defaultViewFrame(), wvConfig);
  webView->setTranslatesAutoresizingMaskIntoConstraints(false);
  // shared_from_this needs the controller to be owned by a shared_ptr already; the cast brings the
  // pointer back to this class, which implements the delegate interface.
  webView->setNavigationDelegate(std::dynamic_pointer_cast<OvWebViewController>(shared_from_this()));
  if (wvUserAgent && !wvUserAgent->empty()) webView->setCustomUserAgent(wvUserAgent);
  return webView;
}

void OvWebViewController::setRepresentedObject(const foundation::AnyValue& object) {
  auto current = representedObject().object<foundation::URL>();
  auto next = object.object<foundation::URL>();
  // The shortcut needs both old and new values to be URLs: a text or a request given twice is
  // loaded twice.
  if (current && next && *current == *next) return;
  OvViewControllerBase::setRepresentedObject(object);
  loadObject(object);
}

void OvWebViewController::loadObject(const foundation::AnyValue& object) {
  auto webView = this->webView();
  if (!webView) {
    log->error(notSetUp, *this);
    return;
  }
  std::optional<foundation::URLRequest> request;
  if (auto text = object.asString()) {
    auto shown = webView->URL();
    // A relative text follows the page shown: with /docs/a.html open, b.html leads to
    // /docs/b.html. With no page shown, the text is resolved on its own.
    auto url = shown ? foundation::URL::withString(*text, *shown) : foundation::URL::withString(*text);
    // A text that forms no URL loads nothing.
    if (!url) return;
    request = foundation::URLRequest::withURL(*url, foundation::URLRequest::CachePolicy::useProtocolCachePolicy, 60);
  } else if (auto url = object.object<foundation::URL>()) {
    request = foundation::URLRequest::withURL(*url, foundation::URLRequest::CachePolicy::useProtocolCachePolicy, 60);
  } else if (auto given = object.object<foundation::URLRequest>()) {
    // A given request goes out as it is, with its own cache policy instead of the one set above.
    request = *given;
  } else {
    if (object.isNil()) {
      log->error("cannot load object into WebView:", nullptr);
    } else {
      log->error("cannot load object into WebView:", object);
    }
    return;
  }
  // Reached only with a request set, since each branch without one has returned.
  webView->loadRequest(*request);
}

void OvWebViewController::loadHTML(const std::string& html) {
  if (auto webView = this->webView()) {
    webView->loadHTMLString(html, std::nullopt);
  } else {
    log->error(notSetUp, *this);
  }
}

// --- Navigation delegate

void OvWebViewController::webView_decidePolicyForNavigationAction_decisionHandler(
    const std::shared_ptr<webkit::WKWebView>&, const webkit::WKNavigationAction& action,
    std::function<void(webkit::WKNavigationActionPolicy)> decisionHandler) {
  log->trace("allow:", action);
  // WebKit waits for this answer before it goes on, so the handler must be called exactly once.
  decisionHandler(webkit::WKNavigationActionPolicy::allow);
}

void OvWebViewController::webView_decidePolicyForNavigationResponse_decisionHandler(
    const std::shared_ptr<webkit::WKWebView>&, const webkit::WKNavigationResponse& response,
    std::function<void(webkit::WKNavigationResponsePolicy)> decisionHandler) {
  log->trace("allow:", response);
  decisionHandler(webkit::WKNavigationResponsePolicy::allow);
}

void OvWebViewController::webView_didStartProvisionalNavigation(const std::shared_ptr<webkit::WKWebView>&,
                                                                const std::shared_ptr<webkit::WKNavigation>& navigation) {
  log->trace("didStart:", navigation);
}

void OvWebViewController::webView_didReceiveServerRedirectForProvisionalNavigation(
    const std::shared_ptr<webkit::WKWebView>&, const std::shared_ptr<webkit::WKNavigation>& navigation) {
  log->trace("redirect:", navigation);
}

void OvWebViewController::webView_didFailProvisionalNavigation_withError(
    const std::shared_ptr<webkit::WKWebView>&, const std::shared_ptr<webkit::WKNavigation>& navigation,
    const foundation::Error& error) {
  // A load stopped by a policy change also arrives here as a failure, so it is traced rather than
  // logged as an error.
  if (interruptedByPolicy(error)) {
    log->trace("Frame load interrupted:", error, "\n  on:", navigation);
  } else {
    log->error("Failed:", error, "\n  on:", navigation);
  }
}

void OvWebViewController::webView_didCommitNavigation(const std::shared_ptr<webkit::WKWebView>&,
                                                      const std::shared_ptr<webkit::WKNavigation>& navigation) {
  log->trace("didCommit:", navigation);
}

void OvWebViewController::webView_didFinishNavigation(const std::shared_ptr<webkit::WKWebView>&,
                                                      const std::shared_ptr<webkit::WKNavigation>& navigation) {
  log->trace("didFinish:", navigation);
}

void OvWebViewController::webView_didFailNavigation_withError(const std::shared_ptr<webkit::WKWebView>&,
                                                              const std::shared_ptr<webkit::WKNavigation>& navigation,
                                                              const foundation::Error& error) {
  log->trace("didFail:", navigation, "error:", error);
}

void OvWebViewController::webViewWebContentProcessDidTerminate(const std::shared_ptr<webkit::WKWebView>& webView,
                                                               webkit::WKWebContentProcessTerminationReason) {
  globalLogger()->error("WebView died ...", webView);
}

}  // namespace basalt
