#pragma once
// A navigator for tests: a view controller that records each request as one
// line ("showRepository https://…"), counts the package pages it was asked
// to prepare, and goes back as often as told.

#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "app/Pages/Navigator.h"

namespace wendaro::testing {

class RecordingNavigator : public basalt::OvViewControllerBase, public Navigator {
 public:
  void showSection(const std::shared_ptr<const CatalogSection>& section) override {
    calls.push_back("showSection " + (section ? section->title() : std::string("none")));
  }
  void search(const std::string& query) override { calls.push_back("search " + query); }
  void showList(const std::vector<foundation::URL>& urls, const std::string& title) override {
    std::string line = "showList " + title;
    for (const auto& url : urls) line += " " + url.absoluteString();
    calls.push_back(line);
  }
  void showRepository(const foundation::URL& url) override { calls.push_back("showRepository " + url.absoluteString()); }
  // Counted apart from the calls: a rest may come at any moment of a test.
  void preparePackagePage() override { ++preparedPages; }
  void showArticle(const foundation::URL& url, const std::optional<foundation::URL>& imageURL) override {
    calls.push_back("showArticle " + url.absoluteString() + (imageURL ? " " + imageURL->absoluteString() : ""));
  }
  void goBack() override {
    calls.push_back("goBack");
    if (backSteps > 0) --backSteps;
  }
  bool canGoBack() const override { return backSteps > 0; }

  std::vector<std::string> calls;
  int preparedPages = 0;
  int backSteps = 0;
};

}  // namespace wendaro::testing
