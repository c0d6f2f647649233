#include "app/Pages/MarkdownInlineView.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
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

bool MarkdownInlineViewOverlay::leavesScrollWheelToWidget(const appkit::NSEvent& event) const {
  auto view = std::dynamic_pointer_cast<MarkdownInlineView>(superview());
  return view && view->scrollsReadmeFirst(event);
}

bool MarkdownInlineView::scrollsReadmeFirst(const appkit::NSEvent& event) const {
  if (!scrollsInside_) return false;
  auto top = topBelowVisibleTop();
  if (!top) return false;
  // Deltas are positive towards the page's start. Half a point either way
  // is where the view's top meets what shows.
  const double dy = event.scrollingDeltaY;
  if (dy < 0 && *top > 0.5) return false;
  if (dy > 0 && *top < -0.5) return false;
  return true;
}

void MarkdownInlineView::scrollWheelOverPage(const appkit::NSEvent& event) {
  auto clip = enclosingClip();
  auto top = topBelowVisibleTop();
  if (scrollsInside_ && clip && top) {
    // A notch that would carry the view's top past the top of what shows
    // stops there: the README takes the next one, and none of it is passed
    // over unseen.
    const double dy = event.scrollingDeltaY;
    const double distance =
        std::abs(dy) * (event.hasPreciseScrollingDeltas ? 1 : appkit::NSScrollView::wheelScrollStep(clip->bounds().size.height));
    if ((dy < 0 && *top > 0 && distance > *top) || (dy > 0 && *top < 0 && distance > -*top)) {
      scrollPageBy(*top);
      return;
    }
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

// Whole numbers as a page's script wrote them, one blank between ("12 40"),
// whatever the locale; none unless there are exactly that many.
std::optional<std::vector<long>> wholeNumbers(const webkit::WKScriptMessage& message, std::size_t count) {
  const std::string* text = message.body.asString();
  if (!text) return std::nullopt;
  std::vector<long> numbers;
  const char* at = text->data();
  const char* end = text->data() + text->size();
  while (numbers.size() < count) {
    long number = 0;
    auto read = std::from_chars(at, end, number);
    if (read.ec != std::errc()) return std::nullopt;
    numbers.push_back(number);
    at = read.ptr;
    if (numbers.size() < count) {
      if (at == end || *at != ' ') return std::nullopt;
      ++at;
    }
  }
  if (at != end) return std::nullopt;
  return numbers;
}

class KeyboardFocusHandler : public webkit::WKScriptMessageHandler {
 public:
  void userContentController_didReceiveScriptMessage(webkit::WKUserContentController&,
                                                     const webkit::WKScriptMessage& message) override {
    auto view = std::dynamic_pointer_cast<MarkdownInlineView>(message.webView.lock());
    auto box = wholeNumbers(message, 2);
    if (!view || !box) return;
    view->bringIntoSight(static_cast<double>((*box)[0]), static_cast<double>((*box)[1]));
  }
};

// Where the README's page is scrolled to, how far it goes, and which of
// the scroll keys its focused element keeps (MarkdownInlineView::KeysKept),
// as these change: the scroll keys at its ends move the page around the
// view (the page itself keeps the arrows it cannot use), but never the
// keys typed in a field, nor Space on a control it presses.
constexpr const char* scrollMessageName = "readmeScroll";
constexpr const char* reportScrollPositionScript =
    "(function() {\n"
    "  var last = '';\n"
    "  function keysKept(e) {\n"
    "    if (!e || e === document.body || e === document.documentElement) return 0;\n"
    "    if (e.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(e.tagName)) return 2;\n"
    "    return /^(SUMMARY|BUTTON)$/.test(e.tagName) || e.getAttribute('role') === 'button' ? 1 : 0;\n"
    "  }\n"
    "  function report() {\n"
    "    var end = Math.max(0, document.documentElement.scrollHeight - window.innerHeight);\n"
    "    var now = Math.round(window.scrollY) + ' ' + Math.round(end) + ' ' + keysKept(document.activeElement);\n"
    "    if (now === last) return;\n"
    "    last = now;\n"
    "    window.webkit.messageHandlers.readmeScroll.postMessage(now);\n"
    "  }\n"
    "  window.addEventListener('scroll', report, {passive: true});\n"
    "  window.addEventListener('resize', report);\n"
    "  document.addEventListener('focusin', report);\n"
    "  document.addEventListener('focusout', function() { setTimeout(report, 0); });\n"
    "  report();\n"
    "})();";

class ScrollPositionHandler : public webkit::WKScriptMessageHandler {
 public:
  void userContentController_didReceiveScriptMessage(webkit::WKUserContentController&,
                                                     const webkit::WKScriptMessage& message) override {
    auto view = std::dynamic_pointer_cast<MarkdownInlineView>(message.webView.lock());
    auto position = wholeNumbers(message, 3);
    if (!view || !position) return;
    view->readmeScrolled(static_cast<double>((*position)[0]), static_cast<double>((*position)[1]),
                         static_cast<MarkdownInlineView::KeysKept>(std::clamp((*position)[2], 0L, 2L)));
  }
};

}  // namespace

webkit::WKWebViewConfiguration MarkdownInlineView::makeConfiguration() {
  webkit::WKWebViewConfiguration configuration;
  configuration.allowsAirPlayForMediaPlayback = false;
  configuration.applicationNameForUserAgent = "Catalog";
  configuration.defaultWebpagePreferences.preferredContentMode = webkit::WKContentMode::desktop;
  configuration.defaultWebpagePreferences.allowsContentJavaScript = false;
  configuration.websiteDataStore = webkit::WKWebsiteDataStore::nonPersistentDataStore();
  configuration.userContentController->addUserScript({.source = removeBrokenImagesScript(),
                                                      .injectionTime = webkit::WKUserScriptInjectionTime::atDocumentEnd,
                                                      .forMainFrameOnly = true});
  configuration.userContentController->addUserScript({.source = reportKeyboardFocusScript,
                                                      .injectionTime = webkit::WKUserScriptInjectionTime::atDocumentEnd,
                                                      .forMainFrameOnly = true});
  configuration.userContentController->addUserScript({.source = reportScrollPositionScript,
                                                      .injectionTime = webkit::WKUserScriptInjectionTime::atDocumentEnd,
                                                      .forMainFrameOnly = true});
  static const auto focusHandler = std::make_shared<KeyboardFocusHandler>();
  configuration.userContentController->addScriptMessageHandler(focusHandler, focusMessageName);
  static const auto scrollHandler = std::make_shared<ScrollPositionHandler>();
  configuration.userContentController->addScriptMessageHandler(scrollHandler, scrollMessageName);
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
  installInputControllers();
}

void MarkdownInlineView::setMarkdown(const std::string& markdown) {
  if (markdown == markdown_) return;
  markdown_ = markdown;
  documentHeight_ = 0;
  scrollsInside_ = false;
  readmeScrollTop_ = readmeScrollEnd_ = 0;
  focusKeeps_ = KeysKept::none;
  applyHeight();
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

void MarkdownInlineView::whenEngineCanStart(std::function<void()> then) {
  if (hasEngine() || webkit::WKWebViewEngine::isLibraryKnown()) {
    then();
    return;
  }
  webkit::WKWebViewEngine::openLibrary(std::move(then));
}

void MarkdownInlineView::prepareEngine() {
  // The first time in a run, the engine's library opens on a worker while
  // the main thread goes on; the engine is made once it is open.
  std::weak_ptr<MarkdownInlineView> weak = sharedAs<MarkdownInlineView>();
  whenEngineCanStart([weak] {
    auto view = weak.lock();
    if (!view || !view->startEngine()) return;
    // Also a view made for a page that may never open lets it go.
    if (view->markdown_.empty()) view->scheduleEngineRelease();
  });
}

void MarkdownInlineView::prepareEngineSoon() {
  // The library needs no idle moment: its opening starts now, on a worker.
  if (!hasEngine()) webkit::WKWebViewEngine::openLibrary({});
  auto* weak = new std::weak_ptr<MarkdownInlineView>(sharedAs<MarkdownInlineView>());
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        if (auto view = static_cast<std::weak_ptr<MarkdownInlineView>*>(data)->lock()) view->prepareEngine();
        return G_SOURCE_REMOVE;
      },
      weak, +[](gpointer data) { delete static_cast<std::weak_ptr<MarkdownInlineView>*>(data); });
}

