#pragma once
// The engine behind a WKWebView: WebKitGTK's web view and everything that
// speaks to it. It lives in a library of its own (PlatformWebKitEngine) that
// the program does not link: the first web view made opens it, or
// openLibrary ahead of that on a worker, so the main thread need not wait
// for WebKitGTK and its hundred-odd libraries; a run that shows no web page
// never opens it. When the library cannot be opened, every web view of the
// run is an empty widget whose loads fail, and the reason is logged once.
//
// Main thread only (the library itself may open on a worker: openLibrary).

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLRequest.h"

namespace webkit {

class WKWebView;
class WKNavigation;

class WKWebViewEngine {
 public:
  using EvaluationHandler = std::function<void(foundation::AnyValue, std::optional<foundation::Error>)>;
  using SnapshotHandler = std::function<void(std::shared_ptr<appkit::NSImage>, std::optional<foundation::Error>)>;

  virtual ~WKWebViewEngine() = default;

  // The widget that shows the page; the engine keeps a reference.
  virtual GtkWidget* widget() const = 0;
  // Puts the widget into an off-screen window of its own when the view has
  // no peer, at the view's size.
  virtual void allocateOffscreen() = 0;
  // Takes the widget out of that window, for a peer to hold.
  virtual void leaveOffscreen() = 0;

  virtual std::shared_ptr<WKNavigation> loadRequest(const foundation::URLRequest& request) = 0;
  // The engine keeps the text until the page has it.
  virtual std::shared_ptr<WKNavigation> loadHTMLString(std::string html, const std::optional<foundation::URL>& baseURL) = 0;
  virtual void stopLoading() = 0;
  virtual void reload() = 0;
  virtual bool isLoading() const = 0;
  virtual std::optional<foundation::URL> URL() const = 0;
  virtual std::optional<std::string> title() const = 0;
  virtual void evaluateJavaScript(const std::string& script, EvaluationHandler completionHandler) = 0;
  // None or an empty text: the view's own agent.
  virtual void setCustomUserAgent(const std::optional<std::string>& agent) = 0;
  virtual std::string userAgent() const = 0;
  virtual void takeSnapshot(SnapshotHandler completionHandler) = 0;
  // Copies the page's selection (the caller knows there is one).
  virtual void copySelection() = 0;
  // Whether its data is kept in memory only.
  virtual bool isEphemeral() const = 0;

  // Opens the engine's library on the first call (or waits for the open
  // under way) and makes an engine for the view (sharing the related
  // engine's process when there is one); none when the library could not
  // be opened.
  static std::unique_ptr<WKWebViewEngine> make(WKWebView& view, WKWebViewEngine* related);
  // Opens the engine's library on a worker thread, unless it is open or
  // being opened: opening WebKitGTK's libraries takes a few hundred
  // milliseconds, which the main thread need not wait for. `then`, if
  // any, runs on the main thread once the library is open or known not
  // to open (at the next idle moment when that is known already). It
  // makes no engine and starts no process.
  static void openLibrary(std::function<void()> then);
  // Whether the library's opening has ended, open or not: an engine made
  // now waits for nothing.
  static bool isLibraryKnown();
  // Why the library could not be opened; none while it is not known to
  // have failed.
  static std::optional<std::string> loadFailure();
  // Whether the engine's library has been opened in this process.
  static bool isLoaded();
};

// The function the engine's library exports, under this name, to make an
// engine for a view.
using WKWebViewEngineFactory = WKWebViewEngine* (*)(WKWebView& view, WKWebViewEngine* related);
inline constexpr const char* WKWebViewEngineFactoryName = "wendaro_webkit_engine_make_v1";
// The environment variable that names the engine's library, by an absolute
// path, in place of the one beside this library (for tests, and for a run to
// check what it does without one).
inline constexpr const char* WKWebViewEngineLibraryVariable = "WENDARO_WEBKIT_ENGINE";

}  // namespace webkit
