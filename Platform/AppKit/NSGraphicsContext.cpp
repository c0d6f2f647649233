#include "Platform/AppKit/NSGraphicsContext.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSGraphicsContext, NSObject)

namespace {
std::shared_ptr<NSGraphicsContext>& current() {
  static std::shared_ptr<NSGraphicsContext> context;
  return context;
}
}  // namespace

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::currentContext() { return current(); }
void NSGraphicsContext::setCurrentContext(const std::shared_ptr<NSGraphicsContext>& context) { current() = context; }

void NSGraphicsContext::saveGraphicsState() {
  if (auto c = current(); c && c->cairo_) cairo_save(c->cairo_);
}

void NSGraphicsContext::restoreGraphicsState() {
  if (auto c = current(); c && c->cairo_) cairo_restore(c->cairo_);
}

}  // namespace appkit