void MarkdownInlineView::widgetDidChange() { installInputControllers(); }

MarkdownInlineView::ScrollKey MarkdownInlineView::scrollKeyOfKeyval(unsigned keyval, bool shift, bool otherModifiers) {
  if (otherModifiers) return {};
  switch (keyval) {
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return shift ? ScrollKey{} : ScrollKey{.direction = 1};
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return shift ? ScrollKey{} : ScrollKey{.direction = -1};
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return shift ? ScrollKey{} : ScrollKey{.direction = 1, .page = true};
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return shift ? ScrollKey{} : ScrollKey{.direction = -1, .page = true};
    case GDK_KEY_space:
      return ScrollKey{.direction = shift ? -1 : 1, .page = true, .space = true};
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return shift ? ScrollKey{} : ScrollKey{.direction = -1, .whole = true};
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return shift ? ScrollKey{} : ScrollKey{.direction = 1, .whole = true};
    default:
      return {};
  }
}

MarkdownInlineView::ScrollKey MarkdownInlineView::scrollKeyOf(const appkit::NSEvent& event) {
  if (event.type != appkit::NSEventType::keyDown) return {};
  static const std::pair<const char*, unsigned> keys[] = {
      {appkit::NSDownArrowFunctionKey, GDK_KEY_Down}, {appkit::NSUpArrowFunctionKey, GDK_KEY_Up},
      {appkit::NSPageDownFunctionKey, GDK_KEY_Page_Down}, {appkit::NSPageUpFunctionKey, GDK_KEY_Page_Up},
      {appkit::NSHomeFunctionKey, GDK_KEY_Home}, {appkit::NSEndFunctionKey, GDK_KEY_End}, {" ", GDK_KEY_space}};
  const auto modifiers = event.modifierFlags & appkit::NSEventModifierFlagDeviceIndependentFlagsMask;
  for (const auto& [characters, keyval] : keys) {
    if (event.charactersIgnoringModifiers == characters) {
      return scrollKeyOfKeyval(keyval, modifiers & appkit::NSEventModifierFlagShift,
                               modifiers & ~appkit::NSEventModifierFlagShift);
    }
  }
  return {};
}

