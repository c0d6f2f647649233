#pragma once
// A README shown inline: a web view that wraps the converted Markdown into
// a page of its own style. A short README's view is as tall as its page, so
// it scrolls with the enclosing page. A README taller than what the
// enclosing scroll view shows gets a view no taller than that: the web
// engine never draws more than the screen holds (a view as tall as a long
// README freezes the window while the engine's frames are painted), and
// the README scrolls inside it. The wheel and the touchpad over it move the
// page until the view fills what shows, then the README, and at the
// README's end (or its top, going back) the page again; with the README
// focused, the arrows, Page Up and Down, Space, Home and End do the same
// (but for Space on a control of the README, which presses it, and the keys
// typed in a field). A window made taller or shorter keeps the page's place.
//
// A README is anyone's Markdown with raw HTML, so the view bounds what it
// may do: its page runs no script of its own, it loads nothing but the
// page it was handed (a link to a place in the README goes there within
// the page, and the keyboard with it; any other link or new-window request
// leaves through openURLOutside, every other navigation is cancelled), it
// keeps nothing (one in-memory network session for all README views) and
// never downloads. When its web process ends, the view stops (setStopHandler).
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
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/WebKit/WKWebView.h"

namespace wendaro {

class MarkdownConversion;

// Covers the README view and takes its wheel events for it: the page
// around gets them, or the web view's own scrolling (as the README view
// decides); it takes no other input (its peer is never a target).
class MarkdownInlineViewOverlay : public appkit::NSView {
  APPKIT_CLASS(MarkdownInlineViewOverlay, appkit::NSView)
  using NSView::NSView;
  void scrollWheel(const appkit::NSEvent& event) override;
  bool leavesScrollWheelToWidget(const appkit::NSEvent& event) const override;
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
  // after the delay. The first time in a run the engine's library opens
  // on a worker first (the main thread does not wait for it), and the
  // engine is made once it is open.
  void prepareEngine();
  // The same at the next idle moment of the main loop, after what is due
  // before (a page's first frame, the replies already in); the library's
  // opening, when it is still to come, starts at once.
  void prepareEngineSoon();
  // Runs `then` once an engine can be made without waiting for its
  // library: at once when the view has its engine or the library's
  // opening has ended (open or not), else on the main thread after it has
  // opened on a worker. A text handed over then shows without the main
  // thread waiting a few hundred milliseconds for the library.
  void whenEngineCanStart(std::function<void()> then);

  // A view that has shown nothing (no text) for this long lets its web
  // engine go, so that its web process may end (going back from a package
  // page clears the page's README); a text set later makes it again.
  static constexpr std::chrono::milliseconds engineReleaseDelay = std::chrono::seconds(30);
  // Tests shorten the delay with this.
  static void setEngineReleaseDelayForTesting(std::chrono::milliseconds delay);

  // The tallest the view gets in no window, in device pixels (taller
  // surfaces are more than the web view can draw). In a window it is at
  // most as tall as what its enclosing scroll view shows (the window's
  // content without one).
  static constexpr CGFloat maximumDeviceHeight = 16384;
  // Whether the README is taller than the view, and scrolls inside it.
  bool scrollsInside() const { return scrollsInside_; }

  CGFloat defaultHeight() const { return defaultHeight_; }
  CGFloat extraHeight() const { return extraHeight_; }
  const std::shared_ptr<appkit::NSLayoutConstraint>& heightConstraint() const { return heightConstraint_; }
  // The pending height measurement, if any (at most one).
  const std::shared_ptr<dispatch::DispatchWorkItem>& heightUpdate() const { return heightUpdate_; }

  // Whether a wheel or touchpad scroll over the view is the README's own
  // (the web engine scrolls it, and hands what it cannot scroll to the
  // enclosing scroll view) rather than the page's: only for a README that
  // scrolls inside the view, and only once the view fills what shows in the
  // scroll's direction.
  bool scrollsReadmeFirst(const appkit::NSEvent& event) const;
  // Wheel scrolling over the view that is the page's: the enclosing scroll
  // view moves, and stops where the view's top meets the top of what shows
  // (where the README takes over).
  void scrollWheelOverPage(const appkit::NSEvent& event);
  // Scroll keys the README's page left (at the README's ends, or a README
  // that does not scroll) move the enclosing scroll view.
  void keyDown(const appkit::NSEvent& event) override;
  // What the README's focused element keeps of the scroll keys: none (a
  // link, or nothing focused), Space (a control Space acts on: a button, a
  // details' summary), or all of them (a field, which types Space and moves
  // its caret with the others).
  enum class KeysKept { none = 0, space = 1, all = 2 };
  // The README's page reports where it is scrolled to, how far it goes,
  // and what its focused element keeps.
  void readmeScrolled(double top, double end, KeysKept focusKeeps);

