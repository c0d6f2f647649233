/*
 * Runs WebKitGTK's web view for a WKWebView and turns its signals into calls on the view's
 * delegates and message handlers. The constructor builds the widget from the view's configuration,
 * and the load calls record a navigation and a time-out that the STARTED event then takes up.
 * Load, policy, dialog and file chooser callbacks find the engine through their data pointer and
 * hold the view while a delegate runs. Answers may come later, so the WebKit object that waits is
 * kept referenced until then. The destructor cuts each of these ties before the widget itself is
 * released.
 */
#include "Platform/WebKit/WebKitEngine.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/URLError.h"

namespace webkit {

// Copies what it needs and leaves the GError with the caller. The domain becomes the text of
// GLib's quark, except for a load interrupted by a policy decision, which gets WebKitErrorDomain
// and a code of its own so that callers can tell it apart. A null error still gives an error, with
// code 0.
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
  // GLib allows an error without a message, and a std::string must not be built from null, hence
  // the fallback to an empty text.
  return foundation::NSError({.domain = g_quark_to_string(error->domain),
                              .code = error->code,
                              .localizedDescription = error->message ? error->message : "",
                              .failingURLString = failingURL});
}

namespace {

// WebKit returns null where there is no address, such as before the first load; that becomes no
// URL.
std::optional<foundation::URL> urlOfURI(const char* uri) {
  return uri ? foundation::URL::withString(uri) : std::nullopt;
}

// The ASCII test ignores the locale, so bytes of UTF-8 letters are no token characters. Neither
// are the slash, the blank, the colon and the parentheses, which the callers treat separately.
bool isTokenCharacter(char c) {
  return g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A comment of a user agent at `at`: "(" text, escapes and nested comments ")".
bool skipComment(std::string_view agent, std::size_t& at) {
  // Expects `at` on the opening parenthesis. For "(a(b)c)" the depth goes 1, 2, 1, 0, and `at`
  // ends just behind the last parenthesis. A text that ends before the depth is back at 0 is
  // refused.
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
      // The character behind a backslash is stepped over, so an escaped parenthesis does not
      // change the depth. A backslash at the very end, or before a control character, makes the
      // comment invalid.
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
  // "App/1.0 (X11)" passes: the token "App", a slash, the token "1.0", a blank, then a comment.
  // "App(X11)" fails for want of a blank, and "(X11)" alone fails because the first item must be a
  // product.
  std::size_t at = 0;
  bool first = true;
  while (at < agent.size()) {
    if (!first) {
      if (agent[at] != ' ' && agent[at] != '\t') return false;
      while (at < agent.size() && (agent[at] == ' ' || agent[at] == '\t')) ++at;
      // Blanks may only stand between two items, so a trailing one is refused.
      if (at == agent.size()) return false;
    }
    if (agent[at] == '(' && !first) {
      if (!skipComment(agent, at)) return false;
    } else {
      // Moves `at` over one token and tells whether it held at least one character.
      auto token = [&] {
        std::size_t begin = at;
        while (at < agent.size() && isTokenCharacter(agent[at])) ++at;
        return at > begin;
      };
      if (!token()) return false;
      // The comma steps over the slash before the second token is read, so "App" passes without a
      // version while "App/" and "App//1" do not.
      if (at < agent.size() && agent[at] == '/' && (++at, !token())) return false;
    }
    first = false;
  }
  // Still true when the loop never ran: an empty text is no valid agent.
  return !first;
}

// WebKit refuses a user agent that is no list of products and comments (an
// application name with an accent, a colon or a line break) and sends its
// own instead. Such an agent goes with every other byte percent-encoded, so
// the name stays readable: "Kitté/1.0" as "Kitt%C3%A9/1.0".
std::string headerSafeAgent(const std::string& agent) {
  // A valid agent is returned untouched, comments included. Below this line parentheses are
  // encoded like other bytes: "a:b (x)" becomes "a%3Ab %28x%29".
  if (isValidUserAgent(agent)) return agent;
  static const char hex[] = "0123456789ABCDEF";
  std::string safe;
  // Taken as unsigned so that the shift below gives an index from 0 to 15 for bytes above 0x7F
  // too. A percent sign is a token character and stays as it is, so text that is already encoded
  // is not encoded twice.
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
  // For "a:b/1/2" the first pass gives "a%3Ab/1/2"; here the first slash stays and the second is
  // encoded, which gives "a%3Ab/1%2F2". Without this the second slash would make the product
  // invalid again.
  while (at < safe.size()) {
    std::size_t end = safe.find(' ', at);
    if (end == std::string::npos) end = safe.size();
    std::string word = safe.substr(at, end - at);
    at = end + 1;
    // Leading, trailing and doubled blanks give empty words. Dropping them leaves single blanks
    // between products; an agent of nothing but blanks comes out empty.
    if (word.empty()) continue;
    std::size_t slash = word.find('/');
    // A slash at the start or the end of a word has no name or no version beside it: "/x" becomes
    // "%2Fx" and "x/" becomes "x%2F".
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

// The value stays the caller's. Numbers arrive as double, whole ones too; null, undefined, objects
// and arrays fall through to an empty value.
foundation::AnyValue valueOfJSC(JSCValue* value) {
  if (jsc_value_is_number(value)) return foundation::AnyValue(jsc_value_to_double(value));
  // The comparison turns GLib's gboolean, which is an int, into a real bool, so the value is not
  // stored as a number.
  if (jsc_value_is_boolean(value)) return foundation::AnyValue(jsc_value_to_boolean(value) != FALSE);
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    // The text is copied before g_free, since JSC hands over a newly allocated string.
    foundation::AnyValue result(std::string(text ? text : ""));
    g_free(text);
    return result;
  }
  return foundation::AnyValue();
}

// A policy question WebKit waits on: answered once, by the delegate's
// handler, or with "ignore" when the last copy of the handler goes
// unanswered, so a forgetful delegate cannot hold a load for ever.
class PolicyAnswer {
 public:
  // The reference keeps the decision alive after the signal returns, so the delegate's handler may
  // answer later.
  explicit PolicyAnswer(WebKitPolicyDecision* decision)
      : decision_(WEBKIT_POLICY_DECISION(g_object_ref(decision))) {}
  // A copy would answer and release the same decision a second time; the handlers share one object
  // through a shared_ptr instead.
  PolicyAnswer(const PolicyAnswer&) = delete;
  PolicyAnswer& operator=(const PolicyAnswer&) = delete;
  ~PolicyAnswer() { answer(false); }

  void answer(bool use) {
    // The pointer is cleared with the first answer, so a second call does nothing, and neither
    // does the destructor after an answer.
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

// A value that matches no case also ends as `other`.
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

// Crashed is also the result for a value that matches no case.
WKWebContentProcessTerminationReason terminationReasonOf(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return WKWebContentProcessTerminationReason::exceededMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return WKWebContentProcessTerminationReason::terminatedByClient;
    case WEBKIT_WEB_PROCESS_CRASHED:
      break;
  }
  return WKWebContentProcessTerminationReason::crashed;
}

// The one in-memory session of every view with a non-persistent store; it
// lives as long as the process.
WebKitNetworkSession* ephemeralSession() {
  // Made on first use, so a run whose views all keep their data on disk does not create it. The
  // reference is held on purpose and not given back.
  static WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  return session;
}

}  // namespace

// Belongs to one view and holds references of its own to the widget, the session, the content
// manager and the off-screen window. GObject callbacks carry a plain pointer to it, so whatever is
// connected in the constructor has to be undone in the destructor.
class WebKitEngine final : public WKWebViewEngine {
 public:
  WebKitEngine(WKWebView& view, WebKitEngine* related);
  ~WebKitEngine() override;

  GtkWidget* widget() const override { return GTK_WIDGET(webView_); }
  void allocateOffscreen() override;
  void leaveOffscreen() override;
  std::shared_ptr<WKNavigation> loadRequest(const foundation::URLRequest& request) override;
  std::shared_ptr<WKNavigation> loadHTMLString(std::string html, const std::optional<foundation::URL>& baseURL) override;
  void stopLoading() override { webkit_web_view_stop_loading(webView_); }
  void reload() override;
  bool isLoading() const override { return webkit_web_view_is_loading(webView_); }
  std::optional<foundation::URL> URL() const override { return urlOfURI(webkit_web_view_get_uri(webView_)); }
  std::optional<std::string> title() const override;
  void evaluateJavaScript(const std::string& script, EvaluationHandler completionHandler) override;
  void setCustomUserAgent(const std::optional<std::string>& agent) override;
  std::string userAgent() const override;
  void takeSnapshot(SnapshotHandler completionHandler) override;
  void copySelection() override { webkit_web_view_execute_editing_command(webView_, WEBKIT_EDITING_COMMAND_COPY); }
  bool isEphemeral() const override { return ephemeral_; }

  // Borrowed: a caller that keeps the pointer longer than the engine lives needs its own
  // reference.
  WebKitWebView* webView() const { return webView_; }

 private:
  // Static because GObject calls plain C functions; the engine comes as the last argument, the
  // data given when the signal was connected.
  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  static void webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer self);
  static void loadProgressed(WebKitWebView*, GParamSpec*, gpointer self);
  static void titleChanged(WebKitWebView*, GParamSpec*, gpointer self);
  static void downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self);
  static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean runFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  // The user content manager's signal for one message handler's name.
  struct MessageSource {
    // A plain pointer: the destructor disconnects these signals, which also deletes the
    // MessageSource, before the engine is gone.
    WebKitEngine* engine;
    std::string name;
    // Keeps the handler alive as long as the signal is connected, even when the configuration's
    // controller has since replaced it under this name.
    std::shared_ptr<WKScriptMessageHandler> handler;
  };
  static void scriptMessageReceived(WebKitUserContentManager*, JSCValue* value, gpointer source);

  // A strong reference, held by the callbacks so that the view outlives a delegate call in which
  // its last other owner lets go.
  std::shared_ptr<WKWebView> owner() { return view_.sharedAs<WKWebView>(); }
  // Starts the time-out of the load under way again; none stops it.
  void restartTimeout(std::optional<double> seconds);
  void timedOut();

  // The view owns the engine through its engine_ member, so this is a plain reference; an owning
  // one would form a cycle.
  WKWebView& view_;
  // Holds the engine's own reference, so the widget survives being moved between a peer and the
  // off-screen window.
  WebKitWebView* webView_ = nullptr;
  // Referenced for the download signal, which must be disconnected even though the session may
  // live on with other views.
  WebKitNetworkSession* session_ = nullptr;
  // Its data in the ephemeral session (memory only).
  bool ephemeral_ = false;
  // Made when first needed and kept empty while a peer holds the widget, ready to be used again.
  GtkWidget* offscreenWindow_ = nullptr;
  // Shared by the script evaluations and snapshots under way; cancelling it ends them when the
  // engine goes.
  GCancellable* cancellable_ = nullptr;
  // Ctrl+C on the widget, as the view's Copy (it speaks of the view).
  GtkEventController* copyKeys_ = nullptr;
  // Where the configuration's message handlers hear their messages.
  WebKitUserContentManager* content_ = nullptr;
  // Kept by id because the data of these connections is a MessageSource, so disconnecting by the
  // engine's pointer would not find them.
  std::vector<gulong> messageSignals_;
  // The object returned to the caller of a load and handed to the delegate with the load's events,
  // so the two can be matched.
  std::shared_ptr<WKNavigation> navigation_;
  // `navigation_` was made by a load call whose STARTED event is still to
  // come; any other start is the page's own and gets a navigation of its own.
  bool navigationPending_ = false;
  // The load under way failed: its FINISHED event is no success.
  bool loadFailed_ = false;
  // The time-out of the load under way (the request's, or the default one
  // for loads the page starts), its timer, and whether it ran out.
  double loadTimeout_ = foundation::URLRequest::defaultTimeoutInterval;
  // What loadRequest asked for, kept apart until STARTED: until then loadTimeout_ still serves the
  // load before it.
  std::optional<double> pendingTimeout_;
  // Zero means that no timer runs.
  guint timeoutSource_ = 0;
  bool timedOut_ = false;
};

// Settings and content manager are filled before the widget is made, because the content manager,
// the related view and the network session can only be given to a WebKitWebView at construction.
WebKitEngine::WebKitEngine(WKWebView& view, WebKitEngine* related) : view_(view) {
  const WKWebViewConfiguration& configuration_ = view.configuration();
  WebKitSettings* settings = webkit_settings_new();
  if (!configuration_.defaultWebpagePreferences.allowsContentJavaScript) {
    // Only the page's own markup loses its scripts. Switching JavaScript off altogether would stop
    // user scripts and evaluateJavaScript as well.
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
  }
  // WebKit puts the name behind its standard agent; with no name given, the settings keep the
  // standard agent alone.
  if (configuration_.applicationNameForUserAgent) {
    webkit_settings_set_user_agent_with_application_details(settings, configuration_.applicationNameForUserAgent->c_str(),
                                                            nullptr);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // A configuration may have no controller; the page then gets an empty content manager.
  if (configuration_.userContentController) {
    for (const auto& script : configuration_.userContentController->userScripts()) {
      WebKitUserScript* user = webkit_user_script_new(
          script.source.c_str(),
          script.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
          script.injectionTime == WKUserScriptInjectionTime::atDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                             : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
          nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user);
      // The manager took its own reference when the script was added.
      webkit_user_script_unref(user);
    }
    for (const auto& [name, handler] : configuration_.userContentController->scriptMessageHandlers()) {
      webkit_user_content_manager_register_script_message_handler(content, name.c_str(), nullptr);
      // The signal's detail picks the handler: the name "log" connects to
      // "script-message-received::log". The closure's destroy function deletes the MessageSource
      // when the signal is disconnected.
      messageSignals_.push_back(g_signal_connect_data(
          content, ("script-message-received::" + name).c_str(), G_CALLBACK(scriptMessageReceived),
          new MessageSource{this, name, handler},
          +[](gpointer source, GClosure*) { delete static_cast<MessageSource*>(source); }, GConnectFlags(0)));
    }
  }
  bool ephemeral = WKWebsiteDataStore::keepsInMemory(configuration_.websiteDataStore);
  // A related view is used only if both keep their data in the same way. An in-memory view that
  // joined a persistent one would take over its session and so write to disk; it gets a process of
  // its own instead.
  if (related && related->webView_ && related->ephemeral_ == ephemeral) {
    // The related view brings its process and its network session.
    webView_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", content,
                                            "related-view", related->webView_, nullptr));
  } else {
    // Without a "network-session" property WebKit uses its default session, the persistent one.
    webView_ = WEBKIT_WEB_VIEW(ephemeral ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager",
                                                        content, "network-session", ephemeralSession(), nullptr)
                                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                                        "user-content-manager", content, nullptr));
  }
  ephemeral_ = ephemeral;
  // A new widget's reference is floating. Sinking it makes it the engine's, so the first parent
  // does not take it over and free the widget when it lets go.
  g_object_ref_sink(webView_);
  // A document to assistive technologies (GTK would call it a filler), set
  // before anything asks the widget for its accessible.
  g_object_set(webView_, "accessible-role", GTK_ACCESSIBLE_ROLE_DOCUMENT, nullptr);
  // The web view holds the settings now; later changes go through webkit_web_view_get_settings.
  g_object_unref(settings);
  // The web view holds the manager; the view keeps it for its signals.
  content_ = content;
  cancellable_ = g_cancellable_new();

  // These all carry the engine as their data, so the destructor can remove them in one call.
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
  // In the capture phase the controller sees the key before the web view's own handling does.
  gtk_event_controller_set_propagation_phase(copyKeys_, GTK_PHASE_CAPTURE);
  for (const char* key : {"<Control>c", "<Control>Insert"}) {
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(copyKeys_),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(key),
                         gtk_callback_action_new(
                             +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                               static_cast<WebKitEngine*>(data)->view_.copy(nullptr);
                               // Reports the key as handled even when nothing was copied, so it
                               // does not travel on to WebKit.
                               return TRUE;
                             },
                             this, nullptr)));
  }
  gtk_widget_add_controller(GTK_WIDGET(webView_), copyKeys_);
  // Downloads belong to the view's network session, which other views share.
  session_ = WEBKIT_NETWORK_SESSION(g_object_ref(webkit_web_view_get_network_session(webView_)));
  // The session reports the downloads of each view that shares it; downloadStarted picks out this
  // view's.
  g_signal_connect(session_, "download-started", G_CALLBACK(downloadStarted), this);
}