bool MarkdownInlineView::pageTakesKeyFirst(ScrollKey key) const {
  if (!key.direction || focusKeeps_ == KeysKept::all || (key.space && focusKeeps_ == KeysKept::space)) return false;
  // At the README's end (or top) in the key's direction, or a README that
  // does not scroll: the page's.
  if (!scrollsInside_ || (key.direction > 0 && readmeScrollTop_ >= readmeScrollEnd_ - 0.5) ||
      (key.direction < 0 && readmeScrollTop_ <= 0.5)) {
    return true;
  }
  auto top = topBelowVisibleTop();
  return top && ((key.direction > 0 && *top > 0.5) || (key.direction < 0 && *top < -0.5));
}

void MarkdownInlineView::readmeScrolled(double top, double end, KeysKept focusKeeps) {
  readmeScrollTop_ = std::max(0.0, top);
  readmeScrollEnd_ = std::max(0.0, end);
  focusKeeps_ = focusKeeps;
}

void MarkdownInlineView::scrollPageForKey(ScrollKey key, bool toReadme) {
  auto clip = enclosingClip();
  if (!clip || !key.direction) return;
  // A line as the README's own page moves one; a page as much as shows
  // but for a line kept in sight; the whole way for Home and End.
  constexpr CGFloat line = 40;
  const CGFloat shown = clip->bounds().size.height;
  CGFloat distance = key.whole ? 1e9 : key.page ? std::max(shown - line, shown / 2) : line;
  distance *= key.direction;
  if (auto top = topBelowVisibleTop(); toReadme && top) {
    if (key.direction > 0 && *top > 0) distance = std::min(distance, *top);
    if (key.direction < 0 && *top < 0) distance = std::max(distance, *top);
  }
  scrollPageBy(distance);
}

