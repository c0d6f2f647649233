// The view and view-controller bases: hooks, description, content
// replacement, class-name resolution, child searches and embedding.

#include <gtest/gtest.h>

#include <regex>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvViewLookup.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/Foundation/Bundle.h"

using namespace appkit;
using basalt::OvViewBase;
using basalt::OvViewControllerBase;

namespace {

// Shared by Panel and PageVC, and it outlives a single test: ClassNamesChildrenAndAncestors leaves
// "vc setup" entries behind. A test must therefore clear it right before the step it checks.
// Comparing the whole vector also catches a hook that runs twice or out of order.
std::vector<std::string> hooks;

// Turns the hooks of the view base into entries in the log, so a test can see when the base calls
// them and in what state.
class Panel : public OvViewBase {
  APPKIT_CLASS(Panel, OvViewBase)
  Panel() = default;
  explicit Panel(NSRect frame) : OvViewBase(frame) {}
  // The subview count shows how early the hook runs: "setup 0" means the view was still empty.
  void setup() override { hooks.push_back("setup " + std::to_string(subviews().size())); }
  // Reads the current appearance, not the view's own, so the entry proves that the base makes the
  // new appearance current while the hook runs.
  void appearanceDidChange() override { hooks.push_back("appearance " + NSAppearance::currentAppearance()->name()); }
  void layoutHook() override { hooks.push_back("layout"); }
  // Adds to text the base has already begun. The base closes the bracket afterwards, which is why
  // " extra" stands before ">" in the expected description.
  void appendToDescription(std::string& text) const override { text += " extra"; }
};
APPKIT_DEFINE_CLASS(Panel, OvViewBase)

class PageVC : public OvViewControllerBase {
  // The tests also reach this class through the string "PageVC", so renaming it means changing
  // those lookups too.
  APPKIT_CLASS(PageVC, OvViewControllerBase)
  void setup() override { hooks.push_back("vc setup"); }
  void willAppear() override { hooks.push_back("will appear"); }
  void didDisappear() override { hooks.push_back("did disappear"); }
};
APPKIT_DEFINE_CLASS(PageVC, OvViewControllerBase)

class OtherVC : public OvViewControllerBase {
  // Overrides nothing. It is the second class that lets the searches by class tell one controller
  // from another.
  APPKIT_CLASS(OtherVC, OvViewControllerBase)
};
APPKIT_DEFINE_CLASS(OtherVC, OvViewControllerBase)

// A controller whose make-view hook answers none.
class ViewlessVC : public OvViewControllerBase {
  APPKIT_CLASS(ViewlessVC, OvViewControllerBase)
  int attempts = 0;
  // Counts its calls because the result alone, null each time, can't show whether the base asked
  // again.
  std::shared_ptr<NSView> makeView() override {
    ++attempts;
    return nullptr;
  }
};
APPKIT_DEFINE_CLASS(ViewlessVC, OvViewControllerBase)

}  // namespace

TEST(OvViewBase, HooksAndDescription) {
  hooks.clear();
  auto panel = make<Panel>(NSMakeRect(0, 0, 10, 10));
  EXPECT_EQ(hooks, std::vector<std::string>{"setup 0"});
  EXPECT_TRUE(panel->isOpaque());
  // Opaque is merely the starting value of the base; a later set must win over it.
  panel->setOpaque(false);
  EXPECT_FALSE(panel->isOpaque());

  hooks.clear();
  // The hook runs inside the setter, with no layout or event loop turn needed.
  panel->setAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
  EXPECT_EQ(hooks, std::vector<std::string>{"appearance NSAppearanceNameDarkAqua"});
  EXPECT_EQ(NSAppearance::currentAppearance()->name(), NSAppearanceNameAqua) << "the current appearance is restored";

  hooks.clear();
  panel->layoutSubtreeIfNeeded();
  EXPECT_EQ(hooks, std::vector<std::string>{"layout"});

  // The address differs from run to run, so both forms are accepted: nine hex digits for a short
  // address, sixteen after "ObjectIdentifier(" for a long one. regex_match needs the whole text to
  // fit, so stray text at either end fails.
  EXPECT_TRUE(std::regex_match(panel->description(), std::regex("<Panel:(0x[0-9a-f]{9}|ObjectIdentifier\\(0x[0-9a-f]{16}) extra>")))
      << panel->description();
  // Fixed addresses pin down the padding that the pattern above leaves open. 0x12345678 has eight
  // digits and gets one leading zero to make nine.
  EXPECT_EQ(OvViewBase::identityText(reinterpret_cast<void*>(0x12345678)), "0x012345678");
  // This address has twelve digits, too many for the short form, so it is padded with four zeros
  // to sixteen.
  EXPECT_EQ(OvViewBase::identityText(reinterpret_cast<void*>(0x55d0c0ffee10)), "ObjectIdentifier(0x000055d0c0ffee10");
}

