/*
 * Shows one web article under a header with a title, a share button and Done. A new object starts
 * a load; the status view covers the page as loading until the navigation commits, or turns into a
 * message if the load fails, the address is no web page, or the web process ends. That status
 * state steers the rest: reload, commit and failure handling all read it before acting. Navigation
 * is filtered, so links to other pages open outside while the page's own web loads go through.
 */
#include "app/Pages/WebArticlePageVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/Foundation/NSError.h"
#include "app/Data/CatalogContent.h"
#include "app/Data/Utilities/FailureReason.h"
#include "app/Pages/Navigator.h"
#include "app/Pages/OpenURLOutside.h"
#include "app/Pages/URLRepresentingType.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(WebArticlePageVC, basalt::OvViewControllerBase,
                    cls.addAction("navigateBack:", &WebArticlePageVC::navigateBack);
                    cls.addAction("reload:", &WebArticlePageVC::reload);)

WebArticlePageVC::~WebArticlePageVC() {
  // Uses the field and not webView(), which would create a web view and call sharedAs during
  // destruction.
  if (webView_ && titleObserver_) webView_->removeTitleObserver(*titleObserver_);
}

// The controller becomes the navigation delegate as the view is made, so the commit, failure and
// policy methods below take part from the first load.
const std::shared_ptr<webkit::WKWebView>& WebArticlePageVC::webView() {
  if (!webView_) {
    webkit::WKWebViewConfiguration configuration;
    configuration.allowsAirPlayForMediaPlayback = false;
    configuration.applicationNameForUserAgent = "Catalog";
    configuration.defaultWebpagePreferences.preferredContentMode = webkit::WKContentMode::desktop;
    webView_ = appkit::make<webkit::WKWebView>(appkit::NSRect{}, configuration);
    webView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    webView_->setNavigationDelegate(sharedAs<WebArticlePageVC>());
  }
  return webView_;
}

const std::shared_ptr<URLSharingButtonVC>& WebArticlePageVC::sharingButton() {
  if (!sharingButton_) sharingButton_ = appkit::make<URLSharingButtonVC>();
  return sharingButton_;
}

// Starts hidden, as there is no text yet; showTitle reveals it with the first title that is not
// empty.
const std::shared_ptr<appkit::NSTextField>& WebArticlePageVC::titleView() {
  if (!titleView_) {
    basalt::OvStyledLabelArguments arguments;
    arguments.identifier = "title";
    titleView_ = viewFactory()->makeStyledLabel(arguments);
    titleView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    titleView_->setHidden(true);
  }
  return titleView_;
}

const std::shared_ptr<appkit::NSButton>& WebArticlePageVC::backButton() {
  if (!backButton_) {
    backButton_ = viewFactory()->makeSizedButton("back", "Done", nullptr, 0, true);
    backButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    backButton_->withTargetAction(shared_from_this(), "navigateBack:");
  }
  return backButton_;
}

const std::shared_ptr<basalt::OvStatusPageView>& WebArticlePageVC::statusView() {
  if (!statusView_) {
    statusView_ = appkit::make<basalt::OvStatusPageView>(appkit::NSRect{});
    statusView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    statusView_->setIdentifier(std::string("article-status"));
  }
  return statusView_;
}

// The label gets the same kept form that the base class stores, so the two do not drift apart.
void WebArticlePageVC::setTitle(std::optional<std::string> title) {
  // The web page's title is the page's word: kept as catalog titles are.
  if (title) title = catalog::keptTitle(*title);
  ObjectViewControllerBase::setTitle(title);
  showTitle(title);
}

// Sets the visible label and the web view's accessible name together. With no title but an object,
// the label is hidden and the name is the article's address; with neither, the name is removed.
void WebArticlePageVC::showTitle(const std::optional<std::string>& title) {
  const auto& label = titleView();
  std::string text = title.value_or("");
  label->setStringValue(text);
  label->setHidden(text.empty());
  // A reader meets the page by its title, by its address before it has one.
  std::string name = text;
  if (name.empty() && object()) name = object()->url.absoluteString();
  webView()->setAccessibilityLabel(name.empty() ? std::nullopt : std::optional<std::string>(name));
}

