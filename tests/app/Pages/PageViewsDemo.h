#pragma once
// The pages' small shared views in one window: a section title, a share
// button for a fixed URL, a folder drop area and a link label. views-demo
// opens it for a look and prints what the views report; the ui tests drive
// it and check its peers against the model.

#include <functional>
#include <memory>
#include <string>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"
#include "app/Pages/URLSharingButtonVC.h"

namespace wendaro::testing {

// Where the views' reports go: one line each ("dropped file:///…").
using PageViewsReport = std::function<void(const std::string&)>;

class PageViewsDemoVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(PageViewsDemoVC, basalt::OvViewControllerBase)
  std::shared_ptr<appkit::NSView> makeView() override;
  void report(const std::string& line) const {
    if (reportLine) reportLine(line);
  }
  PageViewsReport reportLine;
  // The URL the share button represents.
  static const char* sharedURL();

 private:
  std::shared_ptr<URLSharingButtonVC> sharing_;
};

class PageViewsDemoWC : public basalt::OvWindowController {
  APPKIT_CLASS(PageViewsDemoWC, basalt::OvWindowController)
  void setup() override;
  // Set before the window shows.
  PageViewsReport reportLine;
};

}  // namespace wendaro::testing
