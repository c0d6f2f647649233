#pragma once
// The list of records a page shows, and how the page hears of changes.

#include <functional>
#include <memory>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "app/Data/RepositoryInfo.h"

namespace wendaro {

class RepositoryInfoDataSource {
 public:
  using ChangeCallback = std::function<void(const std::vector<RepositoryInfo>&)>;

  virtual ~RepositoryInfoDataSource() = default;

  // The records to show, in display order.
  virtual const std::vector<RepositoryInfo>& arrangedObjects() const = 0;
  // The callback receives every new list; keep the handle to unsubscribe.
  virtual std::shared_ptr<basalt::ListenerType> onChange(ChangeCallback callback) = 0;
  virtual void removeListener(const std::shared_ptr<basalt::ListenerType>& handle) = 0;
};

// A list fixed at creation: copies of the records as they were then (the
// cells that show them follow their own records).
class StaticRepositoryInfoDataSource : public RepositoryInfoDataSource {
 public:
  // The handle `onChange` gives: it holds nothing.
  class NoListener : public basalt::ListenerType {};

  explicit StaticRepositoryInfoDataSource(std::vector<RepositoryInfo> records) : records_(std::move(records)) {}

  const std::vector<RepositoryInfo>& arrangedObjects() const override { return records_; }
  // The list never changes: the callback is dropped.
  std::shared_ptr<basalt::ListenerType> onChange(ChangeCallback) override { return std::make_shared<NoListener>(); }
  void removeListener(const std::shared_ptr<basalt::ListenerType>&) override {}

 private:
  const std::vector<RepositoryInfo> records_;
};

}  // namespace wendaro
