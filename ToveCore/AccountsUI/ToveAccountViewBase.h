#pragma once
// The bases of account editors' views, and the status text of a service.

#include <memory>
#include <string>

#include "Basalt/UI/AppKit/Views/OvViewBase.h"

namespace tove {

class ToveService;

// The base offered for the views that account editors build.
class ToveAccountViewBase : public basalt::OvViewBase {
  APPKIT_CLASS(ToveAccountViewBase, basalt::OvViewBase)
  using OvViewBase::OvViewBase;
};

// The service's status word, or the inactive word without a service.
std::string statusText(const std::shared_ptr<ToveService>& service);

}  // namespace tove
