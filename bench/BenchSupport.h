#pragma once
// Small helpers shared by the benchmarks that compare a step with a bare
// library call in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// The wall time of one iteration of `body`, averaged over the state's run.
template <class F>
double secondsPerIteration(benchmark::State& state, F body) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
         static_cast<double>(state.iterations());
}

// The whole content of a file (empty when it cannot be read).
inline std::string fileText(const char* path) {
  std::ifstream file(path);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace bench
