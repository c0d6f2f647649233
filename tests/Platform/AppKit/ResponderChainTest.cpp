// Nil-target actions along the responder chain, a control's own say before
// its target hears a user's action, and the appear and disappear calls of
// controllers as views and windows come and go.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Platform/AppKit/Controls/NSPopUpButton.h"
#include "Platform/AppKit/Controls/NSSegmentedControl.h"
#include "Platform/AppKit/Controls/NSSlider.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSWindowController.h"

using namespace appkit;

namespace {

// The tests make responders write down when they are reached, then compare that record with the
// expected order. Answering, Delegate and Intercepting add to this list, Recording adds to a
// second one, and both outlive a test, so they are cleared just before the step being checked.
// Tree builds a window with a complete chain; two of them, one key and one main, let a nil-target
// action be followed from window to window and on to the application's delegate. Later tests count
// key and mouse events, walk the key view loop and log the controllers' appearance calls.
std::vector<std::string> answered;

// Answers the selectors it is given, recording who answered.
template <class Base>
class Answering : public Base {
 public:
  using Base::Base;
  std::string name;
  // The transparent comparison lets a string_view be looked up without first building a string.
  std::set<std::string, std::less<>> selectors;
  // Tree makes its leaf the first responder, which needs a view that accepts the role.
  bool acceptsFirstResponder() const override { return true; }
  // Selectors outside the set go to the base class, so what it answers by itself keeps working.
  bool respondsToSelector(std::string_view s) const override { return selectors.contains(s) || Base::respondsToSelector(s); }
  bool performAction(std::string_view s, const std::shared_ptr<NSObject>& sender) override {
    // This tests the same set as respondsToSelector, so an object that claims a selector through
    // the set also performs it and is recorded.
    if (!selectors.contains(s)) return Base::performAction(s, sender);
    answered.push_back(name);
    return true;
  }
};

// Serves as window delegate, application delegate and plain target. It has no fallback: with an
// empty set it answers nothing, and a search passes it by.
class Delegate : public NSObject, public NSWindowDelegate, public NSApplicationDelegate {
 public:
  std::string name;
  std::set<std::string, std::less<>> selectors;
  bool respondsToSelector(std::string_view s) const override { return selectors.contains(s); }
  bool performAction(std::string_view s, const std::shared_ptr<NSObject>&) override {
    if (!selectors.contains(s)) return false;
    answered.push_back(name);
    return true;
  }
};

// One window with six objects that can answer: the leaf view, its controller, the content view,
// the window, its controller and its delegate. None answers a test selector until answer() gives
// it one.
struct Tree {
  std::shared_ptr<Answering<NSWindow>> window = make<Answering<NSWindow>>();
  std::shared_ptr<Answering<NSWindowController>> controller = make<Answering<NSWindowController>>();
  std::shared_ptr<Answering<NSView>> content = make<Answering<NSView>>();
  std::shared_ptr<Answering<NSView>> leaf = make<Answering<NSView>>();
  std::shared_ptr<Answering<NSViewController>> leafController = make<Answering<NSViewController>>();
  std::shared_ptr<Delegate> delegate = make<Delegate>();

  // The prefix keeps two trees apart in the record, as in "key: leaf" and "main: leaf".
  explicit Tree(const std::string& prefix) {
    window->name = prefix + "window";
    controller->name = prefix + "window controller";
    content->name = prefix + "content";
    leaf->name = prefix + "leaf";
    leafController->name = prefix + "leaf controller";
    delegate->name = prefix + "window delegate";
    leafController->setView(leaf);
    content->addSubview(leaf);
    window->setContentView(content);
    controller->setWindow(window);
    window->setDelegate(delegate);
    // This comes last because the leaf must already be in the window. The search for a nil-target
    // action starts at the first responder, so the leaf is asked first.
    window->makeFirstResponder(leaf);
  }
  // Takes the full name, prefix included. A name that matches nothing is passed over silently, so
  // a misspelt one shows up only as a wrong result in the test.
  void answer(const std::string& who, const std::string& selector) {
    // The names are copies, but the sets are held by pointer, so the insertion reaches the objects
    // themselves.
    std::pair<std::string, std::set<std::string, std::less<>>*> all[] = {
        {window->name, &window->selectors},   {controller->name, &controller->selectors},
        {content->name, &content->selectors}, {leaf->name, &leaf->selectors},
        {leafController->name, &leafController->selectors}, {delegate->name, &delegate->selectors}};
    for (auto& [name, set] : all) {
      if (name == who) set->insert(selector);
    }
  }
};

// A control that notes each action before passing it on, and may hold it.
template <class Base>
class Intercepting : public Base {
 public:
  using Base::Base;
  // While true, the action is noted but neither reaches the target nor counts as sent.
  bool hold = false;
  bool sendAction(const std::optional<Selector>& action, const std::shared_ptr<NSObject>& target) override {
    // Noted before the base class runs, so the control's entry comes ahead of the target's. A
    // control without an action is recorded as "-".
    answered.push_back("control " + action.value_or("-"));
    return !hold && Base::sendAction(action, target);
  }
};

}  // namespace

