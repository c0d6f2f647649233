// The cross-platform shim: controller tree messages, table operations, the
// small control mappings, the protocols the AppKit classes adopt and the
// pasteboard's type-name checks.

#include <gtest/gtest.h>

#include "Duokit/AppKit/UXTableView-AppKit.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/AppKit/NSTextField.h"

using namespace appkit;
using namespace duokit;

namespace {
// Drives the shared interface over the AppKit classes and checks what reaches the classes beneath
// it. Row operations are observed through a table subclass that records its arguments instead of
// changing rows, with options starting at 99 so that an expected 0 proves a call was made. Other
// cases set a value through the shim or a protocol reference and read it back through the class.
// Log lines are read from captured output, and failures that end the process are checked in death
// tests.
class RecordingTable : public NSTableView {
 public:
  NSIndexSet inserted, removed, reloadedRows, reloadedColumns;
  NSTableViewAnimationOptions options = 99;
  void insertRowsAtIndexes(const NSIndexSet& rows, NSTableViewAnimationOptions o) override {
    inserted = rows;
    options = o;
  }
  void removeRowsAtIndexes(const NSIndexSet& rows, NSTableViewAnimationOptions o) override {
    removed = rows;
    options = o;
  }
  void reloadDataForRowIndexes(const NSIndexSet& rows, const NSIndexSet& columns) override {
    reloadedRows = rows;
    reloadedColumns = columns;
  }
};
}  // namespace

TEST(DuokitShim, ControllerTree) {
  auto parent = make<NSViewController>();
  auto child = make<NSViewController>();
  EXPECT_EQ(child->uxParent(), nullptr);
  // This list is taken before the child is added and must still be empty afterwards, so callers
  // get a copy and not a live view.
  auto before = parent->uxChildren();
  parent->uxAddChild(child);
  EXPECT_TRUE(before.empty());
  EXPECT_EQ(parent->uxChildren().size(), 1u);
  EXPECT_EQ(child->uxParent(), parent);
  EXPECT_EQ(child->uxViewController(), child);
  child->uxRemoveFromParent();
  EXPECT_EQ(child->uxParent(), nullptr);
}

TEST(DuokitShim, TableOperations) {
  auto table = make<RecordingTable>();
  // Paths are section and row. The table receives rows only, as a set, so the repeated path counts
  // once and {0, 2}, {0, 2}, {1, 5} become rows 2 and 5.
  table->insertRows({{0, 2}, {0, 2}, {1, 5}}, std::nullopt);
  EXPECT_EQ(table->inserted, (NSIndexSet{2, 5}));
  // No animation given means no option bits, while the fade used next arrives as 1.
  EXPECT_EQ(table->options, 0u);
  table->deleteRows({{0, 1}}, UXTableViewRowAnimation::fade);
  EXPECT_EQ(table->removed, NSIndexSet{1});
  EXPECT_EQ(table->options, 1u);
  table->reloadRows({{0, 3}, {0, 4}});
  EXPECT_EQ(table->reloadedRows, (NSIndexSet{3, 4}));
  // A row reload has to name columns too; column 0 is the one passed.
  EXPECT_EQ(table->reloadedColumns, NSIndexSet{0});

  // Paths without a row are skipped with an error line.
  testing::internal::CaptureStderr();
  // The path {7} has a section but no row. It is dropped with a message, and the rest of the list
  // is still inserted.
  table->insertRows({{7}, {0, 8}}, std::nullopt);
  EXPECT_EQ(table->inserted, NSIndexSet{8});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: ignoring an index path without a row: [7]"), std::string::npos);

  EXPECT_EQ(table->makeView("cell"), nullptr);
  table->registerViewFactory("cell", [] { return make<NSView>(); });
  // The factory returns a plain view without an identifier, so the table must have set it from the
  // requested name.
  EXPECT_EQ(table->dequeueReusableCell("cell")->identifier(), "cell");
  // For a name without a factory, makeView answers null, whereas dequeueReusableCell ends the
  // process.
  EXPECT_DEATH(table->dequeueReusableCell("other"), "could not construct cell for other");
}

