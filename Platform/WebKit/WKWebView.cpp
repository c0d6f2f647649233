#include "Platform/WebKit/WKWebView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>

#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/URLError.h"

namespace webkit {

APPKIT_DEFINE_CLASS(WKWebView, appkit::NSView, cls.addAction("copy:", &WKWebView::copy);)

foundation::Error errorOfGError(const GError* error, const std::optional<std::string>& failingURL) {
  if (!error) {
    return foundation::NSError({.domain = WebKitErrorDomain, .code = 0, .localizedDescription = "unknown error",
                                .failingURLString = failingURL});
  }
  if (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) {
    return foundation::NSError({.domain = WebKitErrorDomain,
                                .code = WebKitErrorFrameLoadInterruptedByPolicyChange,
                                .localizedDescription = error->message ? error->message : "",
                                .failingURLString = failingURL});
  }
  return foundation::NSError({.domain = g_quark_to_string(error->domain),
                              .code = error->code,
                              .localizedDescription = error->message ? error->message : "",
                              .failingURLString = failingURL});
}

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

std::optional<foundation::URL> urlOfURI(const char* uri) {
  return uri ? foundation::URL::withString(uri) : std::nullopt;
}

}  // namespace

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

// --- The view

namespace {

// The one in-memory session of every view with a non-persistent store; it
// lives as long as the process.
WebKitNetworkSession* ephemeralSession() {
  static WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  return session;
}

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

}  // namespace

WKWebView::WKWebView(appkit::NSRect frame, const WKWebViewConfiguration& configuration)
    : NSView(frame), configuration_(configuration) {
  WebKitSettings* settings = webkit_settings_new();
  if (!configuration_.defaultWebpagePreferences.allowsContentJavaScript) {
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
  }
  if (configuration_.applicationNameForUserAgent) {
    webkit_settings_set_user_agent_with_application_details(settings, configuration_.applicationNameForUserAgent->c_str(),
                                                            nullptr);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (configuration_.userContentController) {
    for (const auto& script : configuration_.userContentController->userScripts()) {
      WebKitUserScript* user = webkit_user_script_new(
          script.source.c_str(),
          script.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
          script.injectionTime == WKUserScriptInjectionTime::atDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                             : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
          nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user);
      webkit_user_script_unref(user);
    }
    for (const auto& [name, handler] : configuration_.userContentController->scriptMessageHandlers()) {
      webkit_user_content_manager_register_script_message_handler(content, name.c_str(), nullptr);
      messageSignals_.push_back(g_signal_connect_data(
          content, ("script-message-received::" + name).c_str(), G_CALLBACK(scriptMessageReceived),
          new MessageSource{this, name, handler},
          +[](gpointer source, GClosure*) { delete static_cast<MessageSource*>(source); }, GConnectFlags(0)));
    }
  }
  bool ephemeral = WKWebsiteDataStore::keepsInMemory(configuration_.websiteDataStore);
  auto related = configuration_.relatedWebView.lock();
  if (related && related->webView_ && related->ephemeral_ == ephemeral) {
    // The related view brings its process and its network session.
    webView_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", content,
                                            "related-view", related->webView_, nullptr));
  } else {
    webView_ = WEBKIT_WEB_VIEW(ephemeral ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager",
                                                        content, "network-session", ephemeralSession(), nullptr)
                                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                                        "user-content-manager", content, nullptr));
  }
  ephemeral_ = ephemeral;
  configuration_.relatedWebView.reset();
  g_object_ref_sink(webView_);
  // A document to assistive technologies (GTK would call it a filler), set
  // before anything asks the widget for its accessible.
  g_object_set(webView_, "accessible-role", GTK_ACCESSIBLE_ROLE_DOCUMENT, nullptr);
  g_object_unref(settings);
  // The web view holds the manager; the view keeps it for its signals.
  content_ = content;
  cancellable_ = g_cancellable_new();

  g_signal_connect(webView_, "load-changed", G_CALLBACK(loadChanged), this);
  g_signal_connect(webView_, "load-failed", G_CALLBACK(loadFailed), this);
  g_signal_connect(webView_, "web-process-terminated", G_CALLBACK(webProcessTerminated), this);
  g_signal_connect(webView_, "script-dialog", G_CALLBACK(scriptDialog), this);
  g_signal_connect(webView_, "run-file-chooser", G_CALLBACK(runFileChooser), this);
  g_signal_connect(webView_, "decide-policy", G_CALLBACK(decidePolicy), this);
  g_signal_connect(webView_, "notify::estimated-load-progress", G_CALLBACK(loadProgressed), this);
  g_signal_connect(webView_, "notify::title", G_CALLBACK(titleChanged), this);
  // Ctrl+C is the view's Copy command, which copies the page's selection
  // or passes the command on: WebKit's own copy of an empty selection
  // would empty the clipboard instead.
  copyKeys_ = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(copyKeys_, GTK_PHASE_CAPTURE);
  for (const char* key : {"<Control>c", "<Control>Insert"}) {
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(copyKeys_),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(key),
                         gtk_callback_action_new(
                             +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                               static_cast<WKWebView*>(data)->copy(nullptr);
                               return TRUE;
                             },
                             this, nullptr)));
  }
  gtk_widget_add_controller(GTK_WIDGET(webView_), copyKeys_);
  // Downloads belong to the view's network session, which other views share.
  session_ = WEBKIT_NETWORK_SESSION(g_object_ref(webkit_web_view_get_network_session(webView_)));
  g_signal_connect(session_, "download-started", G_CALLBACK(downloadStarted), this);
}

