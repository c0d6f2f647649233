/*
 * Ties one data-source subscription to the time on screen: willAppear subscribes and resumes, and
 * stopWatching undoes both from didDisappear or the destructor.
 */
#include "ToveCore/AccountsUI/ToveServicesWatchingVCBase.h"

#include "ToveCore/Accounts/ToveServiceManager.h"

namespace tove {

APPKIT_DEFINE_CLASS(ToveServicesWatchingVCBase, basalt::OvViewControllerBase)

ToveServicesWatchingVCBase::ToveServicesWatchingVCBase()
    : dataSource(ToveServiceManager::shared()->makeActiveServicesDataSource()) {}

ToveServicesWatchingVCBase::~ToveServicesWatchingVCBase() { stopWatching(); }

void ToveServicesWatchingVCBase::willAppear() {
  OvViewControllerBase::willAppear();
  if (!changeListener_) {
    // A weak reference, so that the controller's own subscription does not keep it alive.
    std::weak_ptr<ToveServicesWatchingVCBase> weak = sharedAs<ToveServicesWatchingVCBase>();
    changeListener_ = dataSource->onChange([weak](const std::shared_ptr<ToveService>& service) {
      if (auto self = weak.lock()) self->servicesDidChange(service);
    });
  }
  // Resumed after subscribing, so events raised by resuming are heard.
  dataSource->resume();
}

void ToveServicesWatchingVCBase::didDisappear() {
  stopWatching();
  OvViewControllerBase::didDisappear();
}

void ToveServicesWatchingVCBase::stopWatching() {
  dataSource->suspend();
  if (changeListener_) dataSource->changeListeners.remove(changeListener_);
  // Cleared so that the next willAppear subscribes again and a second stopWatching has nothing to
  // remove.
  changeListener_ = nullptr;
}

}  // namespace tove