void MarkdownInlineView::keyDown(const appkit::NSEvent& event) {
  // A key the README's page handed back: it scrolled nothing there.
  if (ScrollKey key = scrollKeyOf(event); key.direction && enclosingClip()) {
    scrollPageForKey(key, false);
    return;
  }
  WKWebView::keyDown(event);
}

void MarkdownInlineView::installInputControllers() {
  // While the view does not yet fill what shows, a scroll key towards the
  // rest of the README moves the page first (the README's own page would
  // scroll a part no one sees): caught before the page gets it.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect_data(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
        auto view = static_cast<std::weak_ptr<MarkdownInlineView>*>(data)->lock();
        if (!view) return FALSE;
        const auto others = GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK);
        ScrollKey key = scrollKeyOfKeyval(keyval, state & GDK_SHIFT_MASK, state & others);
        if (!view->pageTakesKeyFirst(key) || !view->enclosingClip()) return FALSE;
        view->scrollPageForKey(key, true);
        return TRUE;
      }),
      new std::weak_ptr<MarkdownInlineView>(sharedAs<MarkdownInlineView>()),
      +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<MarkdownInlineView>*>(data); }, GConnectFlags(0));
  gtk_widget_add_controller(widget(), keys);
}

void MarkdownInlineView::render() {
  stopped_ = false;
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
    // A new engine starts its web process now, while the text converts.
    startEngine();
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
          outcome.rendering =
              renderReadmeAsPlainText(*readme, dark, outcome.overBudget ? plainTextLine : unconvertedLine);
        }
        // The base URL as it is now: one set while the text was converted is
        // the page's.
        view->loadOwnPage(std::move(outcome.rendering->page), view->pageBaseURL());
        view->setAccessibilityHelp(std::move(outcome.rendering->text));
      });
}

void MarkdownInlineView::webViewWebContentProcessDidTerminate(const std::shared_ptr<webkit::WKWebView>&,
                                                              webkit::WKWebContentProcessTerminationReason reason) {
  // Nothing of the ended process shows again: its engine goes (a new one
  // brings a new process), and so does what was on its way to it.
  ++renderGeneration_;
  conversion_.reset();
  cancelEngineRelease();
  const bool hadReadme = !markdown_.empty();
  basalt::console::error("README view: its web process", std::string(webkit::descriptionOf(reason)) + ";",
                        hadReadme ? "the README view stopped" : "a new one starts with the next README");
  releaseEngine();
  if (!hadReadme) return;
  stopped_ = true;
  if (stopHandler_) stopHandler_(reason);
}

void MarkdownInlineView::showAgain() {
  // The engine as it starts for any README, then the README.
  if (!startEngine()) return;
  render();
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
                               if (!value || !(*value > 10)) return;
                               view->documentHeight_ = *value;
                               view->applyHeight();
                             });
  });
  // The next trigger measures again, whatever this one answers.
  heightUpdate_.reset();
}

std::shared_ptr<appkit::NSClipView> MarkdownInlineView::enclosingClip() const {
  for (auto up = superview(); up; up = up->superview()) {
    auto clip = std::dynamic_pointer_cast<appkit::NSClipView>(up);
    if (clip && clip->documentView()) return clip;
  }
  return nullptr;
}

void MarkdownInlineView::followEnclosingClip() {
  auto clip = enclosingClip();
  if (!clip || clip == followedClip_.lock()) return;
  followedClip_ = clip;
  followedClipHeight_ = clip->bounds().size.height;
  placeAtScroll_ = topBelowVisibleTop();
  std::weak_ptr<MarkdownInlineView> weak = sharedAs<MarkdownInlineView>();
  std::weak_ptr<appkit::NSClipView> weakClip = clip;
  clip->addBoundsObserver([weak, weakClip](appkit::NSClipView& clip) {
    auto view = weak.lock();
    if (!view || view->followedClip_.lock() != weakClip.lock()) return;
    if (clip.bounds().size.height == view->followedClipHeight_) {
      // A scroll: where the page is, for a resize to keep (a scroll while
      // a new height is on its way is the resize's own).
      if (!view->heightApplyPending_) view->placeAtScroll_ = view->topBelowVisibleTop();
      return;
    }
    // Grown, the clip has moved back as far as the view's old height left
    // room below it (the banner shows again, the README's foot goes below
    // the window's edge): once the view has its new height, the page goes
    // back to where it was.
    if (!view->heightApplyPending_) view->placeToKeep_ = view->placeAtScroll_;
    view->followedClipHeight_ = clip.bounds().size.height;
    view->scheduleApplyHeight();
  });
}

