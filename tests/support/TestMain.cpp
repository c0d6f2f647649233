// The main function of every test program: isolates the environment before
// anything touches GLib, runs a requested test child, else the tests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wendaro::testing::detail {
void isolateEnvironment();
void runChildIfRequested();
}  // namespace wendaro::testing::detail

int main(int argc, char** argv) {
  wendaro::testing::detail::isolateEnvironment();
  wendaro::testing::detail::runChildIfRequested();
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
