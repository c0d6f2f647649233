#pragma once
// The list of records a page shows, and how the page hears of changes.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Platform/Foundation/Error.h"
#include "app/Data/RepositoryInfo.h"

namespace wendaro {

// Where a source's list stands: loaded (empty or not), still on its way, or
// failed with the error that ended its fetch. A failed list keeps the
// records it had (an earlier launch's results, say).
struct RepositoryInfoDataSourceState {
  enum class Phase { loaded, loading, failed };
  Phase phase = Phase::loaded;
  std::optional<foundation::Error> error = {};

  bool isLoading() const { return phase == Phase::loading; }
  bool isFailed() const { return phase == Phase::failed; }
};

class RepositoryInfoDataSource {
 public:
  using State = RepositoryInfoDataSourceState;
  using ChangeCallback = std::function<void(const std::vector<RepositoryInfo>&)>;
  using StateCallback = std::function<void(const State&)>;

  virtual ~RepositoryInfoDataSource() = default;

  // The records to show, in display order.
  virtual const std::vector<RepositoryInfo>& arrangedObjects() const = 0;
  // The callback receives every new list; keep the handle to unsubscribe.
  virtual std::shared_ptr<basalt::ListenerType> onChange(ChangeCallback callback) = 0;
  virtual void removeListener(const std::shared_ptr<basalt::ListenerType>& handle) = 0;

  // A list fixed at creation is loaded from the start and never fails.
  virtual State state() const { return {}; }
  // The callback receives every change of state(); like onChange, a source
  // may keep only the latest callback.
  virtual std::shared_ptr<basalt::ListenerType> onStateChange(StateCallback callback);
  // Fetches the list again after a failure ("Try Again"); nothing for a
  // list that cannot fail.
  virtual void retry() {}
};

// A list fixed at creation, which never calls back. The records given here
// are kept as they are; the repository service's lists of addresses read
// their records from its table instead (the cells that show them follow
// their own records either way).
class StaticRepositoryInfoDataSource : public RepositoryInfoDataSource {
 public:
  // The handle `onChange` gives: it holds nothing.
  class NoListener : public basalt::ListenerType {};

  explicit StaticRepositoryInfoDataSource(std::vector<RepositoryInfo> records) : records_(std::move(records)) {}

  const std::vector<RepositoryInfo>& arrangedObjects() const override { return records_; }
  // The list of addresses never changes: the callback is dropped.
  std::shared_ptr<basalt::ListenerType> onChange(ChangeCallback) override { return std::make_shared<NoListener>(); }
  void removeListener(const std::shared_ptr<basalt::ListenerType>&) override {}

 protected:
  mutable std::vector<RepositoryInfo> records_;
};

inline std::shared_ptr<basalt::ListenerType> RepositoryInfoDataSource::onStateChange(StateCallback) {
  return std::make_shared<StaticRepositoryInfoDataSource::NoListener>();
}

}  // namespace wendaro
