#pragma once
// What the Find command reaches: puts the keyboard focus into the sidebar's
// search field. The main window controller, the main view controller and
// the sidebar conform; each hands the request on towards the sidebar.

namespace wendaro {

class SearchFieldActivator {
 public:
  virtual ~SearchFieldActivator() = default;
  virtual void activateSearchField() = 0;
};

}  // namespace wendaro