// The order matters: first the timer and the signals that hold a pointer to the engine are
// removed, then the work under way is stopped, so that stopping it calls no delegate of a view
// that is being destroyed.
WebKitEngine::~WebKitEngine() {
  restartTimeout(std::nullopt);
  // The session can outlive the engine, and its next download would otherwise call into freed
  // memory.
  g_signal_handlers_disconnect_by_data(session_, this);
  g_object_unref(session_);
  g_signal_handlers_disconnect_by_data(webView_, this);
  for (gulong id : messageSignals_) g_signal_handler_disconnect(content_, id);
  g_object_unref(content_);
  // The widget lives on until the idle callback below, and these shortcuts point at the engine.
  gtk_widget_remove_controller(GTK_WIDGET(webView_), copyKeys_);
  // Evaluations and snapshots still under way end with a cancellation error. Their callbacks use
  // only what they own, not the engine.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  webkit_web_view_stop_loading(webView_);
  // The view may go inside one of its own widget's signals: the widget and
  // its window are let go once that emission is over.
  struct Leftovers {
    WebKitWebView* webView;
    GtkWidget* window;
  };
  // The engine's references to the widget and the window pass to this object, which no longer
  // needs the engine.
  auto* leftovers = new Leftovers{webView_, offscreenWindow_};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* left = static_cast<Leftovers*>(data);
        if (left->window) {
          // Destroying drops the reference GTK keeps for a toplevel; the unref after it gives back
          // the engine's own.
          gtk_window_destroy(GTK_WINDOW(left->window));
          g_object_unref(left->window);
        }
        g_object_unref(left->webView);
        return G_SOURCE_REMOVE;
      },
      leftovers, +[](gpointer data) { delete static_cast<Leftovers*>(data); });
}

