#pragma once
// For keyring test programs: stops the program before any test runs unless
// the keyring label's launcher gave it the fixture's private bus, so no test
// ever reaches the user's own keyring.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace wendaro::testing {

class PrivateKeyringGuard : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!std::getenv("WENDARO_TEST_PRIVATE_BUS")) {
      std::fprintf(stderr, "refusing to run without the keyring fixture's private bus\n");
      std::exit(1);
    }
  }
};

}  // namespace wendaro::testing