WKWebView::~WKWebView() {
  restartTimeout(std::nullopt);
  g_signal_handlers_disconnect_by_data(session_, this);
  g_object_unref(session_);
  g_signal_handlers_disconnect_by_data(webView_, this);
  for (gulong id : messageSignals_) g_signal_handler_disconnect(content_, id);
  g_object_unref(content_);
  gtk_widget_remove_controller(GTK_WIDGET(webView_), copyKeys_);
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  webkit_web_view_stop_loading(webView_);
  // The view may go inside one of its own widget's signals: the widget and
  // its window are let go once that emission is over.
  struct Leftovers {
    WebKitWebView* webView;
    GtkWidget* window;
  };
  auto* leftovers = new Leftovers{webView_, offscreenWindow_};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* left = static_cast<Leftovers*>(data);
        if (left->window) {
          gtk_window_destroy(GTK_WINDOW(left->window));
          g_object_unref(left->window);
        }
        g_object_unref(left->webView);
        return G_SOURCE_REMOVE;
      },
      leftovers, +[](gpointer data) { delete static_cast<Leftovers*>(data); });
}

void WKWebView::allocateOffscreen() {
  if (peer()) return;
  GtkWidget* widget = GTK_WIDGET(webView_);
  if (!offscreenWindow_) {
    offscreenWindow_ = gtk_window_new();
    g_object_ref_sink(offscreenWindow_);
  }
  if (gtk_widget_get_parent(widget) != offscreenWindow_) {
    if (gtk_widget_get_parent(widget)) gtk_widget_unparent(widget);
    gtk_window_set_child(GTK_WINDOW(offscreenWindow_), widget);
  }
  int width = std::max(1, static_cast<int>(std::lround(frame().size.width)));
  int height = std::max(1, static_cast<int>(std::lround(frame().size.height)));
  gtk_window_set_default_size(GTK_WINDOW(offscreenWindow_), width, height);
  // A widget is measured before it is allocated; a web view never allocated
  // has no size to load or photograph at.
  int minimum = 0, natural = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
  GtkAllocation allocation{0, 0, width, height};
  gtk_widget_size_allocate(widget, &allocation, -1);
}

void WKWebView::setFrameSize(appkit::NSSize size) {
  NSView::setFrameSize(size);
  allocateOffscreen();
}