// Called before loads, reloads and snapshots, so a view that is not on screen has a size to lay
// out at. Calling it again takes up the view's current size.
void WebKitEngine::allocateOffscreen() {
  // A view with a peer has its widget placed and sized there.
  if (view_.peer()) return;
  GtkWidget* widget = GTK_WIDGET(webView_);
  if (!offscreenWindow_) {
    offscreenWindow_ = gtk_window_new();
    g_object_ref_sink(offscreenWindow_);
  }
  // A widget can have only one parent, so it leaves any other before it enters the window.
  if (gtk_widget_get_parent(widget) != offscreenWindow_) {
    if (gtk_widget_get_parent(widget)) gtk_widget_unparent(widget);
    gtk_window_set_child(GTK_WINDOW(offscreenWindow_), widget);
  }
  // The view's size is fractional, GTK's is whole: 319.6 becomes 320. An empty view still gets 1
  // by 1.
  int width = std::max(1, static_cast<int>(std::lround(view_.frame().size.width)));
  int height = std::max(1, static_cast<int>(std::lround(view_.frame().size.height)));
  gtk_window_set_default_size(GTK_WINDOW(offscreenWindow_), width, height);
  // A widget is measured before it is allocated; a web view never allocated
  // has no size to load or photograph at.
  int minimum = 0, natural = 0;
  // The width is asked for without a given height (-1), the height for the chosen width. The
  // results are not used; the measuring itself is what GTK expects before the allocation.
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
  GtkAllocation allocation{0, 0, width, height};
  gtk_widget_size_allocate(widget, &allocation, -1);
}

