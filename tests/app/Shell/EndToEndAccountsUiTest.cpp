// The accounts window of the kit, as a screen reader meets it.

#include <chrono>
#include <iostream>
#include <memory>

#include "tests/app/Shell/EndToEndFixture.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;

// The kit's preferences window as the accounts demo shows it (its
// Accounts pane with a few accounts), read as a screen reader would.
TEST_F(EndToEndUiTest, AccountsWindowReadable) {
  if (rerunInOwnNetwork()) return;
  ASSERT_NO_FATAL_FAILURE(openDisplay());
  ASSERT_NO_FATAL_FAILURE(startSessionBus());
  programOut_ = testHome() / "demo.out";
  programErr_ = testHome() / "demo.err";
  // As scripts/accounts-demo runs it: an unlocked keyring in the session.
  program_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"bash", "-c",
                               "printf wendaro-demo | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
                               "&& exec \"$0\" --prefs --accounts 4",
                               WENDARO_ACCOUNTS_DEMO},
      programEnvironment({{"DBUS_SESSION_BUS_ADDRESS", busAddress_},
                        {"GDK_BACKEND", "x11"},
                        {"GSETTINGS_BACKEND", std::nullopt},
                        {"WENDARO_ACCOUNTS_DEMO_HOME", std::getenv("HOME")}}),
      programOut_, programErr_);
  ASSERT_TRUE(program_->started()) << program_->error();
  ASSERT_NO_FATAL_FAILURE(connectAccessibility());
  // The window with its accounts listed.
  int frame = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (program_->exited()) return true;
    if (!readApplicationTree()) return false;
    frame = tree_.first(AccessibleTree::root, hasRole(ATSPI_ROLE_FRAME));
    return frame >= 0 && tree_.first(frame, hasRoleAndName(ATSPI_ROLE_LABEL, "Build server")) >= 0;
  }, 60s)) << tree_.dump() << readFile(programErr_);
  ASSERT_FALSE(program_->exited()) << readFile(programErr_);
  shoot("accounts");
  checkReadable("accounts", frame,
                {{ATSPI_ROLE_TABLE_ROW, "Build server"},
                 {ATSPI_ROLE_LABEL, "Online"},
                 {ATSPI_ROLE_TEXT, "Name"},
                 {ATSPI_ROLE_TEXT, "Login"},
                 {ATSPI_ROLE_PASSWORD_TEXT, "Password"},
                 {ATSPI_ROLE_PUSH_BUTTON, "Save"},
                 {ATSPI_ROLE_PUSH_BUTTON, "Add"},
                 {ATSPI_ROLE_PUSH_BUTTON, "Remove"},
                 {ATSPI_ROLE_PUSH_BUTTON, "Accounts"},
                 {ATSPI_ROLE_PUSH_BUTTON, "Services"}});
  if (HasFailure()) std::cout << tree_.dump(frame);
}

}  // namespace
}  // namespace wendaro::testing