void WebArticlePageVC::keyDown(const appkit::NSEvent& event) {
  // The event is masked to these four keys, so other flags, such as Caps Lock, do not stop Escape
  // from working.
  constexpr appkit::NSEventModifierFlags modifiers = appkit::NSEventModifierFlagShift | appkit::NSEventModifierFlagControl |
                                                     appkit::NSEventModifierFlagOption | appkit::NSEventModifierFlagCommand;
  if (event.type == appkit::NSEventType::keyDown && (event.modifierFlags & modifiers) == 0 &&
      event.charactersIgnoringModifiers == "\x1b") {
    navigateBack(nullptr);
    return;
  }
  ObjectViewControllerBase::keyDown(event);
}

// Does nothing when the page sits in no navigator.
void WebArticlePageVC::navigateBack(const std::shared_ptr<appkit::NSObject>&) {
  if (auto navigator = navigatorOf(*this)) navigator->goBack();
}

// With a message up, the web view is hidden and may hold just the blank page, so reloading it
// would bring nothing back. loadArticle starts over and unhides it. With no object there is
// nothing to load.
void WebArticlePageVC::reload(const std::shared_ptr<appkit::NSObject>&) {
  // A page that never loaded has nothing to reload: it is asked for anew.
  if (statusView()->state() == basalt::OvStatusPageView::State::message) {
    if (const auto& info = object()) loadArticle(*info);
    return;
  }
  webView()->reload();
}

// Just the back item depends on state: it is enabled while a navigator exists and has somewhere to
// go. Reload and items without an action stay enabled.
bool WebArticlePageVC::validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) {
  if (actionOfItem(item) != appkit::Selector("navigateBack:")) return true;
  auto navigator = navigatorOf(*this);
  return navigator && navigator->canGoBack();
}

void WebArticlePageVC::objectDidChange(const ArticleInfo& info) {
  loadArticle(info);
  sharingButton()->setRepresentedObject(foundation::AnyValue(std::make_shared<foundation::URL>(info.url)));
  showTitle(webView()->title());
}

// Shared by a new object, reload and Try Again, so it must work from any earlier state, including
// a hidden web view under a message.
void WebArticlePageVC::loadArticle(const ArticleInfo& info) {
  const auto& web = webView();
  if (isWebAddress(info.url)) {
    // A real load replaces any blank page still awaited; a flag left set would let a later
    // about:blank through.
    blankPending_ = false;
    auto request = foundation::URLRequest::withURL(info.url);
    request.setTimeoutInterval(60);
    // Try Again pressed by the keyboard: the keyboard goes to the page
    // that comes in its place.
    const bool keyboardOnStatus = statusView()->holdsKeyboard();
    statusView()->showLoading();
    // showMessageInPlace may have hidden the web view; it has to be visible again before it is
    // given the keyboard.
    web->setHidden(false);
    if (keyboardOnStatus) {
      if (auto window = web->window()) window->makeFirstResponder(web);
    }
    web->loadRequest(request);
  } else {
    // A file or another scheme from a catalog text: nothing of it loads.
    basalt::console::warn("article page: not loading a URL that is no web page:", info.url.absoluteString());
    // Set before the load, because the policy method cancels about:blank unless this flag is up.
    blankPending_ = true;
    web->loadHTMLString("", std::nullopt);
    showLoadFailure(std::nullopt);
  }
}

// No error means the address was refused before any request was made, and the detail text says so.
void WebArticlePageVC::showLoadFailure(const std::optional<foundation::Error>& error) {
  showMessageInPlace("The page could not be loaded.",
                     error ? failureReason(*error) : std::string("Only web pages are shown here."));
}

void WebArticlePageVC::webViewWebContentProcessDidTerminate(const std::shared_ptr<webkit::WKWebView>&,
                                                            webkit::WKWebContentProcessTerminationReason reason) {
  basalt::console::error("article page: its web process", webkit::descriptionOf(reason));
  // A page already in the status view's hands (none, or one that could
  // not be loaded) loses nothing. Otherwise the view answers no key and
  // shows nothing live without its process: Try Again loads the article in
  // a new one.
  if (!object() || statusView()->state() == basalt::OvStatusPageView::State::message) return;
  // Logged in either case above, but the message replaces a page just when there was one to lose,
  // so an earlier failure text is kept.
  showMessageInPlace("The article view stopped.", failureReason(webkit::webContentProcessTerminatedError(reason)));
}

