/*
 * Shows one page's view filling its own and slides to a neighbour on the move actions. An action
 * goes to move, which picks the neighbour, and then to switchPage, which starts the transition and
 * reports whether it did; the current page advances only on success. A flag set when the switch
 * starts and cleared by its completion handler refuses further switches in between.
 * replaceViewControllers has to install a page first: without a current page, a move ends in a
 * trace line.
 */
#include "Basalt/UI/AppKit/ViewControllers/OvPageViewController.h"

#include <algorithm>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"

namespace basalt {

using appkit::NSViewController;

APPKIT_DEFINE_CLASS(OvPageViewController, OvViewControllerBase, cls.addAction("moveForward:", &OvPageViewController::moveForward);
                    cls.addAction("moveBackward:", &OvPageViewController::moveBackward);)

OvPageViewController::OvPageViewController(TransitionStyle, NavigationOrientation orientation, const Options&)
    : navigationOrientation_(orientation) {}

std::shared_ptr<appkit::NSView> OvPageViewController::makeView() {
  auto view = OvViewFactoryAppKitImp::shared()->makeView();
  view->setWantsLayer(true);
  return view;
}

void OvPageViewController::replaceViewControllers(const std::optional<Pages>& pages) {
  if (const auto& old = viewControllers()) {
    for (const auto& page : *old) {
      // viewIfLoaded avoids loading a page's view only to remove it.
      if (auto view = page->viewIfLoaded()) view->removeFromSuperview();
      page->uxRemoveFromParent();
    }
    setViewControllers(std::nullopt);
  }
  // Cleared before the early returns, so a nil or empty list leaves no stale page for move to
  // start from.
  currentVC_.reset();
  setViewControllers(pages);
  if (!pages) return;
  for (const auto& page : *pages) uxAddChild(page);
  if (pages->empty()) return;
  const auto& first = pages->front();
  auto pageView = first->view();
  auto own = view();
  if (pageView && own) {
    // Autoresizing only carries later size changes over, so the page has to start out exactly
    // filling the bounds.
    pageView->setTranslatesAutoresizingMaskIntoConstraints(true);
    pageView->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
    pageView->setFrame(own->bounds());
    own->addSubview(pageView);
  }
  currentVC_ = first;
}

void OvPageViewController::setViewControllers(const std::optional<Pages>& pages, NavigationDirection, bool,
                                              const std::function<void(bool)>& completion) {
  replaceViewControllers(pages);
  if (completion) completion(false);
}

bool OvPageViewController::switchPage(const std::shared_ptr<NSViewController>& from, const std::shared_ptr<NSViewController>& to,
                                      NavigationDirection direction) {
  if (isSwitching_) {
    globalLogger()->log("still switching");
    return false;
  }
  if (!from || !to) {
    // No transition could end the switch: nothing starts.
    globalLogger()->error("switchPage: no page to switch from or to");
    return false;
  }
  // Set before the delegate hears of the transition, so a switch it asks for from within that
  // message is refused.
  isSwitching_ = true;
  if (auto toView = to->view()) {
    toView->setTranslatesAutoresizingMaskIntoConstraints(true);
    toView->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  }
  auto self = sharedAs<OvPageViewController>();
  // The transition needs both pages to be children of this controller. Pages of the fixed list
  // joined when it was installed; one from a data source joins here.
  if (!to->parentViewController()) uxAddChild(to);
  if (auto d = delegate()) d->pageViewController_willTransitionTo(self, {to});
  auto options = direction == NavigationDirection::forward ? appkit::NSViewControllerTransitionSlideForward
                                                           : appkit::NSViewControllerTransitionSlideBackward;
  // Held weakly so that a running transition does not keep the controller alive; if it has gone,
  // the completion does nothing. The old page is held strongly because the delegate still receives
  // it.
  std::weak_ptr<OvPageViewController> weakSelf = self;
  transitionFromViewController_toViewController_options_completionHandler(from, to, options, [weakSelf, from] {
    auto page = weakSelf.lock();
    if (!page) return;
    // The flag is still set during this message, so a delegate that moves on from inside it is
    // refused.
    if (auto d = page->delegate()) d->pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(page, true, {from}, true);
    page->isSwitching_ = false;
  });
  return true;
}

void OvPageViewController::move(NavigationDirection direction) {
  bool forward = direction == NavigationDirection::forward;
  auto self = sharedAs<OvPageViewController>();
  auto go = [&](const std::shared_ptr<NSViewController>& next) {
    // The current page moves only with a transition that started.
    if (switchPage(currentVC_, next, direction)) currentVC_ = next;
  };
  // A data source takes precedence even when it has no neighbour to offer: the fixed list is then
  // not tried, and the move ends in the trace line below.
  if (auto source = dataSource(); source && currentVC_) {
    auto next = forward ? source->pageViewControllerWithPageViewController_viewControllerAfterViewController(self, currentVC_)
                        : source->pageViewControllerWithPageViewController_viewControllerBeforeViewController(self, currentVC_);
    if (next) {
      go(next);
      return;
    }
  } else if (const auto& pages = viewControllers(); pages && currentVC_) {
    auto it = std::find(pages->begin(), pages->end(), currentVC_);
    if (it == pages->end()) {
      globalLogger()->warn("did not find current VC in view controllers?");
    } else {
      auto index = static_cast<std::size_t>(it - pages->begin());
      // With three pages, moving forward from index 2 fails because 3 is not below 3. Moving
      // backward needs an index of at least 1, which also keeps the unsigned subtraction from
      // wrapping.
      if (forward && index + 1 < pages->size()) {
        go((*pages)[index + 1]);
        return;
      }
      if (!forward && index >= 1) {
        go((*pages)[index - 1]);
        return;
      }
    }
  }
  if (forward) {
    globalLogger()->trace("moveForward(_:):", std::string("cannot move forward"));
  } else {
    globalLogger()->trace("moveBackward(_:):", std::string("cannot move backward"));
  }
}

void OvPageViewController::moveForward(const std::shared_ptr<appkit::NSObject>&) { move(NavigationDirection::forward); }

void OvPageViewController::moveBackward(const std::shared_ptr<appkit::NSObject>&) { move(NavigationDirection::reverse); }

}  // namespace basalt