void MarkdownInlineView::keepPlace(CGFloat top) {
  if (auto window = this->window()) window->layoutIfNeeded();
  if (auto now = topBelowVisibleTop()) scrollPageBy(*now - top);
}

appkit::CGFloat MarkdownInlineView::heightLimit() const {
  int scale = 1;
  if (auto peer = this->peer()) scale = std::max(1, gtk_widget_get_scale_factor(peer->widget()));
  const CGFloat surfaceLimit = maximumDeviceHeight / scale;
  if (auto clip = enclosingClip()) return std::min(surfaceLimit, clip->bounds().size.height);
  if (auto window = this->window()) {
    if (auto content = window->contentView()) return std::min(surfaceLimit, content->frame().size.height);
  }
  return surfaceLimit;
}

void MarkdownInlineView::applyHeight() {
  if (!heightConstraint_) return;
  followEnclosingClip();
  const CGFloat limit = heightLimit();
  // A scroll view not laid out yet: its height comes, and with it this.
  if (!(limit >= 1)) return;
  const CGFloat wanted = documentHeight_ > 10 ? documentHeight_ + extraHeight_ : defaultHeight_;
  scrollsInside_ = documentHeight_ > 10 && wanted > limit;
  const CGFloat height = std::min(wanted, limit);
  if (heightConstraint_->constant() != height) heightConstraint_->setConstant(height);
  if (auto place = std::exchange(placeToKeep_, std::nullopt)) keepPlace(*place);
}

void MarkdownInlineView::scheduleApplyHeight() {
  if (heightApplyPending_) return;
  heightApplyPending_ = true;
  // Not inside the layout that resized the clip.
  std::weak_ptr<MarkdownInlineView> weak = sharedAs<MarkdownInlineView>();
  dispatch::DispatchQueue::main()->async([weak] {
    auto view = weak.lock();
    if (!view) return;
    view->heightApplyPending_ = false;
    view->applyHeight();
  });
}

void MarkdownInlineView::viewDidMoveToWindow() {
  WKWebView::viewDidMoveToWindow();
  if (window()) scheduleApplyHeight();
}

std::optional<appkit::CGFloat> MarkdownInlineView::topBelowVisibleTop() const {
  auto clip = enclosingClip();
  if (!clip) return std::nullopt;
  appkit::NSRect rect = convertRectToView(bounds(), clip.get());
  appkit::NSRect shown = clip->bounds();
  return clip->isFlipped() ? rect.minY() - shown.minY() : shown.maxY() - rect.maxY();
}

void MarkdownInlineView::scrollPageBy(CGFloat distance) {
  auto clip = enclosingClip();
  if (!clip || distance == 0) return;
  appkit::NSPoint offset = clip->offsetFromTopLeft();
  clip->scrollToPoint(clip->pointForOffsetFromTopLeft({offset.x, offset.y + distance}));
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
  // The README's own page scrolls the place to its top first (as far as
  // it goes): the view then needs to come only to the top of what shows.
  script += "  window.scrollBy({top: e.getBoundingClientRect().top, behavior: 'instant'});\n"
            "  return e.getBoundingClientRect().top;\n})()";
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
  if (link && action.targetFrame && isInPage(*action.url)) {
    // A contents list's link, a footnote's mark or its way back leads to a
    // place in the README. WebKit follows it in the page as a browser does
    // (nothing loads): the README scrolls there and the keyboard goes on
    // from there, Tab to the first link after the place and Shift+Tab to
    // the last before it (a link there takes the keyboard itself). The
    // views around then bring the place to the top of what shows.
    decisionHandler(Policy::allow);
    scrollToFragment(action.url->fragment().value_or(""));
    return;
  }
  if (link) {
    decisionHandler(Policy::cancel);
    // In the page, but for a new window: the view shows the place by
    // scrolling alone.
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