void WebKitEngine::leaveOffscreen() {
  // Does nothing when the widget is elsewhere, so a peer that already holds it does not lose it.
  // The engine's reference keeps the widget alive without a parent.
  if (offscreenWindow_ && gtk_widget_get_parent(GTK_WIDGET(webView_)) == offscreenWindow_) {
    gtk_window_set_child(GTK_WINDOW(offscreenWindow_), nullptr);
  }
}

std::shared_ptr<WKNavigation> WebKitEngine::loadRequest(const foundation::URLRequest& request) {
  // A request without a URL starts nothing, and the load under way goes on.
  if (!request.url()) return nullptr;
  allocateOffscreen();
  // Navigation, flag and time-out are set before WebKit is called, since the STARTED event reads
  // them and may belong to no other load by then.
  navigation_ = std::make_shared<WKNavigation>(*request.url());
  navigationPending_ = true;
  pendingTimeout_ = request.timeoutInterval();
  loadFailed_ = false;
  webkit_web_view_load_uri(webView_, request.url()->absoluteString().c_str());
  return navigation_;
}

std::shared_ptr<WKNavigation> WebKitEngine::loadHTMLString(std::string html,
                                                        const std::optional<foundation::URL>& baseURL) {
  allocateOffscreen();
  navigation_ = std::make_shared<WKNavigation>(baseURL);
  navigationPending_ = true;
  // HTML text has no request to set a time-out, so STARTED uses the default. Resetting also drops
  // the value of a request whose start never came.
  pendingTimeout_.reset();
  loadFailed_ = false;
  // Kept in a variable because WebKit is given a pointer into it.
  std::string base = baseURL ? baseURL->absoluteString() : std::string();
  if (html.empty()) {
    // WebKit takes no empty bytes.
    webkit_web_view_load_html(webView_, "", baseURL ? base.c_str() : nullptr);
    return navigation_;
  }
  // The text goes to WebKit as bytes it shares with us, not as a C string
  // it copies: a large page is copied once less on the main thread.
  auto* text = new std::string(std::move(html));
  // The string is moved to the heap, and the GBytes points into it. Its free function deletes the
  // string when the last reference goes, which may be long after this call.
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             +[](gpointer data) { delete static_cast<std::string*>(data); }, text);
  webkit_web_view_load_bytes(webView_, bytes, "text/html", "UTF-8", baseURL ? base.c_str() : nullptr);
  // Gives up our reference only; the text stays as long as WebKit holds the bytes.
  g_bytes_unref(bytes);
  return navigation_;
}

