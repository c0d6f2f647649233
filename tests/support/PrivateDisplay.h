#pragma once
// A display of this process's own: an Xvfb server started on first use and
// ended with the process. Tests that drive real input (XTest) and
// benchmarks that time frames need a screen no other test draws on or takes
// the keyboard focus from; there is no window manager on it, so input goes
// exactly where it is sent.

namespace wendaro::testing {

// Starts the server (once) and points DISPLAY at it; call it before GTK
// opens a display. False when Xvfb could not be started.
bool usePrivateDisplay();

}  // namespace wendaro::testing
