#include "Platform/WebKit/WKWebView.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/WebKit/SharedObjectCheck.h"

namespace webkit {

APPKIT_DEFINE_CLASS(WKWebView, appkit::NSView, cls.addAction("copy:", &WKWebView::copy);)

// --- Navigations, actions and responses

namespace {

std::string urlText(const std::optional<foundation::URL>& url) { return url ? url->absoluteString() : "no URL"; }

const char* navigationTypeName(WKNavigationType type) {
  switch (type) {
    case WKNavigationType::linkActivated:
      return "linkActivated";
    case WKNavigationType::formSubmitted:
      return "formSubmitted";
    case WKNavigationType::backForward:
      return "backForward";
    case WKNavigationType::reload:
      return "reload";
    case WKNavigationType::formResubmitted:
      return "formResubmitted";
    case WKNavigationType::other:
      break;
  }
  return "other";
}

}  // namespace

const char* descriptionOf(WKWebContentProcessTerminationReason reason) {
  switch (reason) {
    case WKWebContentProcessTerminationReason::crashed:
      return "crashed or was killed";
    case WKWebContentProcessTerminationReason::exceededMemoryLimit:
      return "exceeded its memory limit";
    case WKWebContentProcessTerminationReason::terminatedByClient:
      return "was ended by the program";
  }
  return "ended";
}

std::string WKNavigation::description() const { return "<WKNavigation: " + urlText(url_) + ">"; }

std::string WKNavigationAction::description() const {
  return std::string("<WKNavigationAction: ") + navigationTypeName(navigationType) + " " + httpMethod + " " +
         urlText(url) + (targetFrame ? "" : " new window") + ">";
}

std::string WKNavigationResponse::description() const {
  return "<WKNavigationResponse: " + std::to_string(statusCode) + " " + (mimeType.empty() ? "no type" : mimeType) +
         " " + urlText(url) + ">";
}

// --- Dialogs without a delegate's answer

void WKUIDelegate::webView_runJavaScriptAlertPanelWithMessage_initiatedByFrame_completionHandler(
    const std::shared_ptr<WKWebView>&, const std::string&, const WKFrameInfo&, std::function<void()> completionHandler) {
  completionHandler();
}

void WKUIDelegate::webView_runJavaScriptConfirmPanelWithMessage_initiatedByFrame_completionHandler(
    const std::shared_ptr<WKWebView>&, const std::string&, const WKFrameInfo&,
    std::function<void(bool)> completionHandler) {
  completionHandler(false);
}

void WKUIDelegate::webView_runJavaScriptTextInputPanelWithPrompt_defaultText_initiatedByFrame_completionHandler(
    const std::shared_ptr<WKWebView>&, const std::string&, const std::optional<std::string>&, const WKFrameInfo&,
    std::function<void(std::optional<std::string>)> completionHandler) {
  completionHandler(std::nullopt);
}

void WKUIDelegate::webView_runOpenPanelWithParameters_initiatedByFrame_completionHandler(
    const std::shared_ptr<WKWebView>&, const WKOpenPanelParameters&, const WKFrameInfo&,
    std::function<void(std::optional<std::vector<foundation::URL>>)> completionHandler) {
  completionHandler(std::nullopt);
}

// --- Data stores

std::shared_ptr<WKWebsiteDataStore> WKWebsiteDataStore::defaultDataStore() {
  static auto store = std::make_shared<WKWebsiteDataStore>(true);
  return store;
}

std::shared_ptr<WKWebsiteDataStore> WKWebsiteDataStore::nonPersistentDataStore() {
  return std::make_shared<WKWebsiteDataStore>(false);
}

namespace {
std::atomic<bool> defaultStoreInMemory{false};
}  // namespace

void WKWebsiteDataStore::keepDefaultStoreInMemory() { defaultStoreInMemory = true; }

bool WKWebsiteDataStore::keepsInMemory(const std::shared_ptr<WKWebsiteDataStore>& store) {
  return (store && !store->isPersistent()) || defaultStoreInMemory;
}

// --- The engine's library

namespace {

// Runs the work at the next idle moment of the main loop.
void later(std::function<void()> work);

// Opened once: by the first engine made, or on a worker by openLibrary,
// whichever comes first; a caller meanwhile waits for the open under way.
// Its outcome is written before `known` is set, and not changed after.
struct EngineLibrary {
  std::once_flag opened;
  std::atomic<bool> known{false};
  WKWebViewEngineFactory factory = nullptr;
  std::optional<std::string> failure;
  // Main thread only: a worker is opening it, and what waits for that.
  bool opening = false;
  std::vector<std::function<void()>> waiting;
};

EngineLibrary& engineLibrary() {
  // Never destroyed: a worker may still be opening it when the program ends.
  static auto& library = *new EngineLibrary;
  return library;
}

// The engine's library, by an absolute path only: the one the environment
// names, or the one beside this library (in the build tree and in an
// installation alike). A bare name would be looked for along the loader's
// search path, and a relative path in the folder the program was started
// from, where anybody may have put a library of that name. Sets the
// library's failure when there is no such path.
std::optional<std::string> engineLibraryPath(EngineLibrary& library) {
  if (const char* named = std::getenv(WKWebViewEngineLibraryVariable); named && *named) {
    if (std::filesystem::path(named).is_absolute()) return named;
    library.failure = std::string(WKWebViewEngineLibraryVariable) + " names \"" + named + "\", which is not an absolute path";
    return std::nullopt;
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&engineLibraryPath), &info) && info.dli_fname) {
    std::filesystem::path here(info.dli_fname);
    if (here.is_absolute()) return (here.parent_path() / "libPlatformWebKitEngine.so").string();
  }
  library.failure = "the folder of libPlatformWebKit.so is not known as an absolute path";
  return std::nullopt;
}

