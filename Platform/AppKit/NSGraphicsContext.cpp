#include "Platform/AppKit/NSGraphicsContext.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSGraphicsContext, NSObject)

namespace {
std::shared_ptr<NSGraphicsContext>& currentContextSlot() {
  static std::shared_ptr<NSGraphicsContext> context;
  return context;
}
}  // namespace

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::currentContext() { return currentContextSlot(); }
void NSGraphicsContext::setCurrentContext(const std::shared_ptr<NSGraphicsContext>& context) { currentContextSlot() = context; }

void NSGraphicsContext::saveGraphicsState() {
  if (auto c = currentContextSlot(); c && c->cairo_) cairo_save(c->cairo_);
}

void NSGraphicsContext::restoreGraphicsState() {
  if (auto c = currentContextSlot(); c && c->cairo_) cairo_restore(c->cairo_);
}

}  // namespace appkit
