// The switch view controller without a display: its choice rules, when the
// default object and early changes are applied, and how children are
// replaced, kept and given their object.

#include <gtest/gtest.h>

#include "Basalt/UI/AppKit/ViewControllers/OvSwitchViewController.h"
#include "tests/Basalt/Foundation/LogCapture.h"

using namespace appkit;
using basalt::OvSwitchViewController;
using foundation::AnyValue;
using foundation::URL;

namespace {

// Notes, for each object it is given, whether its view existed by then.
class SwitchChildVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(SwitchChildVC, basalt::OvViewControllerBase)
  void setRepresentedObject(const AnyValue& object) override {
    // Noted before the base class gets the object, so the entry shows the state on arrival. An
    // object "early" given after the view was loaded reads "early with view".
    given.push_back(object.description() + (isViewLoaded() ? " with view" : " without view"));
    OvViewControllerBase::setRepresentedObject(object);
  }
  std::vector<std::string> given;
};
APPKIT_DEFINE_CLASS(SwitchChildVC, basalt::OvViewControllerBase)

class SwitchNilVC : public SwitchChildVC {
  // This class and the two after it differ only in name, which is enough to tell which rule chose
  // the child.
  APPKIT_CLASS(SwitchNilVC, SwitchChildVC)
};
APPKIT_DEFINE_CLASS(SwitchNilVC, SwitchChildVC)

class SwitchFallbackVC : public SwitchChildVC {
  APPKIT_CLASS(SwitchFallbackVC, SwitchChildVC)
};
APPKIT_DEFINE_CLASS(SwitchFallbackVC, SwitchChildVC)

class SwitchMadeVC : public SwitchChildVC {
  APPKIT_CLASS(SwitchMadeVC, SwitchChildVC)
};
APPKIT_DEFINE_CLASS(SwitchMadeVC, SwitchChildVC)

AnyValue urlValue(const std::string& text) { return AnyValue(std::make_shared<URL>(*URL::withString(text))); }

std::string className(const std::shared_ptr<NSViewController>& controller) {
  return controller ? controller->className() : "none";
}

TEST(KitSwitch, ChoiceRules) {
  // One row sets up a fresh controller, the object to choose for, the class name expected ("none"
  // for no child) and the exact log lines.
  struct Row {
    const char* what;
    bool nilClass;
    bool fallbackClass;
    bool constructAnswers;  // for the text "made" only
    AnyValue object;
    std::string expected;
    std::vector<std::string> log;
  };
  // The rows fix the order of the rules: an answer from the construct action wins, then the nil
  // class serves nil and the fallback class serves objects. If only one of the two classes is set,
  // it serves both. The URL rows still get a controller; an unsuitable scheme only adds a warning,
  // and the comparison minds case, so "HTTPS" is warned about.
  const Row rows[] = {
      {"only the nil class, an object", true, false, false, "text", "SwitchNilVC", {}},
      {"only the fallback class, nil", false, true, false, AnyValue(), "SwitchFallbackVC", {}},
      {"both classes, nil", true, true, false, AnyValue(), "SwitchNilVC", {}},
      {"both classes, an object", true, true, false, 42, "SwitchFallbackVC", {}},
      {"no class", false, false, false, "text", "none", {}},
      {"the construct action first", true, true, true, "made", "SwitchMadeVC", {}},
      {"a construct action that answers none", true, true, true, "other", "SwitchFallbackVC", {}},
      {"another scheme", false, true, false, urlValue("mailto:a@example.org"), "SwitchFallbackVC",
       {"WARN:  cannot show URL: mailto:a@example.org"}},
      {"a scheme in capitals", false, true, false, urlValue("HTTPS://example.org/"), "SwitchFallbackVC",
       {"WARN:  cannot show URL: HTTPS://example.org/"}},
      {"no scheme", true, false, false, urlValue("relative/path"), "SwitchNilVC",
       {"WARN:  cannot show URL: relative/path"}},
  };
  for (const auto& row : rows) {
    auto controller = make<OvSwitchViewController>();
    if (row.nilClass) controller->nilViewControllerClass = &SwitchNilVC::staticClass();
    if (row.fallbackClass) controller->fallbackViewControllerClass = &SwitchFallbackVC::staticClass();
    if (row.constructAnswers) {
      // The return type is spelled out because the two branches below would otherwise give a
      // pointer to SwitchMadeVC instead of one to the base controller.
      controller->setConstruct([](const AnyValue& object) -> std::shared_ptr<NSViewController> {
        auto text = object.asString();
        // An object that is no text gives an empty optional, so that is tested before the text is
        // read.
        return text && *text == "made" ? make<SwitchMadeVC>() : nullptr;
      });
    }
    // The capture starts after the setup, so only lines written by the choice itself are compared.
    basalt::testing::LogCapture log;
    EXPECT_EQ(className(controller->viewControllerForObject(row.object)), row.expected) << row.what;
    EXPECT_EQ(log.lines(), row.log) << row.what;
  }
}

