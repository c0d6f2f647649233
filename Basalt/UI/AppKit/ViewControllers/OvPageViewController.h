#pragma once
// OvPageViewController: shows one child controller (a page) at a time and
// moves to the next or previous page with a slide transition. Pages come
// from a data source (asked for the page after or before the current one)
// or else from a fixed list. A delegate hears when a transition starts and
// when it has finished. Only the horizontal slide exists: orientation,
// transition style, options and the double-sided flag change nothing.
//
// A move asked for while a transition runs is refused ("still switching")
// and leaves the current page as it is.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Duokit/AppKit/UXTableView-AppKit.h"

namespace basalt {

class OvPageViewController;

// Both messages are optional: the base does nothing.
class OvPageViewControllerDelegate {
 public:
  virtual ~OvPageViewControllerDelegate() = default;
  virtual void pageViewController_willTransitionTo(const std::shared_ptr<OvPageViewController>&,
                                                   const std::vector<std::shared_ptr<appkit::NSViewController>>& pendingViewControllers) {
    (void)pendingViewControllers;
  }
  virtual void pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(
      const std::shared_ptr<OvPageViewController>&, bool finished,
      const std::vector<std::shared_ptr<appkit::NSViewController>>& previousViewControllers, bool completed) {
    (void)finished;
    (void)previousViewControllers;
    (void)completed;
  }
};

class OvPageViewControllerDataSource {
 public:
  virtual ~OvPageViewControllerDataSource() = default;
  // The neighbouring page, or none.
  virtual std::shared_ptr<appkit::NSViewController> pageViewControllerWithPageViewController_viewControllerBeforeViewController(
      const std::shared_ptr<OvPageViewController>& pageViewController, const std::shared_ptr<duokit::UXViewController>& viewController) = 0;
  virtual std::shared_ptr<appkit::NSViewController> pageViewControllerWithPageViewController_viewControllerAfterViewController(
      const std::shared_ptr<OvPageViewController>& pageViewController, const std::shared_ptr<duokit::UXViewController>& viewController) = 0;
  // Never sent by the page controller.
  virtual long presentationCountFor(const std::shared_ptr<OvPageViewController>&) { return 0; }
  virtual long presentationIndexFor(const std::shared_ptr<OvPageViewController>&) { return 0; }
};

class OvPageViewController : public OvViewControllerBase {
  APPKIT_CLASS(OvPageViewController, OvViewControllerBase)

  enum class NavigationOrientation { horizontal, vertical };
  enum class NavigationDirection { forward, reverse };
  enum class TransitionStyle { scroll };
  // No keys: an options dictionary is always empty.
  enum class OptionsKey {};
  using Options = std::map<OptionsKey, foundation::AnyValue>;
  using Pages = std::vector<std::shared_ptr<appkit::NSViewController>>;

  // The options are ignored.
  OvPageViewController(TransitionStyle style, NavigationOrientation orientation, const Options& options = {});

  virtual std::shared_ptr<OvPageViewControllerDelegate> delegate() const { return delegate_.lock(); }
  virtual void setDelegate(const std::shared_ptr<OvPageViewControllerDelegate>& delegate) { delegate_ = delegate; }
  virtual std::shared_ptr<OvPageViewControllerDataSource> dataSource() const { return dataSource_.lock(); }
  virtual void setDataSource(const std::shared_ptr<OvPageViewControllerDataSource>& source) { dataSource_ = source; }
  // Setting the list directly changes neither children nor views.
  virtual const std::optional<Pages>& viewControllers() const { return viewControllers_; }
  virtual void setViewControllers(std::optional<Pages> pages) { viewControllers_ = std::move(pages); }
  virtual NavigationOrientation navigationOrientation() const { return navigationOrientation_; }
  TransitionStyle transitionStyle() const { return transitionStyle_; }
  bool isDoubleSided() const { return isDoubleSided_; }
  void setDoubleSided(bool flag) { isDoubleSided_ = flag; }
  // From the start of a page transition until its completion has run.
  bool isSwitching() const { return isSwitching_; }
  // The page shown (or about to be).
  std::shared_ptr<appkit::NSViewController> currentViewController() const { return currentVC_; }

  // Installs a new list of pages (the old list's pages leave) and shows its
  // first page at once, without animation or delegate.
  virtual void replaceViewControllers(const std::optional<Pages>& pages);
  // replaceViewControllers; direction and animation change nothing. The
  // completion runs at once with false.
  virtual void setViewControllers(const std::optional<Pages>& pages, NavigationDirection direction, bool animated,
                                  const std::function<void(bool)>& completion);
  // The slide from one page to another; false when refused because a
  // transition is still running.
  virtual bool switchPage(const std::shared_ptr<appkit::NSViewController>& from, const std::shared_ptr<appkit::NSViewController>& to,
                          NavigationDirection direction);

  // Actions: the next (previous) page, or a trace line when there is none.
  void moveForward(const std::shared_ptr<appkit::NSObject>& sender);
  void moveBackward(const std::shared_ptr<appkit::NSObject>& sender);

  // A layer-backed plain view, so the slides run on layers.
  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  void move(NavigationDirection direction);

  std::weak_ptr<OvPageViewControllerDelegate> delegate_;
  std::weak_ptr<OvPageViewControllerDataSource> dataSource_;
  std::optional<Pages> viewControllers_;
  NavigationOrientation navigationOrientation_;
  TransitionStyle transitionStyle_ = TransitionStyle::scroll;
  bool isDoubleSided_ = false;
  bool isSwitching_ = false;
  std::shared_ptr<appkit::NSViewController> currentVC_;
};

}  // namespace basalt
