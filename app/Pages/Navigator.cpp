/*
 * Climbs the uxParent chain and cross-casts each ancestor to Navigator; the result shares
 * ownership of that controller.
 */
#include "app/Pages/Navigator.h"

namespace wendaro {

std::shared_ptr<Navigator> navigatorOf(appkit::NSViewController& controller) {
  for (auto parent = controller.uxParent(); parent; parent = parent->uxParent()) {
    if (auto navigator = std::dynamic_pointer_cast<Navigator>(parent)) return navigator;
  }
  return nullptr;
}

}  // namespace wendaro
