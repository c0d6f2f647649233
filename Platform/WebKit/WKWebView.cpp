#include "Platform/WebKit/WKWebView.h"

#include <cmath>

#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/NSError.h"

namespace webkit {

APPKIT_DEFINE_CLASS(WKWebView, appkit::NSView)

foundation::Error errorOfGError(const GError* error, const std::optional<std::string>& failingURL) {
  if (!error) {
    return foundation::NSError({.domain = "WebKitErrorDomain", .code = 0, .localizedDescription = "unknown error",
                                .failingURLString = failingURL});
  }
  return foundation::NSError({.domain = g_quark_to_string(error->domain),
                              .code = error->code,
                              .localizedDescription = error->message ? error->message : "",
                              .failingURLString = failingURL});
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

// --- The view

namespace {

// The leaf peer of a shown web view: the view's own widget.
class WebViewPeer : public appkit::ViewPeer {
 public:
  WebViewPeer(appkit::NSView& view, GtkWidget* widget) : ViewPeer(view, widget) {}
};

}  // namespace

WKWebView::WKWebView(appkit::NSRect frame, const WKWebViewConfiguration& configuration)
    : NSView(frame), configuration_(configuration) {
  WebKitSettings* settings = webkit_settings_new();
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
  }
  webView_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", content, nullptr));
  g_object_ref_sink(webView_);
  g_object_unref(settings);
  g_object_unref(content);
  cancellable_ = g_cancellable_new();

  g_signal_connect(webView_, "load-changed", G_CALLBACK(loadChanged), this);
  g_signal_connect(webView_, "load-failed", G_CALLBACK(loadFailed), this);
  g_signal_connect(webView_, "web-process-terminated", G_CALLBACK(webProcessTerminated), this);
  g_signal_connect(webView_, "script-dialog", G_CALLBACK(scriptDialog), this);
  g_signal_connect(webView_, "run-file-chooser", G_CALLBACK(runFileChooser), this);
}

WKWebView::~WKWebView() {
  g_signal_handlers_disconnect_by_data(webView_, this);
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
  loadFailed_ = false;
  webkit_web_view_load_uri(webView_, request.url()->absoluteString().c_str());
  return navigation_;
}

void WKWebView::stopLoading() { webkit_web_view_stop_loading(webView_); }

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
  if (event == WEBKIT_LOAD_STARTED) self->loadFailed_ = false;
  auto delegate = self->navigationDelegate();
  if (!delegate) return;
  if (event == WEBKIT_LOAD_COMMITTED) {
    delegate->webView_didCommitNavigation(self, self->navigation_);
  } else if (event == WEBKIT_LOAD_FINISHED && !self->loadFailed_) {
    delegate->webView_didFinishNavigation(self, self->navigation_);
  }
}

gboolean WKWebView::loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
  auto self = static_cast<WKWebView*>(data)->self();
  // WebKitGTK reports FINISHED after a failure as well.
  self->loadFailed_ = true;
  auto failure = errorOfGError(error, uri ? std::optional<std::string>(uri) : std::nullopt);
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
  if (auto delegate = self->navigationDelegate()) delegate->webViewWebContentProcessDidTerminate(self);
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
