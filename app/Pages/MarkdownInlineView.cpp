#include "app/Pages/MarkdownInlineView.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NSString.h"
#include "app/Pages/MarkdownConversion.h"
#include "app/Pages/MarkdownToHTML.h"
#include "app/Pages/OpenURLOutside.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(MarkdownInlineView, webkit::WKWebView)
APPKIT_DEFINE_CLASS(MarkdownInlineViewOverlay, appkit::NSView)

namespace {

// The wheel over a README scrolls the page around it: the web view's
// widget hands every scroll to the model view that holds it, before the
// page sees it, and claims it. Clicks, selection and links stay the page's.
void forwardScrollsToSuperview(MarkdownInlineView& view) {
  GtkEventController* scroll = gtk_event_controller_scroll_new(
      static_cast<GtkEventControllerScrollFlags>(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES));
  gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
  g_signal_connect(scroll, "scroll",
                   G_CALLBACK(+[](GtkEventControllerScroll* controller, double dx, double dy, gpointer data) -> gboolean {
                     auto* view = static_cast<MarkdownInlineView*>(data);
                     appkit::NSEvent event;
                     event.type = appkit::NSEventType::scrollWheel;
                     event.scrollingDeltaX = -dx;
                     event.scrollingDeltaY = -dy;
                     event.hasPreciseScrollingDeltas =
                         gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE;
                     event.window = view->window();
                     view->scrollWheelOverPage(event);
                     return TRUE;
                   }),
                   &view);
  gtk_widget_add_controller(view.widget(), scroll);
}

std::string withoutFragment(const std::string& address) { return address.substr(0, address.find('#')); }

// A JavaScript string literal of the text, every character but letters and
// digits escaped.
std::string javaScriptString(std::string_view text) {
  std::string literal = "'";
  std::size_t offset = 0;
  while (offset < text.size()) {
    char32_t c = foundation::nextScalar(text, offset);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      literal += static_cast<char>(c);
    } else {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u{%X}", static_cast<unsigned>(c));
      literal += escaped;
    }
  }
  return literal + "'";
}

}  // namespace

void MarkdownInlineViewOverlay::scrollWheel(const appkit::NSEvent& event) {
  if (auto view = std::dynamic_pointer_cast<MarkdownInlineView>(superview())) view->scrollWheelOverPage(event);
}

void MarkdownInlineView::scrollWheelOverPage(const appkit::NSEvent& event) {
  if (heightCapped_) {
    // Wheel deltas count lines; the page scrolls 40 points per line.
    double scale = event.hasPreciseScrollingDeltas ? 1 : 40;
    evaluateJavaScript("window.scrollBy(" + std::to_string(-event.scrollingDeltaX * scale) + ", " +
                           std::to_string(-event.scrollingDeltaY * scale) + ")",
                       [](foundation::AnyValue, std::optional<foundation::Error>) {});
    return;
  }
  if (auto holder = superview()) holder->scrollWheel(event);
}

std::unique_ptr<appkit::ViewPeer> MarkdownInlineViewOverlay::makePeer() {
  auto peer = appkit::makeContainerPeer(*this);
  gtk_widget_set_can_target(peer->widget(), FALSE);
  return peer;
}

namespace {

// The page's link that takes the keyboard from Tab (not from a click, which
// may be a contents link that scrolls elsewhere) reports where it is, once
// the page has done its own scrolling to it.
constexpr const char* focusMessageName = "readmeFocus";
constexpr const char* reportKeyboardFocusScript =
    "document.addEventListener('focusin', function(event) {\n"
    "  var element = event.target;\n"
    "  if (!element.matches || !element.matches(':focus-visible')) return;\n"
    "  setTimeout(function() {\n"
    "    if (document.activeElement !== element) return;\n"
    "    var box = element.getBoundingClientRect();\n"
    "    window.webkit.messageHandlers.readmeFocus.postMessage(Math.floor(box.top) + ' ' + Math.ceil(box.bottom));\n"
    "  }, 0);\n"
    "});";

class KeyboardFocusHandler : public webkit::WKScriptMessageHandler {
 public:
  void userContentController_didReceiveScriptMessage(webkit::WKUserContentController&,
                                                     const webkit::WKScriptMessage& message) override {
    auto view = std::dynamic_pointer_cast<MarkdownInlineView>(message.webView.lock());
    const std::string* box = message.body.asString();
    if (!view || !box) return;
    // Whole pixels, read as the page wrote them (whatever the locale).
    long top = 0, bottom = 0;
    const char* end = box->data() + box->size();
    auto first = std::from_chars(box->data(), end, top);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != ' ') return;
    if (std::from_chars(first.ptr + 1, end, bottom).ec != std::errc()) return;
    view->bringIntoSight(static_cast<double>(top), static_cast<double>(bottom));
  }
};