// Works on the live settings object, so the agent changes without a new view. A custom agent
// replaces the whole text, application name included; removing it brings back what the constructor
// had set.
void WebKitEngine::setCustomUserAgent(const std::optional<std::string>& agent) {
  const WKWebViewConfiguration& configuration_ = view_.configuration();
  WebKitSettings* settings = webkit_web_view_get_settings(webView_);
  if (agent && !agent->empty()) {
    webkit_settings_set_user_agent(settings, headerSafeAgent(*agent).c_str());
  } else if (configuration_.applicationNameForUserAgent) {
    webkit_settings_set_user_agent_with_application_details(settings, configuration_.applicationNameForUserAgent->c_str(),
                                                            nullptr);
  } else {
    // Null restores WebKit's standard agent.
    webkit_settings_set_user_agent(settings, nullptr);
  }
}

// --- The load's time-out

void WebKitEngine::restartTimeout(std::optional<double> seconds) {
  // Zero is no valid source id for GLib, hence the test. Removing the old timer first means that
  // one at most runs.
  if (timeoutSource_) g_source_remove(timeoutSource_);
  timeoutSource_ = 0;
  if (!seconds) return;
  // Seconds become whole milliseconds: 2.5 gives 2500. The cap of one day, 86,400,000
  // milliseconds, keeps the number within a guint.
  guint milliseconds = static_cast<guint>(std::lround(std::min(*seconds, 86400.0) * 1000));
  timeoutSource_ = g_timeout_add(
      milliseconds,
      +[](gpointer data) -> gboolean {
        auto* engine = static_cast<WebKitEngine*>(data);
        // Cleared first, because this source ends by its return value: stopping the load leads to
        // loadFailed, whose restartTimeout must not remove it as well. The engine is not touched
        // after timedOut, as a delegate may have let it go.
        engine->timeoutSource_ = 0;
        engine->timedOut();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WebKitEngine::timedOut() {
  // Stopping fails the load as cancelled; loadFailed reports it as the
  // time-out it is.
  timedOut_ = true;
  // The flag has to be set before this call, since the failure may be reported from within it.
  webkit_web_view_stop_loading(webView_);
}

// No navigation is prepared here, so the STARTED event treats a reload like a load of the page's
// own: a new navigation and the default time-out.
void WebKitEngine::reload() {
  allocateOffscreen();
  webkit_web_view_reload(webView_);
}

std::optional<std::string> WebKitEngine::title() const {
  const char* title = webkit_web_view_get_title(webView_);
  return title ? std::optional<std::string>(title) : std::nullopt;
}

void WebKitEngine::titleChanged(WebKitWebView*, GParamSpec*, gpointer data) {
  static_cast<WebKitEngine*>(data)->owner()->titleDidChange();
}

void WebKitEngine::scriptMessageReceived(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* source = static_cast<MessageSource*>(data);
  // Copies the shared pointer, so the controller stays alive while the handler runs.
  auto controller = source->engine->view_.configuration().userContentController;
  if (!source->handler || !controller) return;
  // The message takes the view as a weak pointer; a handler that stores the message does not keep
  // the view alive.
  WKScriptMessage message{valueOfJSC(value), source->name, source->engine->owner()};
  // The handler may let the view go.
  auto handler = source->handler;
  // Nothing of `source` may be used after this call: if the view goes, its signals are
  // disconnected and `source` is deleted.
  handler->userContentController_didReceiveScriptMessage(*controller, message);
}

void WebKitEngine::evaluateJavaScript(const std::string& script, EvaluationHandler completionHandler) {
  // Moved to the heap because the answer comes after this function has returned; the callback
  // takes ownership and frees it on each path.
  auto* handler = new EvaluationHandler(std::move(completionHandler));
  webkit_web_view_evaluate_javascript(
      webView_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<EvaluationHandler> handler(static_cast<EvaluationHandler*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // No value means an error: the script threw, or the engine went away and cancelled the
        // call. A script that merely yields undefined does have a value and ends below, with an
        // empty answer.
        if (!value) {
          auto failure = errorOfGError(error);
          g_clear_error(&error);
          if (*handler) (*handler)(foundation::AnyValue(), failure);
          return;
        }
        // Converted before the JSC value is released, so the handler gets data that does not
        // depend on the page.
        auto answer = valueOfJSC(value);
        g_object_unref(value);
        if (*handler) (*handler)(std::move(answer), std::nullopt);
      },
      handler);
}

std::string WebKitEngine::userAgent() const {
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(webView_));
  return agent ? agent : "";
}

void WebKitEngine::takeSnapshot(SnapshotHandler completionHandler) {
  allocateOffscreen();
  struct Request {
    SnapshotHandler handler;
    appkit::NSSize size;
  };
  // The size is taken now: the view may be resized or gone when the picture arrives, and the
  // callback must not ask the engine for it.
  auto* request = new Request{std::move(completionHandler), view_.frame().size};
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

// Updates the load's state first and tells the delegate after, so navigation and time-out are
// right for a view without a delegate too.
void WebKitEngine::loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* engine = static_cast<WebKitEngine*>(data);
  auto self = engine->owner();
  if (event == WEBKIT_LOAD_STARTED) {
    engine->loadFailed_ = false;
    engine->timedOut_ = false;
    // No load call is waiting, so the page, a link or a reload started this load. It gets the new
    // address and must not inherit an older request's time-out.
    if (!engine->navigationPending_) {
      engine->navigation_ = std::make_shared<WKNavigation>(engine->URL());
      engine->pendingTimeout_.reset();
    }
    engine->navigationPending_ = false;
    double timeout = engine->pendingTimeout_.value_or(foundation::URLRequest::defaultTimeoutInterval);
    // Zero, negative, infinite and NaN time-outs are replaced by the default; a request for 30
    // seconds keeps its 30.
    engine->loadTimeout_ = std::isfinite(timeout) && timeout > 0 ? timeout : foundation::URLRequest::defaultTimeoutInterval;
    engine->pendingTimeout_.reset();
  }
  // Start, redirect and commit each give the load its full time-out again; the finish stops the
  // timer.
  engine->restartTimeout(event == WEBKIT_LOAD_FINISHED ? std::nullopt : std::optional<double>(engine->loadTimeout_));
  auto delegate = self->navigationDelegate();
  if (!delegate) return;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      delegate->webView_didStartProvisionalNavigation(self, engine->navigation_);
      break;
    case WEBKIT_LOAD_REDIRECTED:
      delegate->webView_didReceiveServerRedirectForProvisionalNavigation(self, engine->navigation_);
      break;
    case WEBKIT_LOAD_COMMITTED:
      delegate->webView_didCommitNavigation(self, engine->navigation_);
      break;
    case WEBKIT_LOAD_FINISHED:
      if (!engine->loadFailed_) delegate->webView_didFinishNavigation(self, engine->navigation_);
      break;
  }
}

void WebKitEngine::loadProgressed(WebKitWebView*, GParamSpec*, gpointer data) {
  auto* engine = static_cast<WebKitEngine*>(data);
  // More of the page arrived: the load may wait its whole time-out again.
  if (engine->timeoutSource_) engine->restartTimeout(engine->loadTimeout_);
}

// Reports the failure once: as a time-out when timedOut caused it, otherwise with WebKit's own
// error. The flag set here makes loadChanged skip the success message at the FINISHED event that
// follows.
gboolean WebKitEngine::loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
  auto* engine = static_cast<WebKitEngine*>(data);
  auto self = engine->owner();
  // WebKitGTK reports FINISHED after a failure as well.
  engine->loadFailed_ = true;
  engine->restartTimeout(std::nullopt);
  std::optional<std::string> failingURL = uri ? std::optional<std::string>(uri) : std::nullopt;
  auto failure = errorOfGError(error, failingURL);
  // With the flag set, WebKit's cancellation error is replaced. Clearing it keeps a later failure
  // from being taken for a time-out.
  if (engine->timedOut_) {
    engine->timedOut_ = false;
    failure = foundation::URLError::make(foundation::URLError::timedOut,
                                         failingURL ? foundation::URL::withString(*failingURL) : std::nullopt);
  }
  if (auto delegate = self->navigationDelegate()) {
    // The event tells how far the load had come: once committed, the new page had replaced the old
    // one; before that, the failure is a provisional one.
    if (event == WEBKIT_LOAD_COMMITTED) {
      delegate->webView_didFailNavigation_withError(self, engine->navigation_, failure);
    } else {
      delegate->webView_didFailProvisionalNavigation_withError(self, engine->navigation_, failure);
    }
  }
  // Handled: no error page is loaded in its place.
  return TRUE;
}