void WebArticlePageVC::showMessageInPlace(const std::string& title, const std::string& detail) {
  std::weak_ptr<WebArticlePageVC> weakSelf = sharedAs<WebArticlePageVC>();
  // Try Again is offered for addresses that loadArticle would request. For a file address the
  // button title is empty and the keyboard goes to Done instead.
  const bool retry = object() && isWebAddress(object()->url);
  statusView()->showMessage({.title = title,
                             .detail = detail,
                             .actionTitle = retry ? std::string("Try Again") : std::string(),
                             .action = [weakSelf] {
                               auto self = weakSelf.lock();
                               if (self && self->object()) self->loadArticle(*self->object());
                             }});
  // The blank page under the text would show through in a dark window.
  // Hiding it would leave its keyboard to the window's first control: the
  // keyboard stays on the page, on Try Again (else Done).
  const bool keyboardOnWeb = webView()->holdsKeyboard();
  webView()->setHidden(true);
  if (keyboardOnWeb) {
    // Without a window there is no first responder to set.
    if (auto window = webView()->window()) {
      window->makeFirstResponder(retry ? std::static_pointer_cast<appkit::NSResponder>(statusView()->actionButton())
                                       : std::static_pointer_cast<appkit::NSResponder>(backButton()));
    }
  }
}

void WebArticlePageVC::webView_didCommitNavigation(const std::shared_ptr<webkit::WKWebView>&,
                                                   const std::shared_ptr<webkit::WKNavigation>&) {
  // Just the loading state is cleared. A refused address shows its message while the blank page
  // loads, and that page's commit must not wipe the message.
  if (statusView()->state() == basalt::OvStatusPageView::State::loading) statusView()->clear();
}

void WebArticlePageVC::webView_didFailProvisionalNavigation_withError(const std::shared_ptr<webkit::WKWebView>&,
                                                                      const std::shared_ptr<webkit::WKNavigation>&,
                                                                      const foundation::Error& error) {
  // Once a page has committed or a message stands, a later failed navigation changes nothing on
  // screen.
  if (statusView()->state() != basalt::OvStatusPageView::State::loading) return;
  // A load the page itself stopped (a link sent outside, a file not shown,
  // a newer load) is no failure of the article.
  if (const auto* ns = error.as<foundation::NSError>()) {
    if ((ns->domain() == webkit::WebKitErrorDomain && ns->code() == webkit::WebKitErrorFrameLoadInterruptedByPolicyChange) ||
        (ns->domain() == webkit::WebKitNetworkErrorDomain && ns->code() == webkit::WebKitNetworkErrorCancelled)) {
      statusView()->clear();
      return;
    }
  }
  basalt::console::log("article page: could not load:", error);
  showLoadFailure(error);
}

// Empties the page for lack of an article: the blank load drops the old content, and the empty
// represented object disables the share button and removes its menu.
void WebArticlePageVC::objectDidClear() {
  statusView()->clear();
  blankPending_ = true;
  webView()->loadHTMLString("", std::nullopt);
  sharingButton()->setRepresentedObject(foundation::AnyValue());
  showTitle(std::string());
}