// The prewarmed view, kept for the process (never destroyed: GTK may be
// gone when static objects are).
std::shared_ptr<MarkdownInlineView>& prewarmedReadmeView() {
  static auto& view = *new std::shared_ptr<MarkdownInlineView>();
  return view;
}
bool prewarmRequested = false;
}  // namespace

void MarkdownInlineView::prewarm() {
  if (prewarmRequested || !appkit::NSApplication::hasDisplay()) return;
  prewarmRequested = true;
  g_idle_add(
      +[](gpointer) -> gboolean {
        prewarmedReadmeView() = appkit::make<MarkdownInlineView>(appkit::NSRect{});
        prewarmedReadmeView()->setHidden(true);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

std::shared_ptr<MarkdownInlineView> MarkdownInlineView::prewarmedView() { return prewarmedReadmeView(); }

webkit::WKWebViewConfiguration MarkdownInlineView::makeConfiguration() {
  webkit::WKWebViewConfiguration configuration;
  configuration.allowsAirPlayForMediaPlayback = false;
  configuration.applicationNameForUserAgent = "Catalog";
  configuration.defaultWebpagePreferences.preferredContentMode = webkit::WKContentMode::desktop;
  configuration.defaultWebpagePreferences.allowsContentJavaScript = false;
  configuration.websiteDataStore = webkit::WKWebsiteDataStore::nonPersistentDataStore();
  configuration.relatedWebView = prewarmedReadmeView();
  configuration.userContentController->addUserScript({.source = removeBrokenImagesScript(),
                                                      .injectionTime = webkit::WKUserScriptInjectionTime::atDocumentEnd,
                                                      .forMainFrameOnly = true});
  configuration.userContentController->addUserScript({.source = reportKeyboardFocusScript,
                                                      .injectionTime = webkit::WKUserScriptInjectionTime::atDocumentEnd,
                                                      .forMainFrameOnly = true});
  static const auto focusHandler = std::make_shared<KeyboardFocusHandler>();
  configuration.userContentController->addScriptMessageHandler(focusHandler, focusMessageName);
  return configuration;
}

MarkdownInlineView::MarkdownInlineView(appkit::NSRect frame) : WKWebView(frame, makeConfiguration()) {}

MarkdownInlineView::MarkdownInlineView(appkit::NSRect frame, EngineLater)
    : WKWebView(frame, makeConfiguration(), EngineLater{}) {}

void MarkdownInlineView::awakeFromInit() {
  WKWebView::awakeFromInit();
  // A screen reader names the view by what it shows, as the page's toggle
  // does, not by the document's title (a README page has none).
  setAccessibilityLabel("README");
  overlay_ = appkit::make<Overlay>(appkit::NSRect{});
  overlay_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(overlay_);
  appkit::NSLayoutConstraint::activateConstraints(
      appkit::NSLayoutConstraint::edgeConstraints(overlay_, sharedAs<NSView>(), appkit::NSEdgeInsets{}));
  if (hasEngine()) loadOwnPage(emptyReadmePage(), std::nullopt);
  setNavigationDelegate(sharedAs<MarkdownInlineView>());
  heightConstraint_ = appkit::NSLayoutConstraint::constantConstraint(
      sharedAs<NSView>(), appkit::NSLayoutAttribute::height, appkit::NSLayoutRelation::equal, 1.0, defaultHeight_);
  heightConstraint_->setActive(true);
  forwardScrollsToSuperview(*this);
}

void MarkdownInlineView::setMarkdown(const std::string& markdown) {
  if (markdown == markdown_) return;
  markdown_ = markdown;
  if (heightConstraint_) heightConstraint_->setConstant(defaultHeight_);
  heightCapped_ = false;
  render();
}

namespace {
std::chrono::milliseconds releaseDelay = MarkdownInlineView::engineReleaseDelay;
}  // namespace

void MarkdownInlineView::setEngineReleaseDelayForTesting(std::chrono::milliseconds delay) { releaseDelay = delay; }

void MarkdownInlineView::scheduleEngineRelease() {
  if (engineRelease_ || !hasEngine()) return;
  std::weak_ptr<MarkdownInlineView> weak = sharedAs<MarkdownInlineView>();
  engineRelease_ = dispatch::DispatchWorkItem::make([weak] {
    auto view = weak.lock();
    if (!view) return;
    view->engineRelease_.reset();
    if (!view->markdown_.empty()) return;
    basalt::console::info("README view: letting the web engine go after showing nothing for a while");
    view->releaseEngine();
  });
  dispatch::DispatchQueue::main()->asyncAfter(
      dispatch::DispatchTime::now() + dispatch::DispatchTimeInterval::milliseconds(releaseDelay.count()),
      engineRelease_);
}

void MarkdownInlineView::cancelEngineRelease() {
  if (!engineRelease_) return;
  engineRelease_->cancel();
  engineRelease_.reset();
}

bool MarkdownInlineView::startEngine() {
  if (hasEngine()) return true;
  if (!ensureEngine()) return false;
  // The engine starts its web process with its first page.
  loadOwnPage(emptyReadmePage(), std::nullopt);
  return true;
}

void MarkdownInlineView::prepareEngine() {
  if (!startEngine()) return;
  // Also a view made for a page that may never open lets it go.
  if (markdown_.empty()) scheduleEngineRelease();
}

void MarkdownInlineView::prepareEngineSoon() {
  auto* weak = new std::weak_ptr<MarkdownInlineView>(sharedAs<MarkdownInlineView>());
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        if (auto view = static_cast<std::weak_ptr<MarkdownInlineView>*>(data)->lock()) view->prepareEngine();
        return G_SOURCE_REMOVE;
      },
      weak, +[](gpointer data) { delete static_cast<std::weak_ptr<MarkdownInlineView>*>(data); });
}

void MarkdownInlineView::widgetDidChange() { forwardScrollsToSuperview(*this); }

void MarkdownInlineView::render() {
  // Its converter is killed: nothing is left to wait for.
  conversion_.reset();
  if (markdown_.empty()) {
    scheduleEngineRelease();
    if (!hasEngine()) {
      // Nothing to show, and nothing shown: the engine waits for a text.
      ++renderGeneration_;
      setAccessibilityHelp("");
      return;
    }
  } else {
    cancelEngineRelease();
    ensureEngine();
  }
  std::uint64_t generation = ++renderGeneration_;
  bool dark = hasDarkAppearance();
  // The text goes by a worker, where tests may hold it, and comes back to
  // the main thread, which starts its conversion (the converter ends with
  // the thread that started it) only while no newer render has started.
  std::weak_ptr<MarkdownInlineView> weak = sharedAs<MarkdownInlineView>();
  dispatch::DispatchQueue::global()->async([weak, generation, dark, text = markdown_]() mutable {
    if (auto hook = conversionHook()) hook(text);
    dispatch::DispatchQueue::main()->async([weak, generation, dark, text = std::move(text)]() mutable {
      auto view = weak.lock();
      if (!view) return;
      if (view->renderGeneration_ != generation) {
        basalt::console::info("README view: dropped the page of a text replaced while it was converted");
        return;
      }
      view->convert(std::move(text), dark, generation);
    });
  });
}

void MarkdownInlineView::convert(std::string text, bool dark, std::uint64_t generation) {
  if (text.empty()) {
    loadOwnPage(makeReadmePage({}, dark), pageBaseURL());
    setAccessibilityHelp("");
    return;
  }
  auto readme = std::make_shared<const std::string>(cutReadme(text));
  std::weak_ptr<MarkdownInlineView> weak = sharedAs<MarkdownInlineView>();
  conversion_ = MarkdownConversion::convertReadme(
      *readme, dark, [weak, generation, dark, readme](MarkdownConversion::ReadmeOutcome outcome) {
        auto view = weak.lock();
        if (!view) return;
        if (view->renderGeneration_ != generation) {
          basalt::console::info("README view: dropped the page of a text replaced while it was converted");
          return;
        }
        if (!outcome.rendering) {
          basalt::console::warn("README view: the README of", view->baseURL_ ? view->baseURL_->absoluteString() : "-",
                                "is shown as plain text: its conversion reached", outcome.failure);
          outcome.rendering = renderReadmeAsPlainText(*readme, dark);
        }
        // The base URL as it is now: one set while the text was converted is
        // the page's.
        view->loadOwnPage(std::move(outcome.rendering->page), view->pageBaseURL());
        view->setAccessibilityHelp(std::move(outcome.rendering->text));
      });
}

int MarkdownInlineView::converterProcessIdentifier() const {
  return conversion_ && conversion_->isRunning() ? conversion_->processIdentifier() : 0;
}

std::optional<foundation::URL> MarkdownInlineView::pageBaseURL() const {
  if (!baseURL_ || isWebAddress(*baseURL_)) return baseURL_;
  // A page of a file: origin could read local files.
  basalt::console::warn("README view: not using a base URL that is no web address:", baseURL_->absoluteString());
  return std::nullopt;
}

namespace {
std::mutex conversionHookMutex;
std::function<void(const std::string&)> conversionHookForTesting;
}  // namespace

void MarkdownInlineView::setConversionHookForTesting(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(conversionHookMutex);
  conversionHookForTesting = std::move(hook);
}

std::function<void(const std::string&)> MarkdownInlineView::conversionHook() {
  std::lock_guard lock(conversionHookMutex);
  return conversionHookForTesting;
}

void MarkdownInlineView::loadOwnPage(std::string html, const std::optional<foundation::URL>& baseURL) {
  ownLoadURL_ = baseURL ? baseURL->absoluteString() : std::string("about:blank");
  ownLoadAllowed_ = false;
  pageAddress_ = withoutFragment(*ownLoadURL_);
  loadHTMLString(std::move(html), baseURL);
}

void MarkdownInlineView::setFrameSize(appkit::NSSize size) {
  WKWebView::setFrameSize(size);
  if (size.width == lastWidth_) return;
  lastWidth_ = size.width;
  scheduleHeightUpdate();
}

void MarkdownInlineView::scheduleHeightUpdate() {
  if (heightUpdate_) return;
  // The item holds the view until it has run.
  auto self = sharedAs<MarkdownInlineView>();
  heightUpdate_ = dispatch::DispatchWorkItem::make([self] { self->measureHeight(); });
  dispatch::DispatchQueue::main()->asyncAfter(
      dispatch::DispatchTime::now() + dispatch::DispatchTimeInterval::milliseconds(200), heightUpdate_);
}

void MarkdownInlineView::measureHeight() {
  std::weak_ptr<MarkdownInlineView> weak = sharedAs<MarkdownInlineView>();
  evaluateJavaScript("document.readyState", [weak](foundation::AnyValue, std::optional<foundation::Error> error) {
    auto view = weak.lock();
    if (!view || error) return;
    view->evaluateJavaScript("document.body.scrollHeight",
                             [weak](foundation::AnyValue answer, std::optional<foundation::Error> error) {
                               auto view = weak.lock();
                               if (!view || error || !answer.isNumber()) return;
                               auto value = answer.asDouble();
                               if (!value || !(*value > 10) || !view->heightConstraint_) return;
                               appkit::CGFloat height = *value + view->extraHeight_;
                               int scale = 1;
                               if (auto peer = view->peer()) scale = std::max(1, gtk_widget_get_scale_factor(peer->widget()));
                               appkit::CGFloat maximum = maximumDeviceHeight / scale;
                               view->heightCapped_ = height > maximum;
                               view->heightConstraint_->setConstant(std::min(height, maximum));
                             });
  });
  // The next trigger measures again, whatever this one answers.
  heightUpdate_.reset();
}

void MarkdownInlineView::webView_didFinishNavigation(const std::shared_ptr<webkit::WKWebView>&,
                                                     const std::shared_ptr<webkit::WKNavigation>&) {
  scheduleHeightUpdate();
}

void MarkdownInlineView::webView_didCommitNavigation(const std::shared_ptr<webkit::WKWebView>&,
                                                     const std::shared_ptr<webkit::WKNavigation>&) {
  // A commit or failure before the own load was allowed belongs to the
  // load it replaced (WebKit reports it late): the own load stays allowed.
  if (ownLoadAllowed_) ownLoadURL_.reset();
}

void MarkdownInlineView::webView_didFailProvisionalNavigation_withError(const std::shared_ptr<webkit::WKWebView>&,
                                                                        const std::shared_ptr<webkit::WKNavigation>&,
                                                                        const foundation::Error&) {
  if (ownLoadAllowed_) ownLoadURL_.reset();
}

bool MarkdownInlineView::isInPage(const foundation::URL& url) const {
  return url.fragment() && !pageAddress_.empty() && withoutFragment(url.absoluteString()) == pageAddress_;
}

void MarkdownInlineView::scrollToFragment(const std::string& fragment) {
  // The element as a browser finds it: by id as written, or decoded (a
  // heading's id may hold any letter), else a link by that name; an empty
  // fragment or "top" is the top of the page.
  std::string script = "(function() {\n  var f = " + javaScriptString(fragment) +
                       ", d = f;\n  try { d = decodeURIComponent(f); } catch (x) {}\n"
                       "  var e = document.getElementById(f) || document.getElementById(d) ||\n"
                       "    Array.prototype.find.call(document.getElementsByName(d), function(a) { return a.localName == 'a'; });\n"
                       "  if (!e) return f == '' || d.toLowerCase() == 'top' ? 0 : null;\n";
  if (heightCapped_) script += "  window.scrollBy(0, e.getBoundingClientRect().top);\n";
  script += "  return e.getBoundingClientRect().top;\n})()";
  std::weak_ptr<MarkdownInlineView> weak = sharedAs<MarkdownInlineView>();
  evaluateJavaScript(script, [weak, fragment](foundation::AnyValue answer, std::optional<foundation::Error> error) {
    auto view = weak.lock();
    if (!view) return;
    auto top = error ? std::nullopt : answer.asDouble();
    if (!top) {
      basalt::console::info("README view: nothing in the page for the link to #" + fragment);
      return;
    }
    // From the place down, taller than any clip: its top edge goes to the
    // top of what shows (as far as the enclosing views can scroll).
    constexpr appkit::CGFloat reach = 1e6;
    appkit::CGFloat y = std::clamp<appkit::CGFloat>(*top, 0, view->bounds().size.height);
    view->scrollRectToVisible(appkit::NSRect{{0, view->bounds().size.height - y - reach}, {1, reach}});
  });
}

void MarkdownInlineView::bringIntoSight(double top, double bottom) {
  // A little room around the link, for its focus ring.
  constexpr appkit::CGFloat margin = 8;
  const appkit::CGFloat height = bounds().size.height;
  if (!(top <= bottom)) return;
  appkit::CGFloat from = std::clamp<appkit::CGFloat>(top - margin, 0, height);
  appkit::CGFloat to = std::clamp<appkit::CGFloat>(bottom + margin, 0, height);
  scrollRectToVisible(appkit::NSRect{{0, height - to}, {1, to - from}});
}

void MarkdownInlineView::webView_decidePolicyForNavigationAction_decisionHandler(
    const std::shared_ptr<webkit::WKWebView>&, const webkit::WKNavigationAction& action,
    std::function<void(webkit::WKNavigationActionPolicy)> decisionHandler) {
  using Policy = webkit::WKNavigationActionPolicy;
  if (!action.url) {
    decisionHandler(Policy::allow);
    return;
  }
  bool link = action.navigationType == webkit::WKNavigationType::linkActivated || !action.targetFrame;
  if (link) {
    decisionHandler(Policy::cancel);
    // A contents list's links lead to places in the README, which the
    // view shows by scrolling, as a browser would.
    if (isInPage(*action.url)) {
      scrollToFragment(action.url->fragment().value_or(""));
    } else {
      openURLOutside(*action.url);
    }
    return;
  }
  // Only the page the view itself handed over; no refresh, form, history
  // step or frame of the README's own.
  if (ownLoadURL_ && action.url->absoluteString() == *ownLoadURL_) {
    ownLoadAllowed_ = true;
    decisionHandler(Policy::allow);
    return;
  }
  basalt::console::info("README view: cancelled a navigation of the page:", action.description());
  decisionHandler(Policy::cancel);
}

}  // namespace wendaro
