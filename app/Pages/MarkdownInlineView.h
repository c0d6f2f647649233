#pragma once
// A README shown inline: a web view that wraps the converted Markdown into
// a page of its own style and is as tall as that page, so the README
// scrolls with the enclosing page (wheel events over it go to the view
// that holds it).
//
// A README is anyone's Markdown with raw HTML, so the view bounds what it
// may do: its page runs no script of its own, it loads nothing but the
// page it was handed (a link to a place in the README scrolls there, any
// other link or new-window request leaves through openURLOutside, every
// other navigation is cancelled), it keeps nothing (one in-memory network
// session for all README views) and never downloads.
//
// GTK 4.8 cannot place the web process's accessible objects under the
// view, so screen readers do not reach the README's headings and links as
// objects: the view's accessible description holds the README's text in
// reading order instead (up to readmeTextLimit), and Tab still goes
// through its links, each coming into sight as it takes the keyboard.
// Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/WebKit/WKWebView.h"

namespace wendaro {

class MarkdownConversion;

// Covers the README view and passes wheel events to the view that holds
// the web view; it takes no other input (its peer is never a target).
class MarkdownInlineViewOverlay : public appkit::NSView {
  APPKIT_CLASS(MarkdownInlineViewOverlay, appkit::NSView)
  using NSView::NSView;
  void scrollWheel(const appkit::NSEvent& event) override;
  std::unique_ptr<appkit::ViewPeer> makePeer() override;
};

class MarkdownInlineView : public webkit::WKWebView, public webkit::WKNavigationDelegate {
  APPKIT_CLASS(MarkdownInlineView, webkit::WKWebView)

  using Overlay = MarkdownInlineViewOverlay;
  using CGFloat = appkit::CGFloat;

  explicit MarkdownInlineView(appkit::NSRect frame);
  // A view that makes its web engine when a text or prepareEngine first
  // asks for it: a page that is opened does its other work first.
  MarkdownInlineView(appkit::NSRect frame, EngineLater);

  // Makes one hidden README view at the next idle moment, once per
  // process; every README view made after it shares its web process, so
  // the first README shown needs no process started. Without a display it
  // does nothing.
  static void prewarm();
  // The view prewarm made, once it exists.
  static std::shared_ptr<MarkdownInlineView> prewarmedView();

  // What relative links and pictures resolve against; only a web address
  // is used. Setting it does not render again.
  const std::optional<foundation::URL>& baseURL() const { return baseURL_; }
  void setBaseURL(const std::optional<foundation::URL>& url) { baseURL_ = url; }
  // Set the base URL first. A different text resets the height and
  // renders; the same text again does nothing.
  const std::string& markdown() const { return markdown_; }
  void setMarkdown(const std::string& markdown);
  // Converts the current text in the converter program, within its budget
  // (MarkdownConversion), and loads its page, with its text as the view's
  // accessible description, against the base URL set when the page comes;
  // a render started later wins over this one and ends its conversion. A
  // conversion that runs out of its budget, or whose converter fails,
  // shows the README as plain text under a line that says so, with one
  // warn line naming the README's address and the limit.
  void render();
  // Tests hold a conversion with this: it runs on a worker, with the text,
  // before the text is converted (before the converter is started).
  static void setConversionHookForTesting(std::function<void(const std::string&)> hook);
  // The process ID of the converter of the running conversion; 0 while none
  // runs.
  int converterProcessIdentifier() const;

  // A text is on its way, or may be soon: a view that let its web engine
  // go makes it again now, and its web process starts while the text
  // comes, so the text shows sooner. Without a text the engine goes again
  // after the delay.
  void prepareEngine();
  // The same at the next idle moment of the main loop, after what is due
  // before (a page's first frame, the replies already in).
  void prepareEngineSoon();

  // A view that has shown nothing (no text) for this long lets its web
  // engine go, so that its web process may end (going back from a package
  // page clears the page's README); a text set later makes it again.
  static constexpr std::chrono::milliseconds engineReleaseDelay = std::chrono::seconds(30);
  // Tests shorten the delay with this.
  static void setEngineReleaseDelayForTesting(std::chrono::milliseconds delay);

  // The tallest the view gets, in device pixels: taller surfaces are more
  // than the web view can draw. A README taller than that scrolls inside
  // the view (the wheel over it then scrolls the README, not the page).
  static constexpr CGFloat maximumDeviceHeight = 16384;
  // Whether the last measurement was cut to the maximum height.
  bool isHeightCapped() const { return heightCapped_; }