void WebKitEngine::webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* engine = static_cast<WebKitEngine*>(data);
  auto self = engine->owner();
  // The load under way ends with the process: its time-out reports nothing.
  engine->restartTimeout(std::nullopt);
  // The delegate may let the engine go: nothing of it is touched after.
  if (auto delegate = self->navigationDelegate()) {
    delegate->webViewWebContentProcessDidTerminate(self, terminationReasonOf(reason));
  }
}

// Asks the navigation delegate and passes its answer to WebKit, during the signal or later. The
// `pending` object keeps the decision for as long as a copy of the handler exists.
gboolean WebKitEngine::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
  auto self = static_cast<WebKitEngine*>(data)->owner();
  auto delegate = self->navigationDelegate();
  // With no delegate set, the base class's own methods give the answers, through the same calls as
  // for a real one.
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
      // The strings are copied, so a delegate may keep the action after the decision is gone. A
      // navigation that asks for a new window has no target frame, which is how a delegate tells
      // it from one in this view.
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
      // `showable` is copied into the handler, as `response` is gone by the time of a late answer.
      // An allowed reply is still ignored if its type cannot be shown.
      answering.webView_decidePolicyForNavigationResponse_decisionHandler(
          self, response, [pending, showable](WKNavigationResponsePolicy policy) {
            pending->answer(policy == WKNavigationResponsePolicy::allow && showable);
          });
      break;
    }
    // A kind of question not known here is refused rather than left without an answer.
    default:
      pending->answer(false);
      break;
  }
  // Tells WebKit that the question is taken care of, answered or not; otherwise its default
  // handling would decide at once.
  return TRUE;
}