std::unique_ptr<appkit::ViewPeer> WKWebView::makePeer() {
  GtkWidget* widget = GTK_WIDGET(webView_);
  if (offscreenWindow_ && gtk_widget_get_parent(widget) == offscreenWindow_) {
    gtk_window_set_child(GTK_WINDOW(offscreenWindow_), nullptr);
  }
  return std::make_unique<WebViewPeer>(*this, widget);
}

std::shared_ptr<WKNavigation> WKWebView::loadRequest(const foundation::URLRequest& request) {
  if (!request.url()) return nullptr;
  allocateOffscreen();
  navigation_ = std::make_shared<WKNavigation>(*request.url());
  navigationPending_ = true;
  pendingTimeout_ = request.timeoutInterval();
  loadFailed_ = false;
  webkit_web_view_load_uri(webView_, request.url()->absoluteString().c_str());
  return navigation_;
}

std::shared_ptr<WKNavigation> WKWebView::loadHTMLString(const std::string& html,
                                                        const std::optional<foundation::URL>& baseURL) {
  allocateOffscreen();
  navigation_ = std::make_shared<WKNavigation>(baseURL);
  navigationPending_ = true;
  pendingTimeout_.reset();
  loadFailed_ = false;
  std::string base = baseURL ? baseURL->absoluteString() : std::string();
  webkit_web_view_load_html(webView_, html.c_str(), baseURL ? base.c_str() : nullptr);
  return navigation_;
}

namespace {

bool isTokenCharacter(char c) {
  return g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A comment of a user agent at `at`: "(" text, escapes and nested comments ")".
bool skipComment(std::string_view agent, std::size_t& at) {
  int depth = 0;
  for (; at < agent.size(); ++at) {
    char c = agent[at];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) {
        ++at;
        return true;
      }
    } else if (c == '\\') {
      if (++at == agent.size() || agent[at] < 0x20 || agent[at] == 0x7F) return false;
    } else if (c != '\t' && (c < 0x20 || c == 0x7F)) {
      return false;
    }
  }
  return false;
}

// Products ("name/version") and comments separated by blanks: what a
// User-Agent field may hold, and all that WebKit takes.
bool isValidUserAgent(std::string_view agent) {
  std::size_t at = 0;
  bool first = true;
  while (at < agent.size()) {
    if (!first) {
      if (agent[at] != ' ' && agent[at] != '\t') return false;
      while (at < agent.size() && (agent[at] == ' ' || agent[at] == '\t')) ++at;
      if (at == agent.size()) return false;
    }
    if (agent[at] == '(' && !first) {
      if (!skipComment(agent, at)) return false;
    } else {
      auto token = [&] {
        std::size_t begin = at;
        while (at < agent.size() && isTokenCharacter(agent[at])) ++at;
        return at > begin;
      };
      if (!token()) return false;
      if (at < agent.size() && agent[at] == '/' && (++at, !token())) return false;
    }
    first = false;
  }
  return !first;
}

// WebKit refuses a user agent that is no list of products and comments (an
// application name with an accent, a colon or a line break) and sends its
// own instead. Such an agent goes with every other byte percent-encoded, so
// the name stays readable: "Kitté/1.0" as "Kitt%C3%A9/1.0".
std::string headerSafeAgent(const std::string& agent) {
  if (isValidUserAgent(agent)) return agent;
  static const char hex[] = "0123456789ABCDEF";
  std::string safe;
  for (unsigned char c : agent) {
    if (isTokenCharacter(static_cast<char>(c)) || c == '/' || c == ' ') {
      safe += static_cast<char>(c);
    } else {
      safe += '%';
      safe += hex[c >> 4];
      safe += hex[c & 0xF];
    }
  }
  // Each blank-separated word becomes one product: its first slash stays
  // when a name and a version surround it, any other is encoded too.
  std::string result;
  std::size_t at = 0;
  while (at < safe.size()) {
    std::size_t end = safe.find(' ', at);
    if (end == std::string::npos) end = safe.size();
    std::string word = safe.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    std::size_t slash = word.find('/');
    bool keep = slash != std::string::npos && slash > 0 && slash + 1 < word.size();
    std::string product;
    for (std::size_t i = 0; i < word.size(); ++i) {
      product += word[i] == '/' && !(keep && i == slash) ? std::string("%2F") : std::string(1, word[i]);
    }
    if (!result.empty()) result += ' ';
    result += product;
  }
  return result;
}

}  // namespace