TEST(OvViewBase, ContentReplacementAndSubviews) {
  auto root = make<NSView>(NSMakeRect(0, 0, 100, 50));
  auto a = make<NSView>();
  auto b = make<NSView>();
  // The null entry is skipped, and the order of the others is kept.
  root->addSubviews({a, nullptr, b});
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<NSView>>{a, b}));

  auto content = make<NSView>();
  // Replaces both a and b, not just the first of them, and ties the new view to the root with four
  // constraints.
  root->setFirstSubview(content);
  EXPECT_EQ(root->subviews(), std::vector<std::shared_ptr<NSView>>{content});
  EXPECT_EQ(root->constraints().size(), 4u);
  // The content was made without a frame, so its 100 by 50 can come only from the constraints, and
  // only once layout has run.
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(content->frame(), NSMakeRect(0, 0, 100, 50));

  // The same view again changes nothing.
  auto before = root->constraints();
  // Rebuilding the constraints would give equal counts but new objects, so the lists themselves
  // are compared with the copy taken before.
  root->setFirstSubview(content);
  EXPECT_EQ(root->constraints(), before);
  EXPECT_EQ(root->firstSubview(), content);

  // Null is a valid argument and means no content: the old view is removed and nothing takes its
  // place.
  root->setFirstSubview(nullptr);
  EXPECT_TRUE(root->subviews().empty());
  // Returns the view it was called on, so the call can be chained onto a make.
  EXPECT_EQ(root->withIdentifier("box"), root);
  EXPECT_EQ(root->identifier(), "box");
}

