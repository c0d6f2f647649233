// The authentication panel without a display: the registry, one panel per
// account (a repeated request fronts it and hands it the newer service),
// the error line for a kind without credentials controller, the two
// buttons, the completion (restart only on success, safe when closing
// releases the panel) and the message.

#include <gtest/gtest.h>

#include <stdexcept>

#include "Platform/AppKit/NSWindow.h"
#include "ToveCore/AccountsUI/ToveAuthPanelVC.h"
#include "ToveCore/AccountsUI/ToveAuthPanelWC.h"
#include "tests/ToveCore/AccountsUI/AccountsUITestSupport.h"

namespace tove::testing {

namespace {

// A held service that notes its stops and starts.
class RestartingService : public HeldService {
 public:
  using HeldService::HeldService;
  void start() override { calls.push_back("start"); }
  void stop() override { calls.push_back("stop"); }
  std::vector<std::string> calls;
};

// A credentials controller that keeps its completion; `refuse` makes the
// maker answer none. `maker` tells which registration made it.
class KeptCredentialsVC : public basalt::OvViewControllerBase, public ToveAuthViewControllerType {
 public:
  static inline bool refuse = false;
  static inline std::string lastMaker;
  static std::shared_ptr<KeptCredentialsVC> makeWith(const std::string& maker, ToveAuthViewControllerType::Completion completion) {
    lastMaker = maker;
    if (refuse) return nullptr;
    auto vc = appkit::make<KeptCredentialsVC>();
    vc->completion = std::move(completion);
    return vc;
  }
  static std::shared_ptr<KeptCredentialsVC> makeAuthViewController(const std::shared_ptr<ToveAccount>&,
                                                                    ToveAuthViewControllerType::Completion completion) {
    return makeWith("kept", std::move(completion));
  }
  ToveAuthViewControllerType::Completion completion;
};

class AuthPanelTest : public AccountsUIFixture {
 protected:
  void SetUp() override {
    AccountsUIFixture::SetUp();
    KeptCredentialsVC::refuse = false;
    ToveAuthPanelWC::authViewControllerTypes().clear();
  }
  void TearDown() override {
    // Closing a panel drops its entry: close a copy.
    auto open = running();
    for (auto& [uuid, panel] : open) panel->close();
    running().clear();
    ToveAuthPanelWC::authViewControllerTypes().clear();
    AccountsUIFixture::TearDown();
  }
  static std::unordered_map<foundation::UUID, std::shared_ptr<ToveAuthPanelWC>>& running() {
    return std::static_pointer_cast<ToveAuthPanelWC::AuthenticationProvider>(ToveAuthPanelWC::authenticationProvider())
        ->runningAuthentications;
  }
  std::shared_ptr<RestartingService> serviceFor(const std::shared_ptr<ToveAccount>& account) {
    return std::make_shared<RestartingService>(account, ToveServiceManager::shared());
  }
  static void registerKept() { ToveAuthPanelWC::register_<HeldService>(ToveAuthViewControllerClass::of<KeptCredentialsVC>()); }
  std::shared_ptr<ToveAuthPanelWC> panelOf(const std::shared_ptr<ToveAccount>& account) {
    auto found = running().find(account->uuid());
    return found == running().end() ? nullptr : found->second;
  }
};

TEST_F(AuthPanelTest, OnePanelPerAccountAndARepeatedRequestUpdatesItsService) {
  auto provider = ToveAuthPanelWC::authenticationProvider();
  auto ann = create("Ann");
  auto bob = create("Bob");
  auto first = serviceFor(ann);

  // No credentials controller for the kind: no panel, one error line.
  log().clear();
  provider->authenticate(first, ann);
  EXPECT_TRUE(running().empty());
  auto lines = log().find("", "could no create auth panel for account:");
  ASSERT_EQ(lines.size(), 1u) << log().dump();
  EXPECT_EQ(lines[0].level, basalt::LogLevel::error);

  // A later registration replaces an earlier one for the same kind.
  ToveAuthPanelWC::register_(
      {[](const std::shared_ptr<ToveAccount>&, ToveAuthViewControllerType::Completion completion) {
        return std::static_pointer_cast<appkit::NSViewController>(KeptCredentialsVC::makeWith("first", std::move(completion)));
      }},
      HeldService::serviceIdentifier().identifier);
  registerKept();
  provider->authenticate(first, ann);
  EXPECT_EQ(KeptCredentialsVC::lastMaker, "kept");
  auto panel = panelOf(ann);
  ASSERT_TRUE(panel);
  auto window = panel->window();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->title(), "Authentication for Account Ann");
  EXPECT_EQ(window->level(), appkit::NSModalPanelWindowLevel);
  EXPECT_EQ(window->frame().size, (appkit::NSSize{680, 660}));
  EXPECT_EQ(panel->windowStyleMask(), basalt::OvWindowController().windowStyleMask()) << "clearing 0x4000 changes nothing";

