// A password typed into a creator's secure field on a real display ends up
// in the private keyring and nowhere else: not in the log (every module at
// trace), not in any file of the test's home and XDG folders, not in any
// label or window title; removing the account removes the keyring item.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/AccountsUI/ToveAccountsVC.h"
#include "ToveCore/AccountsUI/ToveNewAccountVC.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/ToveCore/Accounts/LoginKind.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/PrivateKeyringGuard.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

namespace tove::testing {
namespace {

namespace fs = std::filesystem;
using wendaro::testing::spinMainLoopUntil;

// Letters and digits only: one key each on the test keyboard.
const char* const typedPassword = "zq7wendarosentinel42";

// Registered while the program's globals are initialised, so GoogleTest sets the keyring up before
// the first test and tears it down after the last. GoogleTest owns the object; the variable exists
// only so that the call can stand at namespace scope.
const auto* privateKeyring = ::testing::AddGlobalTestEnvironment(new wendaro::testing::PrivateKeyringGuard);

// A login field and a secure password field; Return in the password field
// creates the account.
class KeyringCreator : public basalt::OvViewControllerBase, public ToveAccountCreatorVCType {
  APPKIT_CLASS(KeyringCreator, basalt::OvViewControllerBase)
  void onCreateAccount(ToveAccountCallback callback) override { created = std::move(callback); }
  std::shared_ptr<appkit::NSView> makeView() override {
    // Kept in a member because the test child needs the field itself, to aim the pointer at it and
    // to read back what was typed.
    password = viewFactory()->makeSecureTextField("password");
    return viewFactory()->makeConfiguredView([&](appkit::NSView& view) {
      basalt::OvSubviewArguments layout;
      layout.constraints = {"H:|-[self(>=200)]-|", "V:|-[self]-(>=20)-|"};
      view.addSubviewWithConstraints(password, layout);
    });
  }
  // Follows the order a real creator needs: the account exists first, because the password is
  // stored under it, and the callback runs only once the store has answered.
  void create() {
    auto store = ToveAccountManager::shared();
    auto account = store->createAccount({{"name", foundation::AnyValue("Keyring account")}, {"login", foundation::AnyValue("erin")}},
                                        LoginKind::serviceIdentifier(), true);
    // Taken out of the field before it is emptied, so that the later walk over the window's text
    // fields finds no trace of it.
    std::string typed = password->stringValue();
    password->setStringValue("");
    // The callback and the account are captured by value, as the answer may come after this method
    // has returned. The outcome is not examined here: the child reads the password back from the
    // keyring to prove that it was stored.
    store->setPassword(typed, account, [callback = created, account](const auto&) {
      if (callback) callback(account);
    });
  }
  std::shared_ptr<appkit::NSSecureTextField> password;
  ToveAccountCallback created;
};
APPKIT_DEFINE_CLASS(KeyringCreator, basalt::OvViewControllerBase)

std::optional<std::string> storedPassword(const std::shared_ptr<ToveAccount>& account) {
  // Turns the callback-based lookup into a return value by running the main loop until the
  // callback has fired. An empty result means that no password came back.
  bool done = false;
  std::optional<std::string> found;
  ToveAccountManager::shared()->password(account, [&](const std::optional<std::string>& password) {
    found = password;
    done = true;
  });
  spinMainLoopUntil([&] { return done; });
  return found;
}

// Fails the child with a line on standard error.
void require(bool condition, const char* what) {
  if (condition) return;
  // Written and flushed by hand because _Exit runs no destructors or exit handlers and need not
  // flush streams. The exit code 3 fails the parent's check for 0, which then prints this line
  // from the child's error output.
  std::fprintf(stderr, "CHILD-FAILED: %s\n", what);
  std::fflush(stderr);
  std::_Exit(3);
}

TEST_CHILD(typePasswordIntoCreator) {
  require(wendaro::testing::usePrivateDisplay() && gtk_init_check(), "no display");
  wendaro::testing::XTestInput input;
  require(input.isOpen(), "no XTEST");
  // The prefix is set before this function first asks for the account manager, so the store is
  // resumed with it in place.
  foundation::UserDefaults::standard()->set(foundation::AnyValue("kr_"), "ToveAccountsStorePrefix");
  auto manager = ToveServiceManager::shared();
  manager->registerServiceTypes({ToveServiceType::of<LoginKind>()});
  auto store = ToveAccountManager::shared();
  store->resume();
  // Passing no separate creator class makes KeyringCreator serve as the creator too. It is
  // registered before the list is built, because the list shows the creator on its own when there
  // is no account yet.
  ToveAccountsVCBase::register_(KeyringCreator::staticClass(), nullptr, LoginKind::serviceIdentifier());

  auto list = appkit::make<ToveAccountsVC>();
  auto window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 560, 360), appkit::NSWindowStyleMaskTitled,
                                               appkit::NSBackingStoreType::buffered, false);
  window->setTitle("Accounts");
  window->setContentViewController(list);
  window->makeKeyAndOrderFront(nullptr);
  require(input.focus(window->peer()->widget()), "window focus");
  std::shared_ptr<KeyringCreator> creator;
  // Looks the creator up afresh on each round, since the view may not be there yet. A mapped
  // widget is required because the pointer is about to be moved onto it.
  require(spinMainLoopUntil([&] {
            auto shown = std::dynamic_pointer_cast<ToveNewAccountVC>(list->configVC()->visibleViewController);
            creator = shown ? shown->childViewControllerOfClass<KeyringCreator>() : nullptr;
            return creator && creator->password->peer() && gtk_widget_get_mapped(creator->password->peer()->widget());
          }),
          "creator shown");
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(200));
  require(input.moveToCentre(creator->password->peer()->widget()), "pointer on the field");
  input.click();
  // Keys go to whatever has the focus, so typing has to wait until the click has taken effect.
  require(spinMainLoopUntil([&] { return window->firstResponder() != nullptr; }), "field focused");
  require(input.type(typedPassword), "typing");
  // The keys travel through the display server and arrive later than type() returns. Without this
  // wait create() could read only part of the password.
  require(spinMainLoopUntil([&] { return creator->password->stringValue() == typedPassword; }), "typed text arrived");
  creator->create();
  require(spinMainLoopUntil([&] { return list->selectedAccount() != nullptr; }), "account created and selected");
  auto account = list->selectedAccount();
  // An empty optional never equals a string, so a missing item fails here just as a wrong password
  // does.
  require(storedPassword(account) == std::string(typedPassword), "the keyring holds the password");

  // No label and no title shows it.
  require(window->title().find(typedPassword) == std::string::npos, "window title");
  for (appkit::NSView* view : wendaro::testing::viewsOfTree(*window->contentView())) {
    if (auto* field = dynamic_cast<appkit::NSTextField*>(view)) {
      require(field->stringValue().find(typedPassword) == std::string::npos, "a label or field");
    }
  }
  store->deleteAccount(account);
  require(!storedPassword(account), "the keyring item is gone");
  window->close();
  // Reached only when every check above held; the parent looks for this line as well as for the
  // exit code.
  std::printf("CHILD-OK\n");
}

