// Key equivalents as GTK accelerators: Command is Control, Option is Alt, an
// upper-case letter adds Shift, and one that also asks for Control is
// refused with a warn line.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Platform/AppKit/Peers/ControlPeers.h"

using namespace appkit;

// Runs a table of keys and modifiers through acceleratorForKeyEquivalent and checks three things
// for each: the string returned, whether a warning reached stderr, and whether GTK can parse the
// result.
TEST(KeyEquivalent, BecomesTheGtkAccelerator) {
  constexpr NSEventModifierFlags command = NSEventModifierFlagCommand;
  struct Case {
    const char* key;
    NSEventModifierFlags modifiers;
    std::optional<std::string> expected;
    // Kept apart from expected because a refusal can be silent: "" gives no accelerator and no
    // warning, while "ab" gives none and warns.
    bool warns;
  };
  // Length counts in characters, not bytes: "\xc3\xa9" is two bytes of UTF-8 but one letter, so it
  // passes where "ab" does not.
  const Case cases[] = {
      {"[", command, "<Control>bracketleft", false},
      {"O", command, "<Control><Shift>o", false},
      {"o", command | NSEventModifierFlagShift, "<Control><Shift>o", false},
      {"O", command | NSEventModifierFlagShift, "<Control><Shift>o", false},
      {"x", command | NSEventModifierFlagOption, "<Control><Alt>x", false},
      {",", command, "<Control>comma", false},
      {"\xc3\xa9", command, "<Control>eacute", false},
      {"\r", 0, "Return", false},
      {"\x1b", command, "<Control>Escape", false},
      {"q", command | NSEventModifierFlagControl, std::nullopt, true},
      {"q", NSEventModifierFlagControl, std::nullopt, true},
      {"ab", command, std::nullopt, true},
      {"", command, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Captured anew for each case, so an earlier case's warning cannot satisfy a later one.
    testing::internal::CaptureStderr();
    auto accelerator = acceleratorForKeyEquivalent(c.key, c.modifiers);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(accelerator, c.expected) << "key " << c.key;
    EXPECT_EQ(log.find("WARN: key equivalent") != std::string::npos, c.warns) << "key " << c.key << ": " << log;
    if (accelerator) {
      // The caller owns the parsed trigger. It is null for a malformed string, and EXPECT_NE does
      // not stop the test, hence the check before the unref.
      GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accelerator->c_str());
      EXPECT_NE(trigger, nullptr) << *accelerator;
      if (trigger) g_object_unref(trigger);
    }
  }
}
