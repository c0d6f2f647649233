#pragma once
// A resources bundle that counts its path lookups by name, installed as
// Bundle::toveCoreResources before any style picture is looked up (the
// style keeps the bundle of its first picture lookup for the process).

#include <map>
#include <mutex>
#include <string>

#include "Platform/Foundation/Bundle.h"

namespace wendaro::testing {

class CountingBundle : public foundation::Bundle {
 public:
  using Bundle::Bundle;
  std::optional<std::string> pathForResource(const std::string& name, const std::string& extension) const override {
    // A picture lookup tries the PNG first: count that one.
    if (extension != "svg") {
      std::lock_guard lock(mutex_);
      ++lookups_[name];
    }
    return Bundle::pathForResource(name, extension);
  }
  // Lookups of the name since the last call.
  int takeLookups(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return std::exchange(lookups_[name], 0);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::map<std::string, int> lookups_;
};

// The counting bundle over the real resources folder; made and installed on
// first use.
inline const std::shared_ptr<CountingBundle>& countingResources() {
  static const std::shared_ptr<CountingBundle> bundle = [] {
    auto counting = std::make_shared<CountingBundle>(foundation::Bundle::toveCoreResources()->resourcePath());
    foundation::Bundle::setToveCoreResources(counting);
    return counting;
  }();
  return bundle;
}

}  // namespace wendaro::testing