void WKWebView::setCustomUserAgent(const std::optional<std::string>& agent) {
  customUserAgent_ = agent;
  WebKitSettings* settings = webkit_web_view_get_settings(webView_);
  if (agent && !agent->empty()) {
    webkit_settings_set_user_agent(settings, headerSafeAgent(*agent).c_str());
  } else if (configuration_.applicationNameForUserAgent) {
    webkit_settings_set_user_agent_with_application_details(settings, configuration_.applicationNameForUserAgent->c_str(),
                                                            nullptr);
  } else {
    webkit_settings_set_user_agent(settings, nullptr);
  }
}

// --- The load's time-out

void WKWebView::restartTimeout(std::optional<double> seconds) {
  if (timeoutSource_) g_source_remove(timeoutSource_);
  timeoutSource_ = 0;
  if (!seconds) return;
  guint milliseconds = static_cast<guint>(std::lround(std::min(*seconds, 86400.0) * 1000));
  timeoutSource_ = g_timeout_add(
      milliseconds,
      +[](gpointer data) -> gboolean {
        auto* view = static_cast<WKWebView*>(data);
        view->timeoutSource_ = 0;
        view->timedOut();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WKWebView::timedOut() {
  // Stopping fails the load as cancelled; loadFailed reports it as the
  // time-out it is.
  timedOut_ = true;
  webkit_web_view_stop_loading(webView_);
}

void WKWebView::stopLoading() { webkit_web_view_stop_loading(webView_); }

void WKWebView::reload() {
  allocateOffscreen();
  webkit_web_view_reload(webView_);
}

std::optional<std::string> WKWebView::title() const {
  const char* title = webkit_web_view_get_title(webView_);
  return title ? std::optional<std::string>(title) : std::nullopt;
}

WKWebView::TitleObserverID WKWebView::addTitleObserver(std::function<void()> observer) {
  titleObservers_.emplace_back(nextTitleObserver_, std::move(observer));
  return nextTitleObserver_++;
}

void WKWebView::removeTitleObserver(TitleObserverID id) {
  std::erase_if(titleObservers_, [id](const auto& entry) { return entry.first == id; });
}

void WKWebView::titleChanged(WebKitWebView*, GParamSpec*, gpointer data) {
  auto self = static_cast<WKWebView*>(data)->self();
  // An observer may remove itself or others while the copy runs.
  auto observers = self->titleObservers_;
  for (const auto& [id, observer] : observers) {
    bool present = std::any_of(self->titleObservers_.begin(), self->titleObservers_.end(),
                               [id = id](const auto& entry) { return entry.first == id; });
    if (present) observer();
  }
}

namespace {

foundation::AnyValue valueOfJSC(JSCValue* value) {
  if (jsc_value_is_number(value)) return foundation::AnyValue(jsc_value_to_double(value));
  if (jsc_value_is_boolean(value)) return foundation::AnyValue(jsc_value_to_boolean(value) != FALSE);
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    foundation::AnyValue result(std::string(text ? text : ""));
    g_free(text);
    return result;
  }
  return foundation::AnyValue();
}

}  // namespace

void WKWebView::scriptMessageReceived(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* source = static_cast<MessageSource*>(data);
  if (!source->handler || !source->view->configuration_.userContentController) return;
  WKScriptMessage message{valueOfJSC(value), source->name, source->view->self()};
  // The handler may let the view go.
  auto handler = source->handler;
  auto controller = source->view->configuration_.userContentController;
  handler->userContentController_didReceiveScriptMessage(*controller, message);
}

void WKWebView::evaluateJavaScript(const std::string& script, EvaluationHandler completionHandler) {
  auto* handler = new EvaluationHandler(std::move(completionHandler));
  webkit_web_view_evaluate_javascript(
      webView_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<EvaluationHandler> handler(static_cast<EvaluationHandler*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          auto failure = errorOfGError(error);
          g_clear_error(&error);
          if (*handler) (*handler)(foundation::AnyValue(), failure);
          return;
        }
        auto answer = valueOfJSC(value);
        g_object_unref(value);
        if (*handler) (*handler)(std::move(answer), std::nullopt);
      },
      handler);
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
    if (!error && value.asBool().value_or(false)) {
      webkit_web_view_execute_editing_command(view->webView_, WEBKIT_EDITING_COMMAND_COPY);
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

bool WKWebView::isLoading() const { return webkit_web_view_is_loading(webView_); }

std::optional<foundation::URL> WKWebView::URL() const {
  const char* uri = webkit_web_view_get_uri(webView_);
  return uri ? foundation::URL::withString(uri) : std::nullopt;
}

std::string WKWebView::customUserAgentOrDefault() const {
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(webView_));
  return agent ? agent : "";
}

void WKWebView::takeSnapshotWithConfiguration(
    const WKSnapshotConfiguration&,
    std::function<void(std::shared_ptr<appkit::NSImage>, std::optional<foundation::Error>)> completionHandler) {
  allocateOffscreen();
  using Handler = std::function<void(std::shared_ptr<appkit::NSImage>, std::optional<foundation::Error>)>;
  struct Request {
    Handler handler;
    appkit::NSSize size;
  };
  auto* request = new Request{std::move(completionHandler), frame().size};
  webkit_web_view_get_snapshot(
      webView_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GError* error = nullptr;
        GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!texture) {
          auto failure = errorOfGError(error);
          g_clear_error(&error);
          request->handler(nullptr, failure);
          return;
        }
        request->handler(appkit::NSImage::withTexture(appkit::adoptTexture(texture), request->size), std::nullopt);
      },
      request);
}