  CGFloat defaultHeight() const { return defaultHeight_; }
  CGFloat extraHeight() const { return extraHeight_; }
  const std::shared_ptr<appkit::NSLayoutConstraint>& heightConstraint() const { return heightConstraint_; }
  // The pending height measurement, if any (at most one).
  const std::shared_ptr<dispatch::DispatchWorkItem>& heightUpdate() const { return heightUpdate_; }

  // Wheel scrolling over the view: the enclosing view's, or the page's own
  // while the view is capped.
  void scrollWheelOverPage(const appkit::NSEvent& event);

  void setFrameSize(appkit::NSSize size) override;

  // Scrolls the enclosing views as little as brings the part of the view
  // between the two heights (from its top) into sight: where the link
  // that Tab gave the keyboard is. The page itself scrolls to it only
  // while the view is capped.
  void bringIntoSight(double top, double bottom);

  void webView_didFinishNavigation(const std::shared_ptr<webkit::WKWebView>& webView,
                                   const std::shared_ptr<webkit::WKNavigation>& navigation) override;
  void webView_decidePolicyForNavigationAction_decisionHandler(
      const std::shared_ptr<webkit::WKWebView>& webView, const webkit::WKNavigationAction& action,
      std::function<void(webkit::WKNavigationActionPolicy)> decisionHandler) override;
  void webView_didCommitNavigation(const std::shared_ptr<webkit::WKWebView>& webView,
                                   const std::shared_ptr<webkit::WKNavigation>& navigation) override;
  void webView_didFailProvisionalNavigation_withError(const std::shared_ptr<webkit::WKWebView>& webView,
                                                      const std::shared_ptr<webkit::WKNavigation>& navigation,
                                                      const foundation::Error& error) override;

  // The set-up, run by appkit::make.
  void awakeFromInit() override;

 protected:
  void widgetDidChange() override;

 private:
  static webkit::WKWebViewConfiguration makeConfiguration();
  // Makes the engine, if it has none, and starts its web process with an
  // empty page; false without one.
  bool startEngine();
  void scheduleEngineRelease();
  void cancelEngineRelease();
  // Loads a page as the view's own load: the one navigation it allows.
  void loadOwnPage(std::string html, const std::optional<foundation::URL>& baseURL);
  // The base URL a page loads with: none for one that is no web address.
  std::optional<foundation::URL> pageBaseURL() const;
  static std::function<void(const std::string&)> conversionHook();
  // Starts the conversion of a render's text, once the hook has let it go.
  void convert(std::string text, bool dark, std::uint64_t generation);
  void scheduleHeightUpdate();
  void measureHeight();
  // Whether the address is a place in the shown page (the page's own
  // address with a fragment).
  bool isInPage(const foundation::URL& url) const;
  // Brings the element the fragment names to the top of what shows of the
  // view: the enclosing scroll views move (and the page itself, while the
  // view is capped). A fragment that names nothing does nothing.
  void scrollToFragment(const std::string& fragment);

  std::optional<foundation::URL> baseURL_;
  std::string markdown_;
  CGFloat defaultHeight_ = 240;
  CGFloat extraHeight_ = 32;
  std::shared_ptr<appkit::NSLayoutConstraint> heightConstraint_;
  CGFloat lastWidth_ = 0;
  std::shared_ptr<dispatch::DispatchWorkItem> heightUpdate_;
  // The pending release of the engine, while the view shows no text.
  std::shared_ptr<dispatch::DispatchWorkItem> engineRelease_;
  std::shared_ptr<Overlay> overlay_;
  bool heightCapped_ = false;
  // The render whose page may load; earlier conversions are dropped.
  std::uint64_t renderGeneration_ = 0;
  // The latest render's conversion: a newer render, the view's end and an
  // empty text end it.
  std::shared_ptr<MarkdownConversion> conversion_;
  // The address of the load the view started and WebKit has not yet
  // committed ("about:blank" without a base URL), and whether WebKit has
  // asked for that load yet (events before that are the replaced load's).
  std::optional<std::string> ownLoadURL_;
  bool ownLoadAllowed_ = false;
  // The address of the page shown or loading, without a fragment.
  std::string pageAddress_;
};

}  // namespace wendaro