void openEngineLibrary(EngineLibrary& library) {
  auto path = engineLibraryPath(library);
  // A file cut short would end the program inside dlopen.
  if (path) library.failure = sharedObjectProblem(*path);
  if (!library.failure) {
    // Never closed: its code runs as long as any web view or its callbacks.
    void* handle = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = dlerror();
      library.failure = reason ? reason : *path + ": cannot be opened";
    } else if (auto* symbol = dlsym(handle, WKWebViewEngineFactoryName)) {
      library.factory = reinterpret_cast<WKWebViewEngineFactory>(symbol);
    } else {
      library.failure = *path + ": no " + WKWebViewEngineFactoryName;
    }
  }
  if (library.failure) {
    foundation::NSLog("WKWebView: the web engine could not be loaded, web pages stay empty: " + *library.failure);
  }
  library.known.store(true, std::memory_order_release);
}

// Any thread.
WKWebViewEngineFactory engineFactory() {
  auto& library = engineLibrary();
  std::call_once(library.opened, [&] { openEngineLibrary(library); });
  return library.factory;
}

}  // namespace

std::unique_ptr<WKWebViewEngine> WKWebViewEngine::make(WKWebView& view, WKWebViewEngine* related) {
  auto factory = engineFactory();
  return factory ? std::unique_ptr<WKWebViewEngine>(factory(view, related)) : nullptr;
}

void WKWebViewEngine::openLibrary(std::function<void()> then) {
  auto& library = engineLibrary();
  if (library.known.load(std::memory_order_acquire)) {
    if (then) later(std::move(then));
    return;
  }
  if (then) library.waiting.push_back(std::move(then));
  if (library.opening) return;
  library.opening = true;
  std::thread([] {
    engineFactory();
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer) -> gboolean {
          auto& library = engineLibrary();
          library.opening = false;
          auto waiting = std::exchange(library.waiting, {});
          for (auto& then : waiting) then();
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
  }).detach();
}

bool WKWebViewEngine::isLibraryKnown() { return engineLibrary().known.load(std::memory_order_acquire); }

std::optional<std::string> WKWebViewEngine::loadFailure() {
  return isLibraryKnown() ? engineLibrary().failure : std::nullopt;
}

bool WKWebViewEngine::isLoaded() { return isLibraryKnown() && engineLibrary().factory != nullptr; }

// --- The view