  void setFrameSize(appkit::NSSize size) override;
  void viewDidMoveToWindow() override;

  // Scrolls the enclosing views as little as brings the part of the view
  // between the two heights (from its top) into sight: where the link
  // that Tab gave the keyboard is (the README's page has scrolled it into
  // the view itself).
  void bringIntoSight(double top, double bottom);

  // The view's web process ended (it crashed, was killed, ran out of
  // memory, or was ended) while the view had a README to show, convert or
  // load: the view lets its engine go and drops the conversion under way,
  // so it shows nothing, and stays stopped until showAgain (or a new
  // render); the handler hears why. Without a README the engine just goes,
  // and the next README makes it again. One log line says why either way.
  using StopHandler = std::function<void(webkit::WKWebContentProcessTerminationReason)>;
  void setStopHandler(StopHandler handler) { stopHandler_ = std::move(handler); }
  bool isStopped() const { return stopped_; }
  // Shows the README again after a stop, in a new engine and web process.
  void showAgain();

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
  void webViewWebContentProcessDidTerminate(const std::shared_ptr<webkit::WKWebView>& webView,
                                            webkit::WKWebContentProcessTerminationReason reason) override;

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
  // Sets the height from the last measured document height and the room
  // the view may take; the same at the next turn of the main loop.
  void applyHeight();
  void scheduleApplyHeight();
  // The scroll view around the view (its clip), if any.
  std::shared_ptr<appkit::NSClipView> enclosingClip() const;
  // From now on the view's height follows the enclosing clip's (a window
  // resized), once per clip, and the page keeps its place meanwhile.
  void followEnclosingClip();
  // Scrolls the enclosing scroll view back to where the view's top was
  // from the top of what shows before a resize, once the new height is
  // laid out.
  void keepPlace(CGFloat top);
  // The tallest the view may be now; 0 while that is not known (a scroll
  // view not laid out yet).
  CGFloat heightLimit() const;
  // How far the view's top lies below the top of what the enclosing scroll
  // view shows (negative: above it); none without one.
  std::optional<CGFloat> topBelowVisibleTop() const;
  // Moves the enclosing scroll view by the distance (positive: towards
  // the page's end).
  void scrollPageBy(CGFloat distance);
  // A scroll key (the arrows, Page Up and Down, Space, Home, End, without
  // other modifiers): +1 towards the end, -1 towards the start, 0 for any
  // other key; `whole` for Home and End, `page` for a page's length.
  struct ScrollKey {
    int direction = 0;
    bool page = false;
    bool whole = false;
    bool space = false;
  };
  static ScrollKey scrollKeyOf(const appkit::NSEvent& event);
  static ScrollKey scrollKeyOfKeyval(unsigned keyval, bool shift, bool otherModifiers);
  // Moves the page for a scroll key: at most until the view's top meets
  // the top of what shows when `toReadme` (the README takes over there).
  void scrollPageForKey(ScrollKey key, bool toReadme);
  // The page moves first for this key (the view does not fill what shows
  // yet, in the key's direction); false when the README's own page takes it.
  bool pageTakesKeyFirst(ScrollKey key) const;
  void installInputControllers();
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
  // The README's height as last measured (0 before the first), and
  // whether it is taller than the view.
  CGFloat documentHeight_ = 0;
  bool scrollsInside_ = false;
  // Where the README's page is scrolled to, and how far it goes, as it
  // last said.
  double readmeScrollTop_ = 0;
  double readmeScrollEnd_ = 0;
  KeysKept focusKeeps_ = KeysKept::none;
  // The clip whose height the view follows, and the height it last had.
  std::weak_ptr<appkit::NSClipView> followedClip_;
  CGFloat followedClipHeight_ = 0;
  // Where the view's top was from the top of what the clip shows at its
  // last scroll, and where a resize pending is to keep it.
  std::optional<CGFloat> placeAtScroll_;
  std::optional<CGFloat> placeToKeep_;
  bool heightApplyPending_ = false;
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
  StopHandler stopHandler_;
  bool stopped_ = false;
};

}  // namespace wendaro