std::shared_ptr<appkit::NSView> WebArticlePageVC::makeView() {
  auto view = viewFactory()->makeConfiguredView([](appkit::NSView&) {});
  const auto& web = webView();
  std::weak_ptr<WebArticlePageVC> weak = sharedAs<WebArticlePageVC>();
  // Guards against a second observer if the view is made again for the same web view. The weak
  // pointer keeps the web view from holding its own controller.
  if (!titleObserver_) {
    titleObserver_ = web->addTitleObserver([weak] {
      auto page = weak.lock();
      if (!page) return;
      // The field is set by then, as the observer was added to that very view.
      auto title = page->webView_->title();
      // An empty title keeps the last one.
      if (title && !title->empty()) page->setTitle(title);
    });
  }
  auto header = viewFactory()->makeColorView(appkit::NSColor::windowBackgroundColor()->colorWithAlphaComponent(0.8),
                                             false, [](appkit::NSView& header) {
                                               header.setTranslatesAutoresizingMaskIntoConstraints(false);
                                               header.setIdentifier("header");
                                             });
  const auto& back = backButton();
  // Asking the child controller for its view makes the button, which then sits in this header.
  auto share = sharingButton()->view();
  share->setTranslatesAutoresizingMaskIntoConstraints(false);
  const auto& title = titleView();
  header->addSubview(back);
  header->addSubview(share);
  header->addSubview(title);
  // Later subviews lie on top: the status view covers the web view, and the header comes last.
  view->addSubview(web);
  view->addSubview(statusView());
  view->addSubview(header);
  // The header is pinned to the top at a height of 37, and the web and status views share the area
  // below: in a view 600 high they get 563. Done ends 7 from the right edge, with the share button
  // 6 to its left.
  appkit::NSLayoutConstraint::activateConstraints({
      web->leadingAnchor()->constraintEqualToAnchor(view->leadingAnchor()),
      web->trailingAnchor()->constraintEqualToAnchor(view->trailingAnchor()),
      header->leadingAnchor()->constraintEqualToAnchor(view->leadingAnchor()),
      header->trailingAnchor()->constraintEqualToAnchor(view->trailingAnchor()),
      header->topAnchor()->constraintEqualToAnchor(view->topAnchor()),
      header->heightAnchor()->constraintEqualToConstant(37),
      back->trailingAnchor()->constraintEqualToAnchor(header->trailingAnchor(), -7),
      share->trailingAnchor()->constraintEqualToAnchor(back->leadingAnchor(), -6),
      back->centerYAnchor()->constraintEqualToAnchor(header->centerYAnchor()),
      share->centerYAnchor()->constraintEqualToAnchor(header->centerYAnchor()),
      title->centerXAnchor()->constraintEqualToAnchor(header->centerXAnchor()),
      title->centerYAnchor()->constraintEqualToAnchor(header->centerYAnchor()),
      web->topAnchor()->constraintEqualToAnchor(header->bottomAnchor()),
      web->bottomAnchor()->constraintEqualToAnchor(view->bottomAnchor()),
      statusView()->leadingAnchor()->constraintEqualToAnchor(view->leadingAnchor()),
      statusView()->trailingAnchor()->constraintEqualToAnchor(view->trailingAnchor()),
      statusView()->topAnchor()->constraintEqualToAnchor(header->bottomAnchor()),
      statusView()->bottomAnchor()->constraintEqualToAnchor(view->bottomAnchor()),
  });
  return view;
}

// WebKit expects the handler to be called exactly once, so each branch decides and then leaves.
// Links and other navigations follow separate rules.
void WebArticlePageVC::webView_decidePolicyForNavigationAction_decisionHandler(
    const std::shared_ptr<webkit::WKWebView>&, const webkit::WKNavigationAction& action,
    std::function<void(webkit::WKNavigationActionPolicy)> decisionHandler) {
  using Policy = webkit::WKNavigationActionPolicy;
  if (!action.url) {
    decisionHandler(Policy::allow);
    return;
  }
  const auto& url = *action.url;
  // A missing target frame means the page wants a new window; that counts as a link even when no
  // one clicked.
  bool link = action.navigationType == webkit::WKNavigationType::linkActivated || !action.targetFrame;
  if (!link) {
    // The page's own loads on the web, and the blank page of a clear.
    bool blank = blankPending_ && url.absoluteString() == "about:blank";
    // The permission is good for one blank load; a page that goes to about:blank later is
    // cancelled.
    if (blank) blankPending_ = false;
    if (isWebAddress(url) || blank) {
      decisionHandler(Policy::allow);
    } else {
      basalt::console::warn("article page: cancelled a navigation off the web:", url.absoluteString());
      decisionHandler(Policy::cancel);
    }
    return;
  }
  const auto& info = object();
  // Compares without the fragment: on an article at /a, a link to /a#notes stays in this view,
  // while /b opens outside. A request for a new window goes outside even for the same path.
  if (action.targetFrame && info && url.hasSameSchemeHostPortAndPath(info->url)) {
    basalt::console::log("internal URL:", url.absoluteString());
    decisionHandler(Policy::allow);
    return;
  }
  // Cancelled here first, so the article stays in place while the link opens elsewhere.
  decisionHandler(Policy::cancel);
  openURLOutside(url);
}

}  // namespace wendaro
