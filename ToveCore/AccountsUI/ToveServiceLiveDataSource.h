#pragma once
// ToveServiceLiveDataSource: a list of the service manager's services, read
// through a key path (normally the active services), read again on every
// change the manager reports while the source runs (resume to suspend), and
// announced to its own listeners: the event's service when it was listed
// before and is listed after (one row changed in place), else none (the list
// as a whole may have changed).
//
// The source holds its manager; the manager's listener holds the source
// weakly. Events are handled on the thread that emits them, without locks.
// Made with std::make_shared (resume needs a weak reference to it).

#include <functional>
#include <memory>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Basalt/console/ModuleLogger.h"
#include "ToveCore/Accounts/ToveService.h"

namespace tove {

class ToveServiceManager;

class ToveServiceLiveDataSource : public std::enable_shared_from_this<ToveServiceLiveDataSource> {
 public:
  using Property = std::function<std::vector<std::shared_ptr<ToveService>>(const ToveServiceManager&)>;
  using ChangeCallback = std::function<void(const std::shared_ptr<ToveService>&)>;

  // Neither subscribes nor reads the list.
  ToveServiceLiveDataSource(std::shared_ptr<ToveServiceManager> serviceManager, Property property);
  // Stops watching first.
  ~ToveServiceLiveDataSource();
  ToveServiceLiveDataSource(const ToveServiceLiveDataSource&) = delete;
  ToveServiceLiveDataSource& operator=(const ToveServiceLiveDataSource&) = delete;

  // The list as last read.
  const std::vector<std::shared_ptr<ToveService>>& objects() const { return objects_; }
  // The caller gives the handle back through changeListeners.remove.
  std::shared_ptr<basalt::ListenerType> onChange(ChangeCallback callback);
  // Subscribes to the manager and reads the list; nothing while running.
  void resume();
  // Ends the subscription; the list keeps its last value.
  void suspend();
  bool isRunning() const { return serviceListener != nullptr; }

  basalt::EventListenerSet<std::shared_ptr<ToveService>> changeListeners;
  const std::shared_ptr<ToveServiceManager> serviceManager;
  const Property property;
  const std::shared_ptr<basalt::ModuleLogger> log;
  std::shared_ptr<basalt::ListenerType> serviceListener;

 private:
  void managerDidChange(const ToveServiceManager& manager, const std::shared_ptr<ToveService>& service);
  bool lists(const std::shared_ptr<ToveService>& service) const;

  std::vector<std::shared_ptr<ToveService>> objects_;
};

}  // namespace tove