bool fileContains(const fs::path& file, const std::string& text) {
  std::error_code error;
  // Folders, sockets and entries that have since vanished count as not containing the text. The
  // overload with an error code keeps such an entry from throwing.
  if (!fs::is_regular_file(file, error)) return false;
  return wendaro::testing::readFile(file).find(text) != std::string::npos;
}

TEST(AccountsKeyring, TypedPasswordReachesTheKeyringOnly) {
  std::map<std::string, std::optional<std::string>> environment{{"LOGLEVEL", "trace"}};
  // Each module gets its own trace setting besides the general one, so a module's own level cannot
  // hide its lines.
  for (const char* module : {"KC", "AM", "SM", "S", "AE"}) environment[std::string("LOGLEVEL_") + module] = "trace";
  auto child = wendaro::testing::runTestChild("typePasswordIntoCreator", environment, std::chrono::milliseconds(120000));
  ASSERT_EQ(child.exitCode, 0) << child.err;
  EXPECT_NE(child.out.find("CHILD-OK"), std::string::npos) << child.out;
  // Proves that trace output was really produced; without it, the next check could pass on an
  // empty log.
  EXPECT_NE((child.out + child.err).find("REPORT CHANGE:"), std::string::npos) << "the log ran at trace";
  EXPECT_EQ((child.out + child.err).find(typedPassword), std::string::npos) << "the password is in the log";
  // The child has exited by now, so the scan sees the files as it left them.
  for (const auto& entry : fs::recursive_directory_iterator(wendaro::testing::testHome(), fs::directory_options::skip_permission_denied)) {
    EXPECT_FALSE(fileContains(entry.path(), typedPassword)) << entry.path();
  }
}

}  // namespace
}  // namespace tove::testing