TEST(OvViewControllerBase, ClassNamesChildrenAndAncestors) {
  // The lookup prints its warning to standard output. Both failing lookups run before the capture
  // is read, so their two lines are checked together and in order.
  testing::internal::CaptureStdout();
  EXPECT_EQ(NSViewController::viewControllerForClassName("NoSuchVC"), nullptr);
  // NSView is a real class but no view controller; it gets the same null and the same warning as
  // an unknown name.
  EXPECT_EQ(NSViewController::viewControllerForClassName("NSView"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARN: did not find VC class: NoSuchVC\nWARN: did not find VC class: NSView\n");
  EXPECT_NE(std::dynamic_pointer_cast<PageVC>(NSViewController::viewControllerForClassName("PageVC")), nullptr);

  // root → [first → [grand (PageVC)], second (PageVC, "two")]
  auto root = make<OtherVC>();
  auto first = make<OtherVC>();
  auto grand = make<PageVC>();
  auto second = make<PageVC>();
  // The qualified call bypasses any override in OvViewControllerBase, whose own setter loads the
  // view. The identifier is set here for the search alone.
  second->NSViewController::setIdentifier("two");
  root->addChildViewController(first);
  first->addChildViewController(grand);
  root->addChildViewController(second);
  // The order of adding matters: first comes before second, so a search that went down into first
  // at once would meet grand and return the wrong controller.
  EXPECT_EQ(root->childViewControllerOfClass<PageVC>(), second) << "a direct child before any grandchild";
  EXPECT_EQ(first->childViewControllerOfClass<PageVC>(), grand);
  EXPECT_EQ(root->childViewControllerWithIdentifier("two"), second);
  // Without the recursive option the predicate sees the direct children, first and second, so
  // grand is not found.
  EXPECT_EQ(root->childViewControllerMatching(basalt::OvViewSearchOptions::none, [&](const auto& c) { return c == grand; }), nullptr);
  EXPECT_EQ(root->childViewControllerMatching(basalt::OvViewSearchOptions::recursive, [&](const auto& c) { return c == grand; }), grand);
  // The upward search starts at the controller itself, so a PageVC finds itself before any parent.
  EXPECT_EQ(grand->parentViewControllerOfClass<PageVC>(), grand);
  // Both first and root are of this class; the nearest one wins.
  EXPECT_EQ(grand->parentViewControllerOfClass<OtherVC>(), first);
  EXPECT_EQ(grand->rootViewController(), root);

  // Nests the views by hand so that removeAllChildren has a view to take out as well as the child
  // link.
  root->view()->addSubview(first->view());
  root->removeAllChildren();
  EXPECT_TRUE(root->childViewControllers().empty());
  EXPECT_TRUE(root->view()->subviews().empty());
  // The required search ends the process where the plain one gives null. The empty pattern accepts
  // any message.
  EXPECT_DEATH(root->requiredChildViewControllerOfClass<PageVC>(), "");
}

TEST(OvViewControllerBase, IdentifierViewLoadingAndHooks) {
  hooks.clear();
  auto vc = make<PageVC>();
  // The setup hook runs while the controller is made, before it has a view; setup code that
  // touches the view would load it early.
  EXPECT_EQ(hooks, std::vector<std::string>{"vc setup"});
  EXPECT_FALSE(vc->isViewLoaded());
  vc->setIdentifier("page");
  ASSERT_TRUE(vc->isViewLoaded()) << "setting the identifier loads the view";
  EXPECT_EQ(vc->view()->identifier(), "page");
  EXPECT_EQ(vc->view()->frame(), basalt::defaultViewFrame());
  // Translation is off so that the old autoresizing rules don't add constraints that clash with
  // the explicit ones.
  EXPECT_FALSE(vc->view()->translatesAutoresizingMaskIntoConstraints());

  auto named = make<PageVC>();
  // An identifier already on the view is kept; the controller's own is handed down only to a view
  // that has none.
  named->view()->setIdentifier("mine");
  named->setIdentifier("page");
  EXPECT_EQ(named->view()->identifier(), "mine");

  auto anonymous = make<PageVC>();
  EXPECT_EQ(anonymous->view()->identifier(), std::nullopt);

  // A make-view hook that answers none: no view, tried again later.
  auto viewless = make<ViewlessVC>();
  // Setting the identifier asks for the view, which is the first attempt, and the read below is
  // the second. A failed load is not remembered.
  viewless->setIdentifier("x");
  EXPECT_EQ(viewless->view(), nullptr);
  EXPECT_EQ(viewless->attempts, 2);

  // Drops the three "vc setup" entries of the controllers made above, so that just the window's
  // effects remain.
  hooks.clear();
  auto window = make<NSWindow>();
  window->setContentViewController(vc);
  window->orderFront(nullptr);
  window->close();
  EXPECT_EQ(hooks, (std::vector<std::string>{"will appear", "did disappear"}));
}

TEST(OvViewControllerBase, EmbedChild) {
  auto parent = make<OtherVC>();
  testing::internal::CaptureStdout();
  EXPECT_EQ(parent->embedChild("NoSuchVC"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARN: did not find VC class: NoSuchVC\n");
  EXPECT_TRUE(parent->childViewControllers().empty());
  // An argument of an unsupported kind gives null here and, unlike an unknown name, is not checked
  // for a warning.
  EXPECT_EQ(parent->embedChild(basalt::OvEmbeddedChild::Other{}), nullptr);

  // Each format pins two opposite edges of the child, so the two give four constraints. They
  // relate the child to its superview and are therefore held by the parent's view.
  auto byName = std::dynamic_pointer_cast<PageVC>(parent->embedChild("PageVC", {.layout = {.constraints = {"H:|[self]|", "V:|[self]|"}}}));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->parentViewController(), parent);
  EXPECT_EQ(byName->view()->superview(), parent->view());
  EXPECT_EQ(parent->view()->constraints().size(), 4u);

  // A square relates the child's width to its own height, so its single constraint sits on the
  // child's view and not on the parent's.
  auto byClass = parent->embedChild(OtherVC::staticClass(), {.layout = {.square = true}});
  ASSERT_NE(byClass, nullptr);
  EXPECT_EQ(byClass->view()->constraints().size(), 1u);

  auto instance = make<PageVC>();
  EXPECT_EQ(parent->embedChild(instance), instance);
  // The three are byName, byClass and instance; the two failed calls above added nothing.
  EXPECT_EQ(parent->childViewControllers().size(), 3u);

  // A child without a view is still added; the error is logged.
  testing::internal::CaptureStderr();
  auto viewless = parent->embedChild(make<ViewlessVC>());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: cannot embed the view of child controller:"), std::string::npos);
  EXPECT_EQ(viewless->parentViewController(), parent);

  // A class that is no view controller stops the process, whereas an unknown name merely gives
  // null.
  EXPECT_DEATH(parent->embedChild(NSView::staticClass()), "");
}

namespace {

class WatchingVC : public OvViewControllerBase {
 public:
  // Pairs of old and new value, kept as descriptions so that they can be compared and printed as
  // plain strings.
  std::vector<std::pair<std::string, std::string>> changes;
  void representedObjectDidChange(const foundation::AnyValue& previous, const foundation::AnyValue& value) override {
    changes.emplace_back(previous.description(), value.description());
  }
};

// Gets a second, compiled-style name in the test below, which keeps that extra registration away
// from the other classes.
class MangledVC : public OvViewControllerBase {
  APPKIT_CLASS(MangledVC, OvViewControllerBase)
};
APPKIT_DEFINE_CLASS(MangledVC, OvViewControllerBase)

}  // namespace

TEST(OvViewControllerBase, RepresentedObjectChangesOnlyWhenItDiffers) {
  using foundation::AnyValue;
  auto object = make<NSView>();
  // The first value is set, then the second; secondChanges says whether the second set must reach
  // the change hook.
  struct Case {
    const char* name;
    AnyValue first, second;
    bool secondChanges;
  };
  const Case cases[] = {
      {"the same text", AnyValue("a"), AnyValue("a"), false},
      {"the same number across widths", AnyValue(7), AnyValue::int32(7), false},
      {"the same object", AnyValue(object), AnyValue(object), false},
      {"none over none", AnyValue(), AnyValue(), false},
      {"another text", AnyValue("a"), AnyValue("b"), true},
      {"none after a value", AnyValue(1.5), AnyValue(), true},
  };
  for (const Case& c : cases) {
    auto vc = make<WatchingVC>();
    vc->setRepresentedObject(c.first);
    // Taken after the first set, which may or may not count as a change itself, so the difference
    // measures the second set alone.
    std::size_t before = vc->changes.size();
    vc->setRepresentedObject(c.second);
    EXPECT_EQ(vc->changes.size() - before, c.secondChanges ? 1u : 0u) << c.name;
    if (c.secondChanges) {
      EXPECT_EQ(vc->changes.back(), std::make_pair(c.first.description(), c.second.description())) << c.name;
    }
  }
}

TEST(OvViewControllerBase, RepresentedObjectURLAndCompiledClassNames) {
  auto vc = make<WatchingVC>();
  EXPECT_EQ(vc->representedObjectURL(), std::nullopt);
  auto url = foundation::URL::withString("https://github.com/apple/swift-nio.git");
  vc->setRepresentedObjectURL(url);
  ASSERT_TRUE(vc->representedObjectURL());
  EXPECT_EQ(vc->representedObjectURL()->absoluteString(), url->absoluteString());
  vc->setRepresentedObject(foundation::AnyValue("text"));
  EXPECT_EQ(vc->representedObjectURL(), std::nullopt) << "another kind of object is no URL";
  // The controller still holds "text" here, so a nil object proves that clearing the URL replaces
  // a value of another kind too.
  vc->setRepresentedObjectURL(std::nullopt);
  EXPECT_TRUE(vc->representedObject().isNil());

  // "Kitté" is five UTF-16 units.
  Class::registerClass(MangledVC::staticClass(), "_TtC5Kitté9PlainName");
  // The lengths in the name split it into a module of 5 and a class of 9, and the bare class name
  // finds it. In UTF-8 "Kitté" takes six bytes, so counting bytes would cut the last letter and
  // misread the 9.
  EXPECT_NE(std::dynamic_pointer_cast<MangledVC>(NSViewController::viewControllerForClassName("PlainName")), nullptr);
}

TEST(ApplicationInfo, IconIsTheApplicationIcon) {
  auto icon = foundation::Bundle::ApplicationInfo::main().icon();
  ASSERT_NE(icon, nullptr);
  // Compares pointers: both ways of asking must give the same image object, not two equal ones.
  EXPECT_EQ(icon, NSImage::applicationIcon());
  EXPECT_EQ(icon->name(), NSImageNameApplicationIcon);
}
