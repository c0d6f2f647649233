// shell_navigation: runs the shell harness in `navigate` mode (the
// benchmarks of ShellNavigationBench.cpp inside the running application) in
// a home of its own, on an Xvfb display of its own, handing it the benchmark
// flags. The harness lives beside the application's resources, which the
// application finds beside its program.
//
// Run: scripts/bench shell_navigation. GTK draws with its Cairo renderer
// unless GSK_RENDERER says otherwise.

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/IsolatedHome.h"
#include "tests/support/PrivateDisplay.h"

int main(int argc, char** argv) {
  isolatedHome();
  setenv("GSK_RENDERER", "cairo", 0);
  if (!wendaro::testing::usePrivateDisplay()) {
    std::fprintf(stderr, "shell_navigation needs Xvfb\n");
    return 1;
  }
  std::vector<char*> args = {const_cast<char*>(SHELL_HARNESS), const_cast<char*>("navigate")};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_CHILD_INHERITS_STDIN, nullptr, nullptr, nullptr, nullptr,
                    &status, &error)) {
    std::fprintf(stderr, "shell harness: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  return g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
}