namespace {

// The leaf peer of a shown web view: the view's own widget.
class WebViewPeer : public appkit::ViewPeer {
 public:
  WebViewPeer(appkit::NSView& view, GtkWidget* widget) : ViewPeer(view, widget) {}
  // Tab moves among the page's links, and the page hands the keyboard on
  // past the last (first) one; the widget's own inner parts are no stops.
  bool isOneTabStop() const override { return true; }
  // The page rings its focused link; the view itself has the window's ring.
  bool drawsOwnFocusRing() const override { return false; }
  // Named by its document's title; without one, by nothing (never by the
  // widget's type).
  std::optional<std::string> accessibleName() const override {
    if (auto name = ViewPeer::accessibleName()) return name;
    auto title = static_cast<const WKWebView&>(view()).title();
    return title ? *title : std::string();
  }
};

// Runs the work at the next idle moment of the main loop.
void later(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

foundation::Error webContentProcessTerminatedError(WKWebContentProcessTerminationReason reason) {
  const char* description = "The web engine's process crashed or was killed";
  if (reason == WKWebContentProcessTerminationReason::exceededMemoryLimit) {
    description = "The web engine's process ran out of memory";
  } else if (reason == WKWebContentProcessTerminationReason::terminatedByClient) {
    description = "The web engine's process was ended";
  }
  return foundation::NSError(
      {.domain = WebKitErrorDomain, .code = WebKitErrorWebContentProcessTerminated, .localizedDescription = description});
}

foundation::Error webEngineUnavailableError(const std::optional<foundation::URL>& url) {
  return foundation::NSError({.domain = WebKitErrorDomain,
                              .code = WebKitErrorWebEngineUnavailable,
                              .localizedDescription = "The web engine could not be loaded",
                              .failingURLString = url ? std::optional<std::string>(url->absoluteString()) : std::nullopt});
}

WKWebView::WKWebView(appkit::NSRect frame, const WKWebViewConfiguration& configuration)
    : NSView(frame), configuration_(configuration) {
  auto related = configuration_.relatedWebView.lock();
  configuration_.relatedWebView.reset();
  engine_ = WKWebViewEngine::make(*this, related ? related->engine_.get() : nullptr);
  if (!engine_) makePlaceholder();
}

WKWebView::WKWebView(appkit::NSRect frame, const WKWebViewConfiguration& configuration, EngineLater)
    : NSView(frame), configuration_(configuration), engineReleased_(true) {
  relatedLater_ = configuration_.relatedWebView;
  configuration_.relatedWebView.reset();
  makePlaceholder();
}

void WKWebView::makePlaceholder() {
  // A document to assistive technologies, as the engine's widget is.
  placeholder_ = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_DOCUMENT, nullptr));
  g_object_ref_sink(placeholder_);
}

void WKWebView::replacePeerKeepingFirstResponder() {
  // GTK lets its focus go with the old widget when the focus was in it
  // (a page whose first responder keeps GTK's focus in the view), and the
  // window's first responder would follow: it stays where it was.
  auto window = this->window();
  auto responder = window ? window->firstResponder() : nullptr;
  replacePeer();
  if (window && responder && window->firstResponder() != responder) window->makeFirstResponder(responder);
}

void WKWebView::releaseEngine() {
  if (!engine_) return;
  engine_.reset();
  engineReleased_ = true;
  makePlaceholder();
  replacePeerKeepingFirstResponder();
  widgetDidChange();
}

bool WKWebView::ensureEngine() {
  if (engine_) return true;
  if (!engineReleased_) return false;
  auto related = std::exchange(relatedLater_, {}).lock();
  engine_ = WKWebViewEngine::make(*this, related ? related->engine_.get() : nullptr);
  if (!engine_) return false;
  engineReleased_ = false;
  if (customUserAgent_) engine_->setCustomUserAgent(customUserAgent_);
  replacePeerKeepingFirstResponder();
  if (!peer()) engine_->allocateOffscreen();
  // The old peer has let the placeholder go.
  g_object_unref(placeholder_);
  placeholder_ = nullptr;
  widgetDidChange();
  return true;
}

WKWebView::~WKWebView() {
  engine_.reset();
  if (placeholder_) g_object_unref(placeholder_);
}

GtkWidget* WKWebView::widget() const { return engine_ ? engine_->widget() : placeholder_; }

void WKWebView::setFrameSize(appkit::NSSize size) {
  NSView::setFrameSize(size);
  if (engine_) engine_->allocateOffscreen();
}

std::unique_ptr<appkit::ViewPeer> WKWebView::makePeer() {
  if (engine_) engine_->leaveOffscreen();
  return std::make_unique<WebViewPeer>(*this, widget());
}

std::shared_ptr<WKNavigation> WKWebView::failWithoutEngine(std::optional<foundation::URL> url) {
  auto navigation = std::make_shared<WKNavigation>(url);
  std::weak_ptr<WKWebView> weak = self();
  later([weak, navigation] {
    auto view = weak.lock();
    if (!view) return;
    if (auto delegate = view->navigationDelegate()) {
      delegate->webView_didFailProvisionalNavigation_withError(view, navigation, webEngineUnavailableError(navigation->url()));
    }
  });
  return navigation;
}

std::shared_ptr<WKNavigation> WKWebView::loadRequest(const foundation::URLRequest& request) {
  if (!request.url()) return nullptr;
  return engine_ ? engine_->loadRequest(request) : failWithoutEngine(request.url());
}

std::shared_ptr<WKNavigation> WKWebView::loadHTMLString(std::string html, const std::optional<foundation::URL>& baseURL) {
  return engine_ ? engine_->loadHTMLString(std::move(html), baseURL) : failWithoutEngine(baseURL);
}

void WKWebView::stopLoading() {
  if (engine_) engine_->stopLoading();
}