// --- Signals

void WKWebView::loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto self = static_cast<WKWebView*>(data)->self();
  if (event == WEBKIT_LOAD_STARTED) {
    self->loadFailed_ = false;
    self->timedOut_ = false;
    if (!self->navigationPending_) {
      self->navigation_ = std::make_shared<WKNavigation>(self->URL());
      self->pendingTimeout_.reset();
    }
    self->navigationPending_ = false;
    double timeout = self->pendingTimeout_.value_or(foundation::URLRequest::defaultTimeoutInterval);
    self->loadTimeout_ = std::isfinite(timeout) && timeout > 0 ? timeout : foundation::URLRequest::defaultTimeoutInterval;
    self->pendingTimeout_.reset();
  }
  self->restartTimeout(event == WEBKIT_LOAD_FINISHED ? std::nullopt : std::optional<double>(self->loadTimeout_));
  auto delegate = self->navigationDelegate();
  if (!delegate) return;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      delegate->webView_didStartProvisionalNavigation(self, self->navigation_);
      break;
    case WEBKIT_LOAD_REDIRECTED:
      delegate->webView_didReceiveServerRedirectForProvisionalNavigation(self, self->navigation_);
      break;
    case WEBKIT_LOAD_COMMITTED:
      delegate->webView_didCommitNavigation(self, self->navigation_);
      break;
    case WEBKIT_LOAD_FINISHED:
      if (!self->loadFailed_) delegate->webView_didFinishNavigation(self, self->navigation_);
      break;
  }
}

void WKWebView::loadProgressed(WebKitWebView*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WKWebView*>(data);
  // More of the page arrived: the load may wait its whole time-out again.
  if (self->timeoutSource_) self->restartTimeout(self->loadTimeout_);
}

