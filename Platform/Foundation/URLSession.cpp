#include "Platform/Foundation/URLSession.h"

#include "Platform/Foundation/URLSessionCore.h"
#include "Platform/Foundation/URLSessionDataTask.h"

namespace foundation {
namespace {

std::shared_ptr<URLSession> makeSession(std::shared_ptr<const URLSessionConfiguration> configuration,
                                        std::shared_ptr<OperationQueue> delegateQueue, bool usesCurrentSharedCache) {
  if (!delegateQueue) {
    delegateQueue = OperationQueue::make();
    delegateQueue->setMaxConcurrentOperationCount(1);
    delegateQueue->setName("URLSession delegate queue");
  }
  auto core = std::make_shared<detail::SessionCore>();
  core->configuration = std::move(configuration);
  core->delegateQueue = std::move(delegateQueue);
  core->usesCurrentSharedCache = usesCurrentSharedCache;
  return std::make_shared<URLSession>(std::move(core));
}

}  // namespace

const std::shared_ptr<URLSession>& URLSession::shared() {
  static auto* session = new std::shared_ptr<URLSession>(makeSession(URLSessionConfiguration::default_(), nullptr, true));
  return *session;
}

std::shared_ptr<URLSession> URLSession::withConfiguration(const std::shared_ptr<URLSessionConfiguration>& configuration,
                                                          std::shared_ptr<OperationQueue> delegateQueue) {
  auto copy = configuration ? configuration->copy() : URLSessionConfiguration::default_();
  return makeSession(std::move(copy), std::move(delegateQueue), false);
}

std::shared_ptr<URLSessionConfiguration> URLSession::configuration() const { return core_->configuration->copy(); }

const std::shared_ptr<OperationQueue>& URLSession::delegateQueue() const { return core_->delegateQueue; }

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(URLRequest request, DataTaskCompletion completion) {
  return std::make_shared<URLSessionDataTask>(core_, std::move(request), std::move(completion),
                                              core_->nextTaskIdentifier++);
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(const URL& url, DataTaskCompletion completion) {
  return dataTask(URLRequest::withURL(url), std::move(completion));
}

}  // namespace foundation
