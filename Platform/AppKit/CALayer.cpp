#include "Platform/AppKit/CALayer.h"

#include <algorithm>

namespace appkit {

APPKIT_DEFINE_CLASS(CALayer, NSObject)

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) {
  if (!layer || layer.get() == this) return;
  layer->removeFromSuperlayer();
  layer->superlayer_ = std::static_pointer_cast<CALayer>(shared_from_this());
  sublayers_.push_back(layer);
}

void CALayer::removeFromSuperlayer() {
  auto parent = superlayer_.lock();
  if (!parent) return;
  auto& list = parent->sublayers_;
  list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }), list.end());
  superlayer_.reset();
}

namespace {
std::vector<bool>& transactions() {
  static std::vector<bool> stack;
  return stack;
}
}  // namespace

void CATransaction::begin() { transactions().push_back(disableActions()); }
void CATransaction::commit() {
  if (!transactions().empty()) transactions().pop_back();
}
bool CATransaction::disableActions() { return !transactions().empty() && transactions().back(); }
void CATransaction::setDisableActions(bool flag) {
  if (!transactions().empty()) transactions().back() = flag;
}
int CATransaction::depth() { return static_cast<int>(transactions().size()); }

}  // namespace appkit
