/*
 * Makes each configuration afresh, so the shared stores are looked up every time.
 */
#include "Platform/Foundation/URLSessionConfiguration.h"

namespace foundation {

std::shared_ptr<URLSessionConfiguration> URLSessionConfiguration::default_() {
  return std::make_shared<URLSessionConfiguration>();
}

}  // namespace foundation