gboolean WKWebView::loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
  auto self = static_cast<WKWebView*>(data)->self();
  // WebKitGTK reports FINISHED after a failure as well.
  self->loadFailed_ = true;
  self->restartTimeout(std::nullopt);
  std::optional<std::string> failingURL = uri ? std::optional<std::string>(uri) : std::nullopt;
  auto failure = errorOfGError(error, failingURL);
  if (self->timedOut_) {
    self->timedOut_ = false;
    failure = foundation::URLError::make(foundation::URLError::timedOut,
                                         failingURL ? foundation::URL::withString(*failingURL) : std::nullopt);
  }
  if (auto delegate = self->navigationDelegate()) {
    if (event == WEBKIT_LOAD_COMMITTED) {
      delegate->webView_didFailNavigation_withError(self, self->navigation_, failure);
    } else {
      delegate->webView_didFailProvisionalNavigation_withError(self, self->navigation_, failure);
    }
  }
  // Handled: no error page is loaded in its place.
  return TRUE;
}

void WKWebView::webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto self = static_cast<WKWebView*>(data)->self();
  // The load under way ends with the process: its time-out reports nothing.
  self->restartTimeout(std::nullopt);
  if (auto delegate = self->navigationDelegate()) delegate->webViewWebContentProcessDidTerminate(self);
}

namespace {

// A policy question WebKit waits on: answered once, by the delegate's
// handler, or with "ignore" when the last copy of the handler goes
// unanswered, so a forgetful delegate cannot hold a load for ever.
class PolicyAnswer {
 public:
  explicit PolicyAnswer(WebKitPolicyDecision* decision)
      : decision_(WEBKIT_POLICY_DECISION(g_object_ref(decision))) {}
  PolicyAnswer(const PolicyAnswer&) = delete;
  PolicyAnswer& operator=(const PolicyAnswer&) = delete;
  ~PolicyAnswer() { answer(false); }

  void answer(bool use) {
    if (!decision_) return;
    if (use) {
      webkit_policy_decision_use(decision_);
    } else {
      webkit_policy_decision_ignore(decision_);
    }
    g_object_unref(decision_);
    decision_ = nullptr;
  }

 private:
  WebKitPolicyDecision* decision_;
};

WKNavigationType navigationTypeOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return WKNavigationType::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return WKNavigationType::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return WKNavigationType::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return WKNavigationType::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return WKNavigationType::formResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
      break;
  }
  return WKNavigationType::other;
}

}  // namespace

gboolean WKWebView::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
  auto self = static_cast<WKWebView*>(data)->self();
  auto delegate = self->navigationDelegate();
  WKNavigationDelegate fallback;
  WKNavigationDelegate& answering = delegate ? *delegate : fallback;
  auto pending = std::make_shared<PolicyAnswer>(decision);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* source =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(source);
      const char* method = webkit_uri_request_get_http_method(request);
      WKNavigationAction action{
          .url = urlOfURI(webkit_uri_request_get_uri(request)),
          .httpMethod = method ? method : "GET",
          .navigationType = navigationTypeOf(webkit_navigation_action_get_navigation_type(source)),
          .targetFrame = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? std::nullopt
                                                                                 : std::optional<WKFrameInfo>(WKFrameInfo{}),
      };
      answering.webView_decidePolicyForNavigationAction_decisionHandler(
          self, action, [pending](WKNavigationActionPolicy policy) {
            pending->answer(policy == WKNavigationActionPolicy::allow);
          });
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      WebKitURIResponse* reply = webkit_response_policy_decision_get_response(responseDecision);
      const char* mimeType = webkit_uri_response_get_mime_type(reply);
      WKNavigationResponse response{
          .url = urlOfURI(webkit_uri_response_get_uri(reply)),
          .statusCode = static_cast<int>(webkit_uri_response_get_status_code(reply)),
          .mimeType = mimeType ? mimeType : "",
          .expectedContentLength = static_cast<std::int64_t>(webkit_uri_response_get_content_length(reply)),
          .isForMainFrame = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision) != FALSE,
          .canShowMIMEType = webkit_response_policy_decision_is_mime_type_supported(responseDecision) != FALSE,
      };
      // A reply the view cannot show is never downloaded: allowing it ends
      // the load (WebKit reports the interruption by a policy decision).
      bool showable = response.canShowMIMEType;
      answering.webView_decidePolicyForNavigationResponse_decisionHandler(
          self, response, [pending, showable](WKNavigationResponsePolicy policy) {
            pending->answer(policy == WKNavigationResponsePolicy::allow && showable);
          });
      break;
    }
    default:
      pending->answer(false);
      break;
  }
  return TRUE;
}