void WKWebView::reload() {
  if (engine_) engine_->reload();
}

bool WKWebView::isLoading() const { return engine_ && engine_->isLoading(); }

std::optional<foundation::URL> WKWebView::URL() const { return engine_ ? engine_->URL() : std::nullopt; }

std::optional<std::string> WKWebView::title() const { return engine_ ? engine_->title() : std::nullopt; }

void WKWebView::setCustomUserAgent(const std::optional<std::string>& agent) {
  customUserAgent_ = agent;
  if (engine_) engine_->setCustomUserAgent(agent);
}

std::string WKWebView::customUserAgentOrDefault() const { return engine_ ? engine_->userAgent() : std::string(); }

WKWebView::TitleObserverID WKWebView::addTitleObserver(std::function<void()> observer) {
  titleObservers_.emplace_back(nextTitleObserver_, std::move(observer));
  return nextTitleObserver_++;
}

void WKWebView::removeTitleObserver(TitleObserverID id) {
  std::erase_if(titleObservers_, [id](const auto& entry) { return entry.first == id; });
}

void WKWebView::titleDidChange() {
  auto keep = self();
  // An observer may remove itself or others while the copy runs.
  auto observers = titleObservers_;
  for (const auto& [id, observer] : observers) {
    bool present = std::any_of(titleObservers_.begin(), titleObservers_.end(),
                               [id = id](const auto& entry) { return entry.first == id; });
    if (present) observer();
  }
}

void WKWebView::evaluateJavaScript(const std::string& script, EvaluationHandler completionHandler) {
  if (engine_) {
    engine_->evaluateJavaScript(script, std::move(completionHandler));
    return;
  }
  later([handler = std::move(completionHandler)] {
    if (handler) handler(foundation::AnyValue(), webEngineUnavailableError(std::nullopt));
  });
}

void WKWebView::takeSnapshotWithConfiguration(
    const WKSnapshotConfiguration&,
    std::function<void(std::shared_ptr<appkit::NSImage>, std::optional<foundation::Error>)> completionHandler) {
  if (engine_) {
    engine_->takeSnapshot(std::move(completionHandler));
    return;
  }
  later([handler = std::move(completionHandler)] {
    if (handler) handler(nullptr, webEngineUnavailableError(std::nullopt));
  });
}

namespace {

// Whether the page holds a selection to copy: selected text, or text
// selected in a focused field (which the document's selection leaves out).
constexpr const char* kHasSelectionScript =
    "(function () {"
    "  var field = document.activeElement;"
    "  if (field && (field.tagName === 'INPUT' || field.tagName === 'TEXTAREA'))"
    "    return field.selectionStart !== field.selectionEnd;"
    "  var selection = window.getSelection();"
    "  return !!selection && !selection.isCollapsed && selection.toString().length > 0;"
    "})()";

// The action a menu item, control or toolbar item sends.
std::optional<appkit::Selector> actionOf(const std::shared_ptr<appkit::NSObject>& item) {
  if (auto menuItem = std::dynamic_pointer_cast<appkit::NSMenuItem>(item)) return menuItem->action();
  if (auto control = std::dynamic_pointer_cast<appkit::NSControl>(item)) return control->action();
  if (auto toolbarItem = std::dynamic_pointer_cast<appkit::NSToolbarItem>(item)) return toolbarItem->action();
  return std::nullopt;
}

// The first responder after the view that answers the action.
std::shared_ptr<appkit::NSResponder> answeringAfter(const appkit::NSResponder& view, std::string_view action) {
  for (auto responder = view.nextResponder(); responder; responder = responder->nextResponder()) {
    if (responder->respondsToSelector(action)) return responder;
  }
  return nullptr;
}

}  // namespace

void WKWebView::copy(const std::shared_ptr<appkit::NSObject>& sender) {
  std::weak_ptr<WKWebView> weak = self();
  evaluateJavaScript(kHasSelectionScript, [weak, sender](foundation::AnyValue value, std::optional<foundation::Error> error) {
    auto view = weak.lock();
    if (!view) return;
    if (!error && value.asBool().value_or(false) && view->engine_) {
      view->engine_->copySelection();
    } else if (auto next = answeringAfter(*view, "copy:")) {
      next->performAction("copy:", sender);
    }
  });
}

bool WKWebView::validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) {
  if (actionOf(item) != appkit::Selector("copy:")) return true;
  auto next = answeringAfter(*this, "copy:");
  auto* validations = dynamic_cast<appkit::NSUserInterfaceValidations*>(next.get());
  return !validations || validations->validateUserInterfaceItem(item);
}

}  // namespace webkit
