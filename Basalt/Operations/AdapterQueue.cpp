/*
 * Makes a shared queue on the first call; held through a raw pointer, it is never destroyed, even
 * at program exit.
 */
#include "Basalt/Operations/OvKeyPathAdaptorOperation.h"

namespace basalt {

const std::shared_ptr<foundation::OperationQueue>& adapterQueue() {
  static const auto* queue = new std::shared_ptr<foundation::OperationQueue>([] {
    auto q = foundation::OperationQueue::make();
    q->setName("org.orvane.kit.basalt.op.adapt-queue");
    return q;
  }());
  return *queue;
}

}  // namespace basalt