void WKWebView::downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<WKWebView*>(data);
  if (webkit_download_get_web_view(download) != self->webView_) return;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  foundation::NSLog(std::string("WKWebView: cancelled a download (web views show pages, they download nothing): ") +
                    (uri ? uri : "no URL"));
  webkit_download_cancel(download);
}

gboolean WKWebView::scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto self = static_cast<WKWebView*>(data)->self();
  auto delegate = self->UIDelegate();
  WKUIDelegate fallback;
  WKUIDelegate& answering = delegate ? *delegate : fallback;
  // An answer given during the signal is taken when the signal returns. A
  // later one keeps the dialog open until then: it is referenced here and
  // closed with the answer (closing gives the reference back).
  struct Pending {
    WebKitScriptDialog* dialog;
    bool inSignal = true;
    bool answered = false;
  };
  auto pending = std::make_shared<Pending>(Pending{dialog});
  auto done = [pending] {
    pending->answered = true;
    if (!pending->inSignal) webkit_script_dialog_close(pending->dialog);
  };
  std::string message = webkit_script_dialog_get_message(dialog);
  WKFrameInfo frame{.isMainFrame = true};
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      answering.webView_runJavaScriptAlertPanelWithMessage_initiatedByFrame_completionHandler(self, message, frame, done);
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      answering.webView_runJavaScriptConfirmPanelWithMessage_initiatedByFrame_completionHandler(
          self, message, frame, [dialog, done](bool confirmed) {
            webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
            done();
          });
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      const char* defaultText = webkit_script_dialog_prompt_get_default_text(dialog);
      answering.webView_runJavaScriptTextInputPanelWithPrompt_defaultText_initiatedByFrame_completionHandler(
          self, message, defaultText ? std::optional<std::string>(defaultText) : std::nullopt, frame,
          [dialog, done](std::optional<std::string> text) {
            // No text leaves the prompt unanswered: the page gets null.
            if (text) webkit_script_dialog_prompt_set_text(dialog, text->c_str());
            done();
          });
      break;
    }
  }
  pending->inSignal = false;
  if (!pending->answered) webkit_script_dialog_ref(dialog);
  return TRUE;
}

gboolean WKWebView::runFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto self = static_cast<WKWebView*>(data)->self();
  auto delegate = self->UIDelegate();
  WKUIDelegate fallback;
  WKUIDelegate& answering = delegate ? *delegate : fallback;
  g_object_ref(request);
  WKOpenPanelParameters parameters{.allowsMultipleSelection =
                                       webkit_file_chooser_request_get_select_multiple(request) != FALSE,
                                   .allowsDirectories = false};
  answering.webView_runOpenPanelWithParameters_initiatedByFrame_completionHandler(
      self, parameters, WKFrameInfo{.isMainFrame = true}, [request](std::optional<std::vector<foundation::URL>> files) {
        if (files && !files->empty()) {
          std::vector<std::string> paths;
          for (const auto& file : *files) paths.push_back(file.path());
          std::vector<const char*> list;
          for (const auto& path : paths) list.push_back(path.c_str());
          list.push_back(nullptr);
          webkit_file_chooser_request_select_files(request, list.data());
        } else {
          webkit_file_chooser_request_cancel(request);
        }
        g_object_unref(request);
      });
  return TRUE;
}

}  // namespace webkit
