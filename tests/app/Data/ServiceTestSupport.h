#pragma once
// Recording stand-ins for the repository stores, and a service made with them.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Data/RepoURLStore.h"
#include "app/Data/RepositoryInfoService.h"

namespace wendaro::testing {

// Records every call as "fetch <url>" or "cancel <url>" and keeps the keys
// of the fetches it would be running.
class RecordingStore : public RepoURLStore {
 public:
  void fetch(const foundation::URL& url) override {
    calls.push_back("fetch " + url.absoluteString());
    running.insert(url.repositoryKey());
  }
  void cancel(const foundation::URL& url) override {
    calls.push_back("cancel " + url.absoluteString());
    running.erase(url.repositoryKey());
  }
  std::vector<std::string> take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  std::set<std::string> running;
};

struct RecordingStores {
  std::shared_ptr<RecordingStore> info = std::make_shared<RecordingStore>();
  std::shared_ptr<RecordingStore> readme = std::make_shared<RecordingStore>();
  std::shared_ptr<RecordingStore> gitHub = std::make_shared<RecordingStore>();

  std::shared_ptr<RepositoryInfoService> makeService() const {
    return RepositoryInfoService::make({
        .infoStore = [store = info](RepositoryInfoService&) { return store; },
        .readmeStore = [store = readme](RepositoryInfoService&) { return store; },
        .gitHubStore = [store = gitHub](RepositoryInfoService&) { return store; },
    });
  }
};

}  // namespace wendaro::testing
