#include "app/Shell/LookupPackageURL.h"

#include <memory>
#include <utility>

#include "Platform/Foundation/RunLoop.h"
#include "app/Data/Operations/QueryBrixAndMottOperation.h"
#include "app/Data/RepositoryInfoService.h"

namespace wendaro {

void lookupPackageURL(RepositoryInfoService& service, const std::string& query,
                      std::function<void(std::optional<foundation::URL>)> completion) {
  if (query.empty()) {
    foundation::RunLoop::main().perform([completion = std::move(completion)] { completion(std::nullopt); });
    return;
  }
  auto operation = std::make_shared<QueryBrixAndMottOperation>(query, service.urlSession());
  // The completion runs where the query finished (never the main thread);
  // only the answer goes over. The error of a failed query is not looked at.
  operation->onComplete<QueryBrixAndMottOperation>(
      [completion = std::move(completion)](const std::shared_ptr<QueryBrixAndMottOperation>&,
                                           const std::optional<foundation::Error>&,
                                           const std::optional<brix::QueryOutput>& output) {
        std::optional<foundation::URL> url;
        if (output && !output->parsed.empty()) url = output->parsed.front().gitHubURL();
        foundation::RunLoop::main().perform([completion, url = std::move(url)] { completion(url); });
      });
  service.brixQueue()->addOperation(operation);
}

}  // namespace wendaro