void WebKitEngine::downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* engine = static_cast<WebKitEngine*>(data);
  // Other views share the session, and their engines hear this signal too. Each cancels only its
  // own view's downloads.
  if (webkit_download_get_web_view(download) != engine->webView_) return;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  foundation::NSLog(std::string("WKWebView: cancelled a download (web views show pages, they download nothing): ") +
                    (uri ? uri : "no URL"));
  webkit_download_cancel(download);
}

// Hands the page's alert, confirm and prompt dialogs to the UI delegate. The page's script waits
// until the dialog is closed, either by the return of this signal or by a later `done`.
gboolean WebKitEngine::scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto self = static_cast<WebKitEngine*>(data)->owner();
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
  // Shared by this function and the answer handlers, because an answer may come after the function
  // has returned.
  auto pending = std::make_shared<Pending>(Pending{dialog});
  auto done = [pending] {
    pending->answered = true;
    // Within the signal there is nothing to close and no reference to give back yet; closing there
    // would release one that was not taken.
    if (!pending->inSignal) webkit_script_dialog_close(pending->dialog);
  };
  std::string message = webkit_script_dialog_get_message(dialog);
  WKFrameInfo frame{.isMainFrame = true};
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      answering.webView_runJavaScriptAlertPanelWithMessage_initiatedByFrame_completionHandler(self, message, frame, done);
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    // Leaving a page with unsaved input is a yes-or-no question as well, and WebKit takes its
    // answer through the same call.
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      answering.webView_runJavaScriptConfirmPanelWithMessage_initiatedByFrame_completionHandler(
          self, message, frame, [dialog, done](bool confirmed) {
            // The answer is set before `done`, which may close the dialog and give up the
            // reference that keeps it valid.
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
  // Cleared only after the delegate has returned: from here on an answer has to close the dialog
  // itself. The reference is taken only if no answer came.
  pending->inSignal = false;
  if (!pending->answered) webkit_script_dialog_ref(dialog);
  // Keeps WebKit from showing a dialog of its own.
  return TRUE;
}

gboolean WebKitEngine::runFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto self = static_cast<WebKitEngine*>(data)->owner();
  auto delegate = self->UIDelegate();
  WKUIDelegate fallback;
  WKUIDelegate& answering = delegate ? *delegate : fallback;
  // Keeps the request valid until the delegate's completion runs, perhaps long after the signal.
  // The completion gives back this one reference, so it is to be called once.
  g_object_ref(request);
  WKOpenPanelParameters parameters{.allowsMultipleSelection =
                                       webkit_file_chooser_request_get_select_multiple(request) != FALSE,
                                   .allowsDirectories = false};
  answering.webView_runOpenPanelWithParameters_initiatedByFrame_completionHandler(
      self, parameters, WKFrameInfo{.isMainFrame = true}, [request](std::optional<std::vector<foundation::URL>> files) {
        // No list and an empty list both count as cancelled, and the page's file field is told so.
        if (files && !files->empty()) {
          std::vector<std::string> paths;
          for (const auto& file : *files) paths.push_back(file.path());
          // The pointers are collected only when `paths` is complete: a growing vector moves its
          // strings, and pointers taken earlier would dangle. WebKit expects a null at the end of
          // the list.
          std::vector<const char*> list;
          for (const auto& path : paths) list.push_back(path.c_str());
          list.push_back(nullptr);
          webkit_file_chooser_request_select_files(request, list.data());
        } else {
          webkit_file_chooser_request_cancel(request);
        }
        g_object_unref(request);
      });
  // The choice is made by the delegate, so WebKit opens no file dialog of its own.
  return TRUE;
}

// Null when the view has no engine, or one of another class; the cast covers both. The pointer is
// borrowed from the engine.
WebKitWebView* WKWebView::webKitWebView() const {
  auto* engine = dynamic_cast<WebKitEngine*>(engine_.get());
  return engine ? engine->webView() : nullptr;
}

}  // namespace webkit

// Its name and signature must match WKWebViewEngineFactoryName and WKWebViewEngineFactory, by
// which it is looked up and called. The caller owns the new engine. A null `related`, or one of
// another class, becomes null in the cast, and the view then gets a process of its own.
webkit::WKWebViewEngine* wendaro_webkit_engine_make_v1(webkit::WKWebView& view, webkit::WKWebViewEngine* related) {
  return new webkit::WebKitEngine(view, dynamic_cast<webkit::WebKitEngine*>(related));
}
