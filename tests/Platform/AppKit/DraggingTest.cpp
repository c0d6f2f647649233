// What a view is told about a drag, and in which order, without a display.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/AppKit/NSDragging.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/Peers/DragPeer.h"

using namespace appkit;

namespace {

class RecordingDropView : public NSView {
 public:
  std::vector<std::string> calls;
  NSDragOperation entered = NSDragOperationCopy;
  bool prepares = true;
  bool performs = true;

  NSDragOperation draggingEntered(NSDraggingInfo&) override {
    calls.push_back("entered");
    return entered;
  }
  void draggingExited(NSDraggingInfo*) override { calls.push_back("exited"); }
  bool prepareForDragOperation(NSDraggingInfo&) override {
    calls.push_back("prepare");
    return prepares;
  }
  bool performDragOperation(NSDraggingInfo& info) override {
    calls.push_back("perform " + info.draggingPasteboard()->stringForType(NSPasteboardTypeString).value_or("-"));
    return performs;
  }
  void concludeDragOperation(NSDraggingInfo*) override { calls.push_back("conclude"); }
};

TEST(Dragging, TheDropSequenceStopsWhereTheViewRefuses) {
  auto pasteboard = std::make_shared<NSPasteboard>(NSPasteboardNameDrag);
  pasteboard->setString("row", NSPasteboardTypeString);
  struct Case {
    bool prepares, performs;
    bool accepted;
    std::vector<std::string> calls;
  };
  for (const Case& c : std::vector<Case>{{true, true, true, {"entered", "prepare", "perform row", "conclude"}},
                                         {true, false, false, {"entered", "prepare", "perform row"}},
                                         {false, true, false, {"entered", "prepare", "exited"}}}) {
    auto view = make<RecordingDropView>();
    view->prepares = c.prepares;
    view->performs = c.performs;
    NSDraggingInfo info(pasteboard, nullptr, {});
    // The base draggingUpdated: answers what draggingEntered: did.
    EXPECT_EQ(dragEnterView(*view, info), NSDragOperationCopy);
    EXPECT_EQ(view->draggingUpdated(info), NSDragOperationCopy);
    EXPECT_EQ(dropOnView(*view, info), c.accepted);
    EXPECT_EQ(view->calls, c.calls);
  }
}

TEST(Dragging, RegisteredTypesKeepTheirOrderOnce) {
  auto view = make<NSView>();
  view->registerForDraggedTypes({"org.example.rows", NSPasteboardTypeString});
  view->registerForDraggedTypes({NSPasteboardTypeString, NSPasteboardTypeFileURL});
  EXPECT_EQ(view->registeredDraggedTypes(),
            (std::vector<std::string>{"org.example.rows", NSPasteboardTypeString, NSPasteboardTypeFileURL}));
  // A plain view takes no drop.
  NSDraggingInfo info(std::make_shared<NSPasteboard>(NSPasteboardNameDrag), nullptr, {});
  EXPECT_EQ(view->draggingEntered(info), NSDragOperationNone);
  EXPECT_FALSE(dropOnView(*view, info));
  view->unregisterDraggedTypes();
  EXPECT_TRUE(view->registeredDraggedTypes().empty());
}

}  // namespace