TEST(DuokitShim, DoubleActionTargetWarning) {
  auto table = make<NSTableView>();
  auto first = make<NSObject>();
  auto second = make<NSObject>();
  testing::internal::CaptureStdout();
  table->withTargetDoubleAction(first, "open:");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no earlier target";
  testing::internal::CaptureStdout();
  table->withTargetDoubleAction(first, "open:");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the same target";
  testing::internal::CaptureStdout();
  // The message appears only when an existing target is replaced by a different object; a first
  // target or the same one again stays silent.
  table->withTargetDoubleAction(second, "open:");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "setting different target for double-click action: " + table->description() +
                                                       " \n  old: " + first->description() + " \n  new: " +
                                                       second->description() + "\n");
  testing::internal::CaptureStdout();
  // Clearing the target counts as a change too: the missing object is written as a dash, and the
  // action stays set although the target is gone.
  table->withTargetDoubleAction(nullptr, "open:");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("\n  new: -\n"), std::string::npos);
  EXPECT_EQ(table->target(), nullptr);
  EXPECT_EQ(table->doubleAction(), "open:");
}

TEST(DuokitShim, ControlsViewsAndValues) {
  auto button = make<NSButton>();
  button->setAllowsMixedState(true);
  // A mixed state is not on, so isOn answers false, and setOn then moves the button from mixed to
  // on.
  button->setState(NSControlStateValueMixed);
  EXPECT_FALSE(button->isOn());
  button->setOn(true);
  EXPECT_EQ(button->state(), NSControlStateValueOn);

  auto spinner = make<NSProgressIndicator>();
  EXPECT_TRUE(spinner->isAnimating()) << "stopped but not hidden";
  // The two properties are opposites: hiding when stopped means not being displayed when stopped.
  spinner->setHidesWhenStopped(true);
  EXPECT_FALSE(spinner->isDisplayedWhenStopped());

  auto label = make<NSTextField>();
  label->setObjectValue(foundation::AnyValue(42));
  EXPECT_EQ(label->stringValue(), "42");
  // A nil value shows as empty text but is still read back as nil and not as an empty string.
  label->setObjectValue(foundation::AnyValue());
  EXPECT_EQ(label->stringValue(), "");
  EXPECT_TRUE(label->objectValue().isNil());
  // Setting the text replaces the object value as well, so the earlier nil is gone.
  label->setStringValue("text");
  EXPECT_EQ(*label->objectValue().asString(), "text");

  auto view = make<NSView>(NSMakeRect(10, 20, 100, 50));
  // The centre is measured in the superview's coordinates: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
  EXPECT_EQ(view->center(), (NSPoint{60, 45}));
  view->setNeedsLayout();
  EXPECT_TRUE(view->needsLayout());

  // The insets run top, left, bottom, right. The origin moves by left and bottom to (2, 3), as y
  // grows upwards, and the size shrinks to 100 - 2 - 4 = 94 by 50 - 1 - 3 = 46.
  EXPECT_EQ(UXEdgeInsetsInsetRect(UXEdgeInsetsMake()(1, 2, 3, 4), NSMakeRect(0, 0, 100, 50)), NSMakeRect(2, 3, 94, 46));
  EXPECT_EQ(UXTableViewRowAnimation::none(), 0u);
  EXPECT_EQ(UXTableViewRowAnimation::automatic, UXTableViewRowAnimation::bottom);

  bool ran = false;
  // The block runs before the call returns, so capturing locals by reference works here. Actions
  // are disabled only inside it, and the depth of 0 afterwards shows that its transaction was
  // closed.
  performWithoutAnimation([&] {
    ran = true;
    EXPECT_TRUE(CATransaction::disableActions());
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(CATransaction::depth(), 0);
}

TEST(DuokitShim, TheProtocolsAreTypesTheKitsClassesAdopt) {
  auto view = make<NSView>();
  auto field = make<NSTextField>();
  auto controller = make<NSViewController>();
  auto object = make<NSObject>();
  struct Case {
    NSObject* object;
    bool view, viewController, presenting, control;
  } cases[] = {
      {view.get(), true, false, false, false},
      {field.get(), true, false, false, true},
      {controller.get(), false, true, true, false},
      {object.get(), false, false, false, false},
  };
  for (const auto& c : cases) {
    const std::string name = c.object->className();
    // The cast starts from NSObject and looks up the protocol at run time, giving null for a class
    // that does not adopt it. The text field must pass as a view and as a control.
    EXPECT_EQ(dynamic_cast<UXViewType*>(c.object) != nullptr, c.view) << name;
    EXPECT_EQ(dynamic_cast<UXViewControllerType*>(c.object) != nullptr, c.viewController) << name;
    EXPECT_EQ(dynamic_cast<UXObjectPresentingType*>(c.object) != nullptr, c.presenting) << name;
    EXPECT_EQ(dynamic_cast<UXObjectControl*>(c.object) != nullptr, c.control) << name;
  }

  // Through the protocols, the classes' own members answer.
  UXViewType& asView = *view;
  auto child = make<NSView>();
  asView.setFrame(NSMakeRect(1, 2, 30, 40));
  asView.addSubview(child);
  EXPECT_EQ(view->frame(), NSMakeRect(1, 2, 30, 40));
  // The bounds take their size from the new frame but keep their own origin at zero.
  EXPECT_EQ(asView.bounds(), NSMakeRect(0, 0, 30, 40));
  // Kept from before the removal, so that it can be compared with the list the view gives
  // afterwards.
  const auto subviews = asView.subviews();
  static_cast<UXViewType&>(*child).removeFromSuperview();
  EXPECT_EQ(subviews.size(), 1u) << "a kept list of subviews is a copy";
  EXPECT_TRUE(asView.subviews().empty());
  EXPECT_EQ(static_cast<UXViewType&>(*child).superview(), nullptr);

  UXViewControllerType& asController = *controller;
  EXPECT_EQ(asController.rootView(), controller->view());
  // The value is set through the protocol and read through the class, which shows that both reach
  // the same stored object.
  asController.setRepresentedObject(foundation::AnyValue(std::string("thing")));
  EXPECT_EQ(*controller->representedObject().asString(), "thing");
  asController.setIdentifier(std::string("pane"));
  EXPECT_EQ(controller->identifier(), "pane");

  UXObjectControl& asControl = *field;
  asControl.setObjectValue(foundation::AnyValue(7));
  EXPECT_EQ(field->stringValue(), "7");
  // The field shows the text 7 but still returns the number it was given, not that text.
  EXPECT_EQ(asControl.objectValue(), foundation::AnyValue(7));
  EXPECT_EQ(asControl.formatter(), nullptr);
}

TEST(DuokitShim, PasteboardItemsOfTypesByTheirNames) {
  auto pasteboard = std::make_shared<NSPasteboard>("Duokit test pasteboard");
  EXPECT_FALSE(pasteboard->canReadItem(NSPasteboardTypeString)) << "an empty pasteboard";
  pasteboard->setString("text", NSPasteboardTypeString);
  EXPECT_TRUE(pasteboard->canReadItem(NSPasteboardTypeString));
  EXPECT_FALSE(pasteboard->canReadItem(NSPasteboardTypeURL));
  // One matching type is enough: the URL type is absent, but the string type is there. An empty
  // list matches nothing, even though the pasteboard has content.
  EXPECT_TRUE(pasteboard->canReadItem(std::vector{NSPasteboardTypeURL, NSPasteboardTypeString}));
  EXPECT_FALSE(pasteboard->canReadItem(std::vector<NSPasteboardType>{}));
}
