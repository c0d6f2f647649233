#pragma once
// Main-loop helpers for benchmarks of shown windows: waiting for a condition
// and letting GTK's frame clock settle between measured frames.

#include <glib.h>

#include <chrono>
#include <functional>

// Runs the main loop until `done` answers true, for at most ten seconds.
inline void spinUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
}

// Lets the frame clock settle, so the next frame is not held back by the
// pacing of the one before.
inline void settleFrames() {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(25);
  guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
}