  // Again for Ann: the same panel, now for the newer service; Bob gets his own.
  auto second = serviceFor(ann);
  provider->authenticate(second, ann);
  provider->authenticate(serviceFor(bob), bob);
  EXPECT_EQ(running().size(), 2u);
  EXPECT_EQ(panelOf(ann), panel);
  EXPECT_EQ(panel->panelVC()->service, second);

  // Closed by the user: the entry goes, and the next request makes a new panel.
  window->performClose(nullptr);
  EXPECT_EQ(panelOf(ann), nullptr);
  EXPECT_FALSE(panel->account);
  provider->authenticate(second, ann);
  ASSERT_TRUE(panelOf(ann));
  EXPECT_NE(panelOf(ann), panel);
}

TEST_F(AuthPanelTest, ButtonsAndCompletionsCloseThePanelAndRestartOnlyOnSuccess) {
  registerKept();
  auto provider = ToveAuthPanelWC::authenticationProvider();
  struct Case {
    const char* name;
    std::function<void(ToveAuthPanelVC&, KeptCredentialsVC&)> finish;
    std::vector<std::string> serviceCalls;
    bool stillActive;
  } cases[] = {
      {"go offline", [](ToveAuthPanelVC& vc, KeptCredentialsVC&) { vc.performAction("goOffline:", nullptr); }, {}, true},
      {"disable", [](ToveAuthPanelVC& vc, KeptCredentialsVC&) { vc.performAction("disableAccount:", nullptr); }, {"stop"}, false},
      {"success", [](ToveAuthPanelVC&, KeptCredentialsVC& credentials) { credentials.completion(std::nullopt); }, {"stop", "start"}, true},
      {"error",
       [](ToveAuthPanelVC&, KeptCredentialsVC& credentials) {
         credentials.completion(foundation::Error(std::runtime_error("refused")));
       },
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto account = create(c.name);
    auto service = serviceFor(account);
    provider->authenticate(service, account);
    std::weak_ptr<ToveAuthPanelWC> panel = panelOf(account);
    ASSERT_FALSE(panel.expired());
    auto vc = panel.lock()->panelVC();
    auto credentials = std::dynamic_pointer_cast<KeptCredentialsVC>(vc->authVC);
    ASSERT_TRUE(credentials);
    std::weak_ptr<ToveAuthPanelVC> weakVC = vc;
    vc.reset();
    // The provider holds the only reference: closing releases the panel
    // while its controller is still at work.
    c.finish(*weakVC.lock(), *credentials);
    EXPECT_TRUE(panel.expired());
    EXPECT_TRUE(weakVC.expired());
    EXPECT_EQ(service->calls, c.serviceCalls);
    EXPECT_EQ(store()->isActive(*account), c.stillActive);
  }
}

TEST_F(AuthPanelTest, MessageAndAPanelWithoutCredentialsController) {
  registerKept();
  auto ann = create("<i>Ann</i>");
  auto panel = ToveAuthPanelWC::makePanel(serviceFor(ann), ann);
  ASSERT_TRUE(panel);
  auto vc = panel->panelVC();
  EXPECT_EQ(vc->message(), "The account <i>Ann</i> requested authentication. Please provide the necessary credentials, or disable the account.");
  vc->account = nullptr;
  EXPECT_EQ(vc->message(), "The account ??? requested authentication. Please provide the necessary credentials, or disable the account.");
  EXPECT_TRUE(panel->subviewWithIdentifier("disable-account"));
  EXPECT_TRUE(panel->subviewWithIdentifier("go-offline"));

  // A kind whose controller maker answers none: an empty window that closes.
  KeptCredentialsVC::refuse = true;
  auto empty = ToveAuthPanelWC::makePanel(serviceFor(ann), ann);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->panelVC()->authVC);
  EXPECT_FALSE(empty->panelVC()->viewIfLoaded());
  empty->showWindow(nullptr);
  empty->window()->performClose(nullptr);
  EXPECT_FALSE(empty->window()->isVisible());
}

}  // namespace

}  // namespace tove::testing