TEST(KitSwitch, TheDefaultObjectIsAppliedOnceTheViewExists) {
  auto controller = make<OvSwitchViewController>();
  controller->fallbackViewControllerClass = &SwitchFallbackVC::staticClass();
  controller->defaultObject = "account";
  // Setting the default object does nothing visible yet; loading the view on the next line is what
  // applies it.
  EXPECT_FALSE(controller->visibleViewController);
  auto view = controller->view();
  auto child = std::dynamic_pointer_cast<SwitchFallbackVC>(controller->visibleViewController);
  ASSERT_TRUE(child);
  EXPECT_EQ(controller->representedObject(), AnyValue("account"));
  // A single entry, with the view already loaded: the child gets its object once, and may rely on
  // its view when it does.
  EXPECT_EQ(child->given, std::vector<std::string>{"account with view"});
  EXPECT_EQ(controller->childViewControllers(), std::vector<std::shared_ptr<NSViewController>>{child});
  // The child's view fills the switch's view.
  view->setFrame(NSMakeRect(0, 0, 300, 200));
  // The child is placed by constraints, as the check of translatesAutoresizingMaskIntoConstraints
  // below shows, so its frame follows the new size only after a layout pass.
  view->layoutSubtreeIfNeeded();
  EXPECT_EQ(child->view()->superview(), view);
  EXPECT_FALSE(child->view()->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(child->view()->frame(), NSMakeRect(0, 0, 300, 200));
}

TEST(KitSwitch, AChangeBeforeTheViewIsStoredAndAppliedWithTheView) {
  auto controller = make<OvSwitchViewController>();
  controller->fallbackViewControllerClass = &SwitchFallbackVC::staticClass();
  controller->defaultObject = "default";
  // Set after the default object and before any view exists, so it is only stored, and it takes
  // the default's place.
  controller->setRepresentedObject("early");
  EXPECT_FALSE(controller->isViewLoaded());
  EXPECT_FALSE(controller->visibleViewController);
  EXPECT_TRUE(controller->childViewControllers().empty());
  controller->view();
  auto child = std::dynamic_pointer_cast<SwitchFallbackVC>(controller->visibleViewController);
  ASSERT_TRUE(child);
  // The list holds the early object alone: the default was never passed to the child, not even for
  // a moment.
  EXPECT_EQ(child->given, std::vector<std::string>{"early with view"});
  EXPECT_EQ(controller->representedObject(), AnyValue("early"));
}

TEST(KitSwitch, ChildrenAreReplacedOnChangesAndAppearancesAndKeptWhenNothingIsMade) {
  auto controller = make<OvSwitchViewController>();
  controller->nilViewControllerClass = &SwitchNilVC::staticClass();
  std::shared_ptr<SwitchMadeVC> kept;
  controller->setConstruct([&](const AnyValue& object) -> std::shared_ptr<NSViewController> {
    // The variable is captured by reference and is still empty here. The test fills it later, and
    // from then on the action answers that same controller each time.
    if (object.asString() && *object.asString() == "keep") return kept;
    return nullptr;
  });
  auto view = controller->view();
  // The represented object is nil from the start, so loading the view brings no change that would
  // make a child.
  EXPECT_FALSE(controller->visibleViewController) << "nil over nil: the first child comes with the appearance";

  controller->viewWillAppear();
  auto first = controller->visibleViewController;
  ASSERT_TRUE(std::dynamic_pointer_cast<SwitchNilVC>(first));

  // The same object again changes nothing; the next appearance still makes
  // a new child.
  controller->setRepresentedObject(AnyValue());
  EXPECT_EQ(controller->visibleViewController, first);
  controller->viewWillAppear();
  auto second = controller->visibleViewController;
  ASSERT_TRUE(std::dynamic_pointer_cast<SwitchNilVC>(second));
  // An appearance makes a new child even for an unchanged object, while setting the same object
  // again does not. State kept in a child made this way is lost at the next appearance.
  EXPECT_NE(second, first);
  EXPECT_FALSE(first->parentViewController());
  EXPECT_FALSE(first->view()->superview());
  EXPECT_EQ(view->subviews(), std::vector<std::shared_ptr<NSView>>{second->view()});

  // A construct action answering the visible child keeps it and gives it
  // the object again.
  kept = make<SwitchMadeVC>();
  controller->setRepresentedObject("keep");
  ASSERT_EQ(controller->visibleViewController, kept);
  controller->viewWillAppear();
  EXPECT_EQ(controller->visibleViewController, kept);
  // One entry comes from the change to "keep" and one from the appearance after it. A kept child
  // is not made again but is still given the object.
  EXPECT_EQ(kept->given, (std::vector<std::string>{"keep with view", "keep with view"}));
  EXPECT_EQ(controller->childViewControllers(), std::vector<std::shared_ptr<NSViewController>>{kept});

  // Nothing made for an object: the child stays.
  controller->nilViewControllerClass = nullptr;
  // The nil class had to be cleared first, because on its own it would serve any object, as the
  // first row of ChoiceRules shows. Now neither the construct action nor a class has an answer.
  controller->setRepresentedObject("unknown");
  EXPECT_EQ(controller->visibleViewController, kept);
  EXPECT_EQ(view->subviews(), std::vector<std::shared_ptr<NSView>>{kept->view()});
}

TEST(KitSwitch, AClassThatIsNoViewControllerStopsTheProgram) {
  auto controller = make<OvSwitchViewController>();
  // The property accepts any class, a view's too, so the mistake comes to light only when a
  // controller is asked for.
  controller->fallbackViewControllerClass = &NSView::staticClass();
  // The statement runs in a child process, so the stop does not end the test program; the text is
  // matched against what that process writes to standard error.
  EXPECT_DEATH(controller->viewControllerForObject("x"), "not a view-controller class: NSView");
}

}  // namespace
