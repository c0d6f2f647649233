#pragma once
// ToveAnyServiceSelectPopUp: a pop-up button over the shared service
// manager's services: those the filter lets through (by default the ones
// not suspended), in the comparator's order (a stable sort; by default the
// services table's order), read again on every manager event. Item i of a
// subclass's menu stands for services()[i]; this class adds no items.
//
// A rebuild keeps the chosen service chosen while it is listed (without an
// action, storing nothing); when it is gone the first item shows. The first
// reload that finds services after none runs restoreSelection.
//
// Made through appkit::make (or make(width)): awakeFromInit subscribes to
// the manager, which a constructor cannot do without a weak reference to
// the object. Destruction ends the subscription. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Platform/AppKit/Controls/NSPopUpButton.h"
#include "ToveCore/Accounts/ToveService.h"

namespace tove {

class ToveServiceManager;

class ToveAnyServiceSelectPopUp : public appkit::NSPopUpButton {
  APPKIT_CLASS(ToveAnyServiceSelectPopUp, appkit::NSPopUpButton)

  using Filter = std::function<bool(const ToveService&)>;
  using Comparator = std::function<bool(const ToveService&, const ToveService&)>;

  ToveAnyServiceSelectPopUp();
  ToveAnyServiceSelectPopUp(appkit::NSRect frame, bool pullsDown);
  ~ToveAnyServiceSelectPopUp() override;
  void awakeFromInit() override;

  // A pop-up with a zero frame, then placed by its autoresizing mask at
  // (0, 0), `width` × 24, width-sizable, horizontal compression resistance
  // 750, textured rounded bezel.
  static std::shared_ptr<ToveAnyServiceSelectPopUp> make(appkit::CGFloat width) {
    return makeSized<ToveAnyServiceSelectPopUp>(width);
  }

  // Assigning either does not reload.
  Filter serviceFilter;
  Comparator serviceComparator;
  // The service of the selected item; none when the index is outside the
  // list.
  virtual std::shared_ptr<ToveService> selectedAnyService() const;
  // None does nothing; a listed service is selected; another one is put
  // first in the list and selected.
  virtual void setSelectedAnyService(const std::shared_ptr<ToveService>& service);
  virtual std::shared_ptr<ToveServiceManager> serviceManager() const;
  std::shared_ptr<basalt::ListenerType> serviceListener;
  // Subscribes to the manager's events and reads the list once.
  virtual void startObserving();
  const std::vector<std::shared_ptr<ToveService>>& services() const { return services_; }
  // Stores the list, then updateItems.
  virtual void setServices(std::vector<std::shared_ptr<ToveService>> services);
  virtual void updateItems() {}
  virtual void restoreSelection() {}

 protected:
  template <class T>
  static std::shared_ptr<T> makeSized(appkit::CGFloat width) {
    auto popUp = appkit::make<T>();
    popUp->configureSize(width);
    return popUp;
  }
  void reloadServices();
  // The index of that very service in the list, or -1.
  long indexOfService(const std::shared_ptr<ToveService>& service) const;

 private:
  void configureSize(appkit::CGFloat width);

  std::vector<std::shared_ptr<ToveService>> services_;
  // The manager subscribed to (the shared one may be replaced meanwhile).
  std::weak_ptr<ToveServiceManager> observedManager_;
};

}  // namespace tove
