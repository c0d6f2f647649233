#pragma once
// The interface of the per-repository fetch stores (package index, README,
// GitHub). A store runs at most one fetch per repository key at a time and
// hands its result to the repository-information service on the main thread.

#include "Platform/Foundation/URL.h"

namespace wendaro {

class RepoURLStore {
 public:
  virtual ~RepoURLStore() = default;

  // When a fetch runs under the URL's repository key: forgets it, then
  // cancels it; otherwise nothing.
  virtual void cancel(const foundation::URL& url) = 0;
  // Starts a fetch for the URL unless one runs under its repository key.
  virtual void fetch(const foundation::URL& url) = 0;
  // Whether a fetch runs (or waits to run) under the URL's repository key.
  virtual bool isFetching(const foundation::URL& url) const {
    (void)url;
    return false;
  }
};

}  // namespace wendaro
