#pragma once
// The program as a library entry: app/main.cpp calls it, and tests and
// benchmarks run the real application in their own process with it.

namespace wendaro {

// Makes the application object with its delegate and main menu and runs it
// until it quits; answers the exit status. A second launch while one runs
// hands over to the running one and ends.
int applicationMain(int argc, char** argv);

// The application id: the session-bus name, desktop file and icon name.
inline constexpr const char* applicationIdentifier = "org.orvane.kit.tove1.apps.Wendaro";

}  // namespace wendaro
