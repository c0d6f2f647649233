// Sheets on windows and alerts, without a display: who is attached to
// whom, which code the handler hears and how often, and modal sessions
// answered from the main loop.

#include <gtest/gtest.h>
#include <glib.h>

#include <functional>
#include <memory>
#include <vector>

#include "Platform/AppKit/NSAlert.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"

using namespace appkit;

namespace {

// Runs the action on the next main-loop turn.
void onNextTurn(std::function<void()> action) {
  // The action is moved to the heap because it runs after this call has returned. The destroy
  // notify passed below deletes it when GLib drops the source.
  auto* boxed = new std::function<void()>(std::move(action));
  // Default priority rather than idle priority lets the action take its turn alongside ordinary
  // events instead of waiting until none are pending.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

TEST(WindowSheets, EndSheetCallsTheHandlerOnceWithItsCode) {
  auto parent = make<NSWindow>();
  auto sheet = make<NSWindow>();
  std::vector<NSModalResponse> heard;
  parent->beginSheet(sheet, [&](NSModalResponse code) { heard.push_back(code); });
  EXPECT_EQ(parent->attachedSheet(), sheet);
  EXPECT_EQ(sheet->sheetParent(), parent);
  EXPECT_TRUE(sheet->isSheet());

  // Another window is no sheet of this one.
  parent->endSheet(make<NSWindow>(), 7);
  EXPECT_TRUE(heard.empty());

  // The first call detaches the sheet and delivers 1001. The second finds no such sheet attached,
  // so 1000 reaches nobody and the list stays at one entry.
  parent->endSheet(sheet, 1001);
  parent->endSheet(sheet, 1000);
  EXPECT_EQ(heard, std::vector<NSModalResponse>{1001});
  EXPECT_EQ(parent->attachedSheet(), nullptr);
  EXPECT_EQ(sheet->sheetParent(), nullptr);
}

TEST(WindowSheets, OneSheetAtATimeAndClosingEitherWindowCancels) {
  auto parent = make<NSWindow>();
  auto first = make<NSWindow>();
  auto second = make<NSWindow>();
  std::vector<NSModalResponse> heard;
  bool secondHeard = false;
  parent->beginSheet(first, [&](NSModalResponse code) { heard.push_back(code); });
  // With the first sheet still attached this request is dropped along with its handler, which
  // stays silent even when the parent closes below.
  parent->beginSheet(second, [&](NSModalResponse) { secondHeard = true; });
  EXPECT_EQ(parent->attachedSheet(), first);
  EXPECT_FALSE(second->isSheet());

  parent->close();
  EXPECT_EQ(heard, std::vector<NSModalResponse>{NSModalResponseCancel});
  EXPECT_FALSE(secondHeard);

  // Closing the sheet itself ends it too, on its parent.
  parent->beginSheet(second, [&](NSModalResponse code) { heard.push_back(code); });
  second->close();
  EXPECT_EQ(heard, (std::vector<NSModalResponse>{NSModalResponseCancel, NSModalResponseCancel}));
  EXPECT_EQ(parent->attachedSheet(), nullptr);
}

TEST(Alerts, SheetIsAnsweredThroughEndSheetAndOnlyTheHandlerKeepsTheAlert) {
  auto parent = make<NSWindow>();
  std::weak_ptr<NSAlert> weak;
  std::vector<NSModalResponse> heard;
  {
    auto alert = make<NSAlert>();
    alert->setMessageText("<b>&");
    alert->addButtonWithTitle("Remove");
    alert->addButtonWithTitle("Cancel");
    alert->beginSheetModalForWindow(parent, [&](NSModalResponse code) { heard.push_back(code); });
    EXPECT_TRUE(alert->isRunning());
    // A second run of the same alert is refused.
    alert->beginSheetModalForWindow(parent, [&](NSModalResponse) { heard.push_back(-1); });
    // Only a weak reference leaves this block, so an alert still alive after it is being held by
    // its running sheet, not by the test.
    weak = alert;
  }
  ASSERT_FALSE(weak.expired());
  auto sheet = parent->attachedSheet();
  ASSERT_EQ(sheet, weak.lock()->window());
  // No button is clicked: the code for the second button, "Cancel", is handed in directly.
  // Comparing the whole list also shows that the refused run's handler never added its -1.
  parent->endSheet(sheet, NSAlertSecondButtonReturn);
  EXPECT_EQ(heard, std::vector<NSModalResponse>{NSAlertSecondButtonReturn});
  // The test's own hold on the sheet window goes first, so that the expiry check sees only
  // references left behind by the ended run.
  sheet.reset();
  EXPECT_TRUE(weak.expired());
}

TEST(Alerts, RunModalRunsTheMainLoopUntilStoppedAndRefusesReentry) {
  auto alert = make<NSAlert>();
  EXPECT_EQ(alert->buttons().size(), 0u);
  NSModalResponse reentered = 0;
  bool queuedWorkRan = false;
  // This must be queued before runModal, which blocks until something inside its loop stops it.
  // Capturing locals by reference works because the action runs while that call is still on the
  // stack.
  onNextTurn([&] {
    queuedWorkRan = true;
    EXPECT_EQ(NSApplication::shared()->modalWindow(), alert->window());
    // The nested call returns at once with the abort code and leaves the outer session running, so
    // the stop on the next line still ends the outer one with the first button's code.
    reentered = alert->runModal();
    NSApplication::shared()->stopModalWithCode(NSAlertFirstButtonReturn);
  });
  EXPECT_EQ(alert->runModal(), NSAlertFirstButtonReturn);
  EXPECT_TRUE(queuedWorkRan);
  EXPECT_EQ(reentered, NSModalResponseAbort);
  EXPECT_EQ(NSApplication::shared()->modalWindow(), nullptr);
  EXPECT_FALSE(alert->isRunning());
  // Run without buttons, it gained the one "OK" button.
  ASSERT_EQ(alert->buttons().size(), 1u);
  EXPECT_EQ(alert->buttons()[0]->title(), "OK");
}

}  // namespace
