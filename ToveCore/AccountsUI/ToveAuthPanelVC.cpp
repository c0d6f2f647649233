/*
 * Wraps a service's authentication view in a panel with a message and two buttons. Disabling the
 * account, going offline and finishing the authentication all close the panel through finish and
 * onDone, but differ in what they do to the service: stop it, leave it alone, or restart it. make
 * fills in service, account, callback and authentication controller before the view is loaded,
 * because makeView reads them once and does not follow later changes.
 */
#include "ToveCore/AccountsUI/ToveAuthPanelVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "ToveCore/Accounts/ToveAccountManager.h"

namespace tove {

using appkit::NSLayoutAttribute;
using appkit::NSLayoutConstraint;
using appkit::NSLayoutRelation;

APPKIT_DEFINE_CLASS(ToveAuthPanelVC, basalt::OvViewControllerBase,
                    cls.addAction("disableAccount:", &ToveAuthPanelVC::disableAccount);
                    cls.addAction("goOffline:", &ToveAuthPanelVC::goOffline);)

std::shared_ptr<ToveAuthPanelVC> ToveAuthPanelVC::make(const std::shared_ptr<ToveService>& service,
                                                       const std::shared_ptr<ToveAccount>& account,
                                                       const ToveAuthViewControllerClass& authViewControllerType,
                                                       std::function<void()> onDone) {
  auto controller = appkit::make<ToveAuthPanelVC>();
  controller->service = service;
  controller->account = account;
  controller->onDone = std::move(onDone);
  std::weak_ptr<ToveAuthPanelVC> weak = controller;
  // Without a factory authVC stays null, and makeView then returns no view.
  if (authViewControllerType.makeAuthViewController) {
    // The panel controller owns authVC, which may keep this callback for as long as it lives. The
    // weak pointer avoids a cycle and turns a late result into a no-op.
    controller->authVC = authViewControllerType.makeAuthViewController(account, [weak](const std::optional<foundation::Error>& error) {
      if (auto self = weak.lock()) self->authenticationDidFinish(error);
    });
  }
  return controller;
}

std::string ToveAuthPanelVC::message() const {
  return "The account " + (account ? account->name() : std::string("???")) + " requested" +
         " authentication. Please provide the necessary" + " credentials, or disable the account.";
}

void ToveAuthPanelVC::finish() {
  // The callback is copied first: running it can release this controller, which would destroy the
  // std::function in the middle of its own call.
  if (auto done = onDone) done();
}

void ToveAuthPanelVC::disableAccount(const std::shared_ptr<appkit::NSObject>&) {
  auto self = sharedAs<ToveAuthPanelVC>();  // closing may release the panel
  // The service is stopped before its account is deactivated. Each missing piece is skipped, and
  // the panel closes in any case.
  if (service) service->stop();
  if (account) {
    if (auto store = ToveAccountManager::shared()) store->deactivateAccount(account);
  }
  finish();
}

void ToveAuthPanelVC::goOffline(const std::shared_ptr<appkit::NSObject>&) {
  // Held for the same reason as in disableAccount. The service is neither stopped nor restarted
  // here.
  auto self = sharedAs<ToveAuthPanelVC>();
  finish();
}

void ToveAuthPanelVC::authenticationDidFinish(const std::optional<foundation::Error>& error) {
  // Closing the panel releases it and this controller: hold both the
  // controller and the service across it.
  auto self = sharedAs<ToveAuthPanelVC>();
  auto restart = service;
  finish();
  // After an error the panel is closed all the same and the service stays as it was.
  if (error || !restart) return;
  // The restart follows finish, so onDone has already run when the service starts again.
  restart->stop();
  restart->start();
}

std::shared_ptr<appkit::NSView> ToveAuthPanelVC::makeView() {
  if (!authVC) return nullptr;
  // The child controller is attached before its view enters the hierarchy further down.
  uxAddChild(authVC);
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  std::vector<std::shared_ptr<NSLayoutConstraint>> constraints;
  auto root = factory->makeConfiguredView([&](appkit::NSView& view) {
    // A missing service, or one without an icon, shows the application's icon instead.
    auto ownIcon = service ? service->icon() : nullptr;
    auto icon = factory->makeImageView(
        basalt::OvSquareViewArguments{.image = ownIcon ? ownIcon : appkit::NSImage::applicationIcon(), .noSizeConstraints = true});
    icon->setImageScaling(appkit::NSImageScaling::proportionallyDown);
    icon->setImageAlignment(appkit::NSImageAlignment::center);
    basalt::OvStyledLabelArguments labelArguments;
    labelArguments.text = message();
    auto label = factory->makeStyledLabel(labelArguments);
    label->setLineBreakMode(appkit::NSLineBreakMode::byWordWrapping);
    // Word wrapping makes a wrapping cell: the message takes as many lines
    // as the panel's width leaves it.
    label->setWraps(true);
    label->setUsesSingleLineMode(false);
    // Horizontally the label resists growing past its text but yields easily to pressure, so a
    // long message wraps instead of widening the panel.
    label->setContentHuggingPriority(750, appkit::NSLayoutConstraintOrientation::horizontal);
    label->setContentCompressionResistancePriority(250, appkit::NSLayoutConstraintOrientation::horizontal);
    auto disable = factory->makeSizedButton(basalt::OvSquareViewArguments{
        .identifier = "disable-account", .title = "Disable Account", .noSizeConstraints = true});
    disable->setTarget(sharedAs<appkit::NSObject>());
    disable->setAction("disableAccount:");
    auto offline = factory->makeSizedButton(
        basalt::OvSquareViewArguments{.identifier = "go-offline", .title = "Go Offline", .noSizeConstraints = true});
    offline->setTarget(sharedAs<appkit::NSObject>());
    offline->setAction("goOffline:");
    auto credentials = authVC->view();
    // The outer root is assigned only when makeConfiguredView returns, so the constraints inside
    // the closure need their own pointer to the same view.
    std::shared_ptr<appkit::NSView> root = view.sharedAs<appkit::NSView>();
    for (const auto& subview : {std::static_pointer_cast<appkit::NSView>(icon), std::static_pointer_cast<appkit::NSView>(label),
                                std::static_pointer_cast<appkit::NSView>(disable), std::static_pointer_cast<appkit::NSView>(offline),
                                credentials}) {
      subview->setTranslatesAutoresizingMaskIntoConstraints(false);
      view.addSubview(subview);
    }
    // Trailing and bottom constants are negative because they count inward from the root's edge:
    // in a root 400 wide, -22 places a trailing edge at 378.
    auto c = [&](const std::shared_ptr<appkit::NSView>& item, NSLayoutAttribute attribute, NSLayoutRelation relation,
                 const basalt::OvLayoutItem& second, std::optional<NSLayoutAttribute> secondAttribute, std::optional<appkit::CGFloat> constant,
                 std::optional<appkit::NSLayoutPriority> priority = std::nullopt) {
      constraints.push_back(NSLayoutConstraint::make({.item = item,
                                                      .attribute = attribute,
                                                      .relation = relation,
                                                      .secondItem = second,
                                                      .secondAttribute = secondAttribute,
                                                      .constant = constant,
                                                      .priority = priority}));
    };
    using A = NSLayoutAttribute;
    const auto eq = NSLayoutRelation::equal;
    const auto le = NSLayoutRelation::lessThanOrEqual;
    c(icon, A::leading, eq, root, A::leading, 22);
    c(icon, A::top, eq, root, A::top, 22);
    // With no second attribute, 68 is the width itself. The next constraint ties the height to it,
    // so the icon stays square.
    c(icon, A::width, eq, 68.0, std::nullopt, std::nullopt);
    c(icon, A::height, eq, icon, A::width, 0);
    c(label, A::top, eq, icon, A::top, 0);
    // The text column starts 22 + 68 + 22 = 112 points from the root's leading edge, and the
    // credentials view lines up with it.
    c(label, A::leading, eq, icon, A::trailing, 22);
    c(label, A::trailing, le, root, A::trailing, -22);
    c(credentials, A::top, eq, label, A::bottom, 12);
    c(credentials, A::leading, eq, label, A::leading, 0);
    c(credentials, A::trailing, le, root, A::trailing, -22);
    // The required limit above only keeps the credentials view from going too far. This weak
    // constraint pulls it out to that limit and gives way when the view has a stronger width of
    // its own.
    c(credentials, A::trailing, eq, root, A::trailing, -22, 250);
    c(offline, A::trailing, eq, root, A::trailing, -22);
    c(offline, A::bottom, eq, root, A::bottom, -22);
    // This closes the vertical chain from label to credentials to buttons to the root's bottom
    // edge, so the panel's height can follow its content.
    c(credentials, A::bottom, eq, offline, A::top, -22);
    // The row is built from the right: Go Offline sits at the edge and Disable Account 12 points
    // before it, aligned by the text's baseline.
    c(disable, A::trailing, eq, offline, A::leading, -12);
    c(disable, A::firstBaseline, eq, offline, A::firstBaseline, 0);
  });
  // Activation needs a common ancestor for the views in each constraint. By now each of them is
  // the root or one of its subviews.
  NSLayoutConstraint::activate(constraints);
  return root;
}

}  // namespace tove
