/*
 * Records the first error, then cancels and finishes the operation; later errors don't replace it.
 */
#include "Basalt/Operations/OvOperationProtocols.h"

namespace basalt {

void OvFailableOperation::finishWithError(const foundation::Error& error) {
  {
    std::lock_guard guard(resultLock_);
    if (!error_) error_ = error;
  }
  if (!isCancelled()) cancel();
  finishIfNeeded();
}

void OvFailableOperation::finishIfNeeded() {
  if (isFinished()) return;
  // An operation that doesn't implement OvAsyncOperationType isn't finished here.
  if (auto* async = dynamic_cast<OvAsyncOperationType*>(this)) async->finish();
}

}  // namespace basalt
