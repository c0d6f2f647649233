#pragma once
// SIGTERM, SIGINT and SIGHUP while the application runs. A termination
// signal must end the program within 3 seconds whatever the main thread is
// doing (loading a huge catalog, or stuck), so signals are not taken by the
// main loop: the handler writes the signal's number into a pipe that a
// thread of its own reads. That thread asks the main loop to terminate (the
// quit path, whose waits end at `quitDeadline`) and watches it:
//
//   - the main thread finishes the quit path by the deadline (2 seconds after
//     the signal): the program ends as usual, with status 0;
//   - it does not: the thread ends the program itself. Running children get
//     a short grace before SIGKILL, the at_quick_exit handlers run (the
//     update checks remove their temporary copies there) and the process
//     exits with 128 + the signal's number;
//   - whatever still runs 2.8 seconds after the signal is ended by _exit.
//
// Internal to NSApplication.

#include <chrono>
#include <functional>
#include <optional>

namespace appkit::termination {

using Clock = std::chrono::steady_clock;

// How long the quit path may take after a signal, and when the process ends
// at the latest.
inline constexpr std::chrono::milliseconds quitBudget{2000};
inline constexpr std::chrono::milliseconds hardLimit{2800};

// Installs the handlers (the watching thread is started once per process).
// `terminate` runs on the main thread, once, for the first signal.
void install(std::function<void()> terminate);
// Gives the three signals back their earlier dispositions. A signal that
// came before stays handled: its deadline still holds.
void uninstall();
// The quit path has finished on the main thread (run is returning).
void quitPathFinished();
// When a signal asked the application to quit: the moment by which the quit
// path must have finished. None otherwise.
std::optional<Clock::time_point> quitDeadline();

}  // namespace appkit::termination