// Every action a user's input sends goes through the control's sendAction
// (a subclass acts first, and can hold it back).
TEST(ResponderChain, UserActionsPassThroughTheControlsSendAction) {
  auto target = make<Delegate>();
  target->name = "target";
  target->selectors = {"act:"};
  auto wire = [&](NSControl& control) {
    control.setTarget(target);
    control.setAction("act:");
  };
  auto button = make<Intercepting<NSButton>>();
  auto popUp = make<Intercepting<NSPopUpButton>>();
  popUp->addItemsWithTitles({"one", "two"});
  auto segments = make<Intercepting<NSSegmentedControl>>();
  segments->setSegmentCount(2);
  auto slider = make<Intercepting<NSSlider>>();
  // The raw pointers are borrowed from the shared pointers above, which outlive the loop. The
  // slider's action picks whichever of 0.5 and 0.25 it isn't at, so its second run is a real
  // change as well.
  struct Case {
    const char* name;
    NSControl* control;
    bool* hold;
    std::function<void()> userAction;
  } cases[] = {
      {"button", button.get(), &button->hold, [&] { button->performClick(nullptr); }},
      {"pop-up", popUp.get(), &popUp->hold, [&] { popUp->chooseItem(popUp->itemAtIndex(1)); }},
      {"segments", segments.get(), &segments->hold, [&] { segments->clickSegment(1); }},
      {"slider", slider.get(), &slider->hold, [&] { slider->userMovedTo(slider->doubleValue() == 0.5 ? 0.25 : 0.5); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    wire(*c.control);
    answered.clear();
    c.userAction();
    // Exactly two entries in this order: the control acted first, and the target heard the action
    // once.
    EXPECT_EQ(answered, (std::vector<std::string>{"control act:", "target"}));
    *c.hold = true;
    answered.clear();
    c.userAction();
    EXPECT_EQ(answered, std::vector<std::string>{"control act:"}) << "held back, the target hears nothing";
  }
}

TEST(ResponderChain, NilTargetActionsFindTheFirstAnswer) {
  // Names the objects that answer the action and the one that must get it; an empty expectation
  // means that nobody does.
  struct Case {
    std::vector<std::string> answering;
    std::string expected;
  };
  // Neighbouring rows pin down the order: leaf, its controller, content, window, window
  // controller, window delegate, then the main window's chain, then the application's delegate.
  // For example, "key: window delegate" wins over "main: leaf", so the key window's chain is
  // finished before the main window's begins.
  const Case cases[] = {
      {{"key: leaf", "key: leaf controller", "key: content"}, "key: leaf"},
      {{"key: leaf controller", "key: content"}, "key: leaf controller"},
      {{"key: content", "key: window"}, "key: content"},
      {{"key: window", "key: window controller"}, "key: window"},
      {{"key: window controller", "key: window delegate"}, "key: window controller"},
      {{"key: window delegate", "main: leaf"}, "key: window delegate"},
      {{"main: leaf", "app delegate"}, "main: leaf"},
      {{"main: window delegate", "app delegate"}, "main: window delegate"},
      {{"app delegate"}, "app delegate"},
      {{}, ""},
  };
  auto app = NSApplication::shared();
  for (const Case& c : cases) {
    // New trees for each row keep selectors given in one row from answering in the next.
    Tree key("key: ");
    Tree main("main: ");
    auto appDelegate = make<Delegate>();
    appDelegate->name = "app delegate";
    app->setDelegate(appDelegate);
    main.window->makeMainWindow();
    key.window->makeKeyWindow();
    for (const auto& who : c.answering) {
      if (who == "app delegate") {
        appDelegate->selectors.insert("act:");
      } else {
        (who.starts_with("key") ? key : main).answer(who, "act:");
      }
    }
    answered.clear();
    // The first null is the target, which starts the search; the second is the sender.
    bool handled = app->sendAction("act:", nullptr, nullptr);
    EXPECT_EQ(handled, !c.expected.empty());
    // front() on an empty vector is undefined, so the row without an answer is compared as an
    // empty string.
    EXPECT_EQ(answered.empty() ? "" : answered.front(), c.expected);
    // An explicit target gets the action whatever the chain says.
    answered.clear();
    // The content view is not the first responder, so being reached shows that the target was used
    // directly.
    key.content->selectors.insert("direct:");
    EXPECT_TRUE(app->sendAction("direct:", key.content, nullptr));
    EXPECT_EQ(answered, std::vector<std::string>{"key: content"});
    // The application object is shared, so the windows are closed and the delegate removed before
    // the next row sets up its own.
    key.window->close();
    main.window->close();
    app->setDelegate(nullptr);
  }
}

// Neither view handles keyDown, so the event climbs from inner to view and on to the controller,
// which is its view's next responder.
TEST(ResponderChain, EventsPassToTheNextResponder) {
  struct Catcher : NSViewController {
    int keys = 0;
    void keyDown(const NSEvent&) override { ++keys; }
  };
  auto controller = make<Catcher>();
  auto view = make<NSView>();
  auto inner = make<NSView>();
  controller->setView(view);
  view->addSubview(inner);
  inner->keyDown(NSEvent{.type = NSEventType::keyDown});
  EXPECT_EQ(controller->keys, 1);
  EXPECT_EQ(view->nextResponder(), controller);
}

// A button's peer takes its click: the press reaches no responder behind
// an enabled button, and passes on from a disabled one.
TEST(ResponderChain, AnEnabledButtonKeepsItsPress) {
  struct PressCatcher : NSViewController {
    int presses = 0;
    void mouseDown(const NSEvent&) override { ++presses; }
  };
  auto controller = make<PressCatcher>();
  // The controller sits right behind its view, so a press that the button passes on ends up in the
  // counter.
  controller->setView(make<NSView>());
  auto button = make<NSButton>();
  controller->view()->addSubview(button);
  button->mouseDown(NSEvent{.type = NSEventType::leftMouseDown});
  EXPECT_EQ(controller->presses, 0);
  // Only the enabled state changes between the two presses, so the count going from 0 to 1 is due
  // to it alone.
  button->setEnabled(false);
  button->mouseDown(NSEvent{.type = NSEventType::leftMouseDown});
  EXPECT_EQ(controller->presses, 1);
}

namespace {

// A view that takes the keyboard and, when told to, keys.
class KeyView : public NSView {
 public:
  bool accepts = true;
  bool takesKeys = false;
  // Counts the events passed on too, so a test can see that the chain went through this view.
  int keys = 0;
  bool acceptsFirstResponder() const override { return accepts; }
  void keyDown(const NSEvent& event) override {
    ++keys;
    // The base class hands the event to the next responder; without this call the chain would end
    // here and the event would look taken.
    if (!takesKeys) NSView::keyDown(event);
  }
};

NSEvent key(const char* characters, NSEventModifierFlags modifiers = 0) {
  return NSEvent{.type = NSEventType::keyDown, .modifierFlags = modifiers, .characters = characters};
}

}  // namespace

TEST(ResponderChain, AKeyEventTellsWhetherAResponderTookIt) {
  auto window = make<NSWindow>();
  auto content = make<KeyView>();
  auto leaf = make<KeyView>();
  window->setContentView(content);
  content->addSubview(leaf);
  ASSERT_TRUE(window->makeFirstResponder(leaf));
  // Leaf and content both count the key and pass it on, and with no taker behind them the result
  // is false.
  EXPECT_FALSE(leaf->sendKeyEvent(key("a"))) << "it ran off the end of the chain";
  EXPECT_EQ(content->keys, 1);
  content->takesKeys = true;
  // The event is sent to the leaf but taken by the content view; the result speaks for the chain,
  // not for the view it was sent to.
  EXPECT_TRUE(leaf->sendKeyEvent(key("a")));
  NSEvent up = key("a");
  // takesKeys affects keyDown only, so the content view that took the press does not take the
  // release.
  up.type = NSEventType::keyUp;
  EXPECT_FALSE(leaf->sendKeyEvent(up)) << "nobody takes key-ups";
  window->close();
}

TEST(ResponderChain, TabFollowsTheKeyViewLoopWhenOneIsSet) {
  auto window = make<NSWindow>();
  auto content = make<KeyView>();
  window->setContentView(content);
  std::shared_ptr<KeyView> v[4];
  for (auto& view : v) {
    view = make<KeyView>();
    content->addSubview(view);
  }
  v[1]->setHidden(true);
  v[3]->accepts = false;
  // 0 → 1 (hidden) → 2 → 3 (refuses) → 0
  for (int i = 0; i < 4; ++i) v[i]->setNextKeyView(v[(i + 1) % 4]);
  // setNextKeyView links both ways: the view given as next learns its predecessor. This link
  // includes hidden views, unlike the "valid" searches below.
  EXPECT_EQ(v[2]->previousKeyView(), v[1]);
  // From 0 the walk skips hidden 1 and lands on 2; from 2 it skips 3, which refuses, and wraps
  // round to 0. Backwards from 0 it passes 3 and stops at 2.
  EXPECT_EQ(v[0]->nextValidKeyView(), v[2]);
  EXPECT_EQ(v[2]->nextValidKeyView(), v[0]);
  EXPECT_EQ(v[0]->previousValidKeyView(), v[2]);
  EXPECT_EQ(v[1]->nextValidKeyView(), v[2]) << "a hidden view still knows its way on";

  ASSERT_TRUE(window->makeFirstResponder(v[0]));
  EXPECT_TRUE(v[0]->sendKeyEvent(key("\t")));
  EXPECT_EQ(window->firstResponder(), v[2]);
  // Shift with the back-tab character walks the loop backwards: from 2 past hidden 1 to 0.
  EXPECT_TRUE(v[2]->sendKeyEvent(key(NSBackTabCharacter, NSEventModifierFlagShift)));
  EXPECT_EQ(window->firstResponder(), v[0]);
  EXPECT_FALSE(v[0]->sendKeyEvent(key("\t", NSEventModifierFlagCommand))) << "Command-Tab is no focus key";
  // The action makes the same move as Tab, from 0 to 2, starting at the window's first responder.
  EXPECT_TRUE(window->tryToPerform("selectNextKeyView:", nullptr));
  EXPECT_EQ(window->firstResponder(), v[2]);

  // Relinking drops the old partner's way back.
  v[2]->setNextKeyView(v[0]);
  // View 2 pointed to 3 and now points to 0, so 3 has lost its predecessor and 0 has changed its
  // own from 3 to 2.
  EXPECT_EQ(v[3]->previousKeyView(), nullptr);
  EXPECT_EQ(v[0]->previousKeyView(), v[2]);
  // A way on with no view that can take the keyboard leaves Tab to GTK.
  v[2]->setNextKeyView(v[3]);
  // The way on is now 2 → 3 → nothing, and 3 refuses the keyboard, so the search ends without a
  // view.
  v[3]->setNextKeyView(nullptr);
  EXPECT_EQ(v[2]->nextValidKeyView(), nullptr);
  // False means that the key was not taken, and the focus stays on 2.
  EXPECT_FALSE(v[2]->sendKeyEvent(key("\t")));
  EXPECT_EQ(window->firstResponder(), v[2]);
  window->close();
}

// A view that refuses the keyboard inside it (a page another one covers)
// passes Tab by everything in it, until it takes the keyboard again.
TEST(ResponderChain, TabPassesByTheViewsInsideOneThatRefusesTheKeyboard) {
  auto window = make<NSWindow>();
  auto content = make<KeyView>();
  window->setContentView(content);
  auto page = make<NSView>();
  content->addSubview(page);
  // All three accept the keyboard themselves, and only "inside" lies within the page, so any
  // skipping below comes from the page.
  auto before = make<KeyView>(), inside = make<KeyView>(), after = make<KeyView>();
  content->addSubview(before);
  page->addSubview(inside);
  content->addSubview(after);
  before->setNextKeyView(inside);
  inside->setNextKeyView(after);
  after->setNextKeyView(before);
  EXPECT_EQ(before->nextValidKeyView(), inside);

  page->setRefusesKeyboardInside(true);
  // The view's own acceptance is unchanged; it is its ancestor's refusal that rules it out.
  EXPECT_FALSE(inside->canBecomeKeyView());
  EXPECT_TRUE(after->canBecomeKeyView());
  EXPECT_EQ(before->nextValidKeyView(), after);
  EXPECT_EQ(after->previousValidKeyView(), before);
  ASSERT_TRUE(window->makeFirstResponder(before));
  EXPECT_TRUE(before->sendKeyEvent(key("\t")));
  EXPECT_EQ(window->firstResponder(), after);

  // Refusing left the loop's links alone, so lifting it brings the old order back without
  // relinking.
  page->setRefusesKeyboardInside(false);
  EXPECT_EQ(before->nextValidKeyView(), inside);
  window->close();
}

namespace {

std::vector<std::string> calls;

// Logs each appearance call under the controller's name. All instances share one list, so the
// order between controllers can be checked as well.
class Recording : public NSViewController {
 public:
  explicit Recording(std::string name) : name_(std::move(name)) {}
  // Supplies a plain view in code, created the first time view() is asked for.
  void loadView() override { setView(make<NSView>()); }
  void viewWillAppear() override { calls.push_back(name_ + " will appear"); }
  void viewDidAppear() override { calls.push_back(name_ + " did appear"); }
  void viewWillDisappear() override { calls.push_back(name_ + " will disappear"); }
  void viewDidDisappear() override { calls.push_back(name_ + " did disappear"); }

 private:
  std::string name_;
};

}  // namespace

TEST(Appearance, ControllersAppearAndDisappearWithTheirViews) {
  using V = std::vector<std::string>;
  auto window = make<NSWindow>();
  auto root = make<Recording>("root");
  auto child = make<Recording>("child");
  root->addChildViewController(child);
  // The parent relation between controllers does not place the view; it has to be added to the
  // root's view to appear with it.
  root->view()->addSubview(child->view());

  calls.clear();
  window->setContentViewController(root);
  EXPECT_EQ(calls, V{}) << "a window that is not shown shows nothing";

  window->orderFront(nullptr);
  // The calls come in two rounds, outer controller first in each: every "will" is made before the
  // first "did".
  EXPECT_EQ(calls, (V{"root will appear", "child will appear", "root did appear", "child did appear"}));

  calls.clear();
  auto late = make<Recording>("late");
  // Adding a view to a window that is already shown makes its controller appear at once, and root
  // hears nothing again. "late" was never made a child of root, so being in the view tree is
  // enough.
  root->view()->addSubview(late->view());
  EXPECT_EQ(calls, (V{"late will appear", "late did appear"}));

  calls.clear();
  child->view()->removeFromSuperview();
  EXPECT_EQ(calls, (V{"child will disappear", "child did disappear"}));

  calls.clear();
  window->close();
  // Child left the window earlier, so it is not told a second time.
  EXPECT_EQ(calls, (V{"root will disappear", "late will disappear", "root did disappear", "late did disappear"}));

  calls.clear();
  window->orderFront(nullptr);
  // Closing keeps the content in place: the same window can be shown again and its controllers go
  // through a full round.
  EXPECT_EQ(calls, (V{"root will appear", "late will appear", "root did appear", "late did appear"}));
  window->close();
}

TEST(Appearance, ASubtreeHiddenInPlaceDisappearsAndAppearsAroundTheChange) {
  using V = std::vector<std::string>;
  auto window = make<NSWindow>();
  auto root = make<Recording>("root");
  auto page = make<Recording>("page");
  auto inner = make<Recording>("inner");
  root->view()->addSubview(page->view());
  page->view()->addSubview(inner->view());
  window->setContentViewController(root);
  window->orderFront(nullptr);

  // Every controller of the subtree hears "will" before the change and
  // "did" after it; the rest of the window hears nothing.
  calls.clear();
  // False announces a disappearance. The change itself must be made inside the callback, since the
  // "will" calls run before it and the "did" calls after.
  page->view()->appearanceTransition(false, [&] {
    calls.push_back("hidden");
    page->view()->setHidden(true);
  });
  // "hidden" in the middle marks the moment of the change. Root is absent because it lies outside
  // the page's subtree.
  EXPECT_EQ(calls, (V{"page will disappear", "inner will disappear", "hidden", "page did disappear", "inner did disappear"}));

  calls.clear();
  page->view()->appearanceTransition(true, [&] {
    calls.push_back("shown");
    page->view()->setHidden(false);
  });
  EXPECT_EQ(calls, (V{"page will appear", "inner will appear", "shown", "page did appear", "inner did appear"}));

  // Controllers already in that state hear nothing; the change still runs.
  calls.clear();
  // The page is already showing, so asking for it again makes no appearance calls, yet the
  // callback still runs once.
  page->view()->appearanceTransition(true, [&] { calls.push_back("again"); });
  EXPECT_EQ(calls, V{"again"});
  window->close();
}
