/*
 * Keeps a filtered, sorted copy of the manager's services whose positions match the items of the
 * menu. A manager event runs reloadServices, which replaces the list through setServices, lets
 * updateItems rebuild the menu and then selects the earlier service again. A subclass that fills
 * the menu must keep one item per service in list order, because selection is translated by index
 * alone.
 */
#include "ToveCore/AccountsUI/ToveAnyServiceSelectPopUp.h"

#include <algorithm>

#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/AccountsUI/ToveServiceTableVCBase.h"

namespace tove {

namespace {

bool popUpListsByDefault(const ToveService& service) { return service.state().isActive(); }

}  // namespace

APPKIT_DEFINE_CLASS(ToveAnyServiceSelectPopUp, appkit::NSPopUpButton)

ToveAnyServiceSelectPopUp::ToveAnyServiceSelectPopUp()
    : ToveAnyServiceSelectPopUp(appkit::NSZeroRect, false) {}

ToveAnyServiceSelectPopUp::ToveAnyServiceSelectPopUp(appkit::NSRect frame, bool pullsDown)
    : NSPopUpButton(frame, pullsDown), serviceFilter(popUpListsByDefault), serviceComparator(serviceSortsBefore) {}

ToveAnyServiceSelectPopUp::~ToveAnyServiceSelectPopUp() {
  // The listener is removed from the manager it was added to, not from whichever one is shared
  // now. If that manager is gone, there is nothing to remove it from.
  if (auto manager = observedManager_.lock(); manager && serviceListener) manager->removeListener(serviceListener);
  serviceListener = nullptr;
}

void ToveAnyServiceSelectPopUp::awakeFromInit() {
  NSPopUpButton::awakeFromInit();
  startObserving();
}

void ToveAnyServiceSelectPopUp::configureSize(appkit::CGFloat width) {
  setTranslatesAutoresizingMaskIntoConstraints(true);
  setFrame(appkit::NSMakeRect(0, 0, width, 24));
  setAutoresizingMask(appkit::NSViewWidthSizable);
  setContentCompressionResistancePriority(750, appkit::NSLayoutConstraintOrientation::horizontal);
  setBezelStyle(appkit::NSBezelStyle::texturedRounded);
}

std::shared_ptr<ToveServiceManager> ToveAnyServiceSelectPopUp::serviceManager() const { return ToveServiceManager::shared(); }

std::shared_ptr<ToveService> ToveAnyServiceSelectPopUp::selectedAnyService() const {
  long index = indexOfSelectedItem();
  // The index is -1 without a selection, and items beyond the list stand for no service.
  if (index < 0 || static_cast<std::size_t>(index) >= services_.size()) return nullptr;
  return services_[static_cast<std::size_t>(index)];
}

long ToveAnyServiceSelectPopUp::indexOfService(const std::shared_ptr<ToveService>& service) const {
  auto found = std::find(services_.begin(), services_.end(), service);
  return found == services_.end() ? -1 : static_cast<long>(found - services_.begin());
}

void ToveAnyServiceSelectPopUp::setSelectedAnyService(const std::shared_ptr<ToveService>& service) {
  if (!service) return;
  long index = indexOfService(service);
  if (index < 0) {
    // An unlisted service goes in front without asking the filter: [A, B] with C becomes [C, A, B]
    // and index 0. The next reload drops it again unless the manager lists it and the filter
    // accepts it.
    auto services = services_;
    services.insert(services.begin(), service);
    setServices(std::move(services));
    index = 0;
  }
  if (index < numberOfItems()) selectItemAtIndex(index);
}

void ToveAnyServiceSelectPopUp::setServices(std::vector<std::shared_ptr<ToveService>> services) {
  services_ = std::move(services);
  updateItems();
}

void ToveAnyServiceSelectPopUp::startObserving() {
  auto manager = serviceManager();
  // A strong capture would let the subscription keep this button alive, and the destructor that
  // ends it would never run.
  std::weak_ptr<ToveAnyServiceSelectPopUp> weak = sharedAs<ToveAnyServiceSelectPopUp>();
  serviceListener = manager->onChange([weak](const std::shared_ptr<ToveServiceManager>&, const std::shared_ptr<ToveService>&) {
    if (auto self = weak.lock()) self->reloadServices();
  });
  observedManager_ = manager;
  reloadServices();
}

void ToveAnyServiceSelectPopUp::reloadServices() {
  std::size_t before = services_.size();
  // Read before setServices, because afterwards the old index would be looked up in the new list.
  auto previous = selectedAnyService();
  std::vector<std::shared_ptr<ToveService>> listed;
  for (const auto& service : serviceManager()->services()) {
    if (service && serviceFilter(*service)) listed.push_back(service);
  }
  // Services that compare equal keep the manager's order. The comparator must be a strict weak
  // ordering, so it has to return false for equal services.
  std::stable_sort(listed.begin(), listed.end(),
                   [this](const auto& a, const auto& b) { return serviceComparator(*a, *b); });
  setServices(std::move(listed));
  // The rebuilt menu shows its first item: the service chosen before stays
  // chosen while it is listed.
  long index = previous ? indexOfService(previous) : -1;
  if (index >= 0 && index < numberOfItems()) selectItemAtIndex(index);
  // This runs last, so a choice made by restoreSelection replaces the first item shown by the
  // rebuilt menu.
  if (before == 0 && !services_.empty()) restoreSelection();
}

}  // namespace tove
