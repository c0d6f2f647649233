#pragma once
// The shell harness: a bench-only program that runs the application through
// its library entry with every remote host it may ask sent to a fixture
// server on 127.0.0.1. ShellHarness.cpp has its modes; the navigation
// benchmarks (ShellNavigationBench.cpp) run inside it while the application
// runs, and reach the main window through these helpers.

#include <memory>

#include "app/Shell/ContentNavigatingVC.h"
#include "app/Shell/MainVC.h"
#include "app/Shell/MainWC.h"

namespace shellbench {

// The application's main window controller, once its window exists.
std::shared_ptr<wendaro::MainWC> mainWC();
std::shared_ptr<wendaro::MainVC> mainVC();
// The main window's content navigator.
std::shared_ptr<wendaro::ContentNavigatingVC> contentNavigator();

// Whether the content navigator's page is the cached page of the catalog's
// first section, on screen (mapped, with a size).
bool showsFirstSection();

// The repository whose package page the fixture server answers for (its
// GitHub record and README).
extern const char* const packageRepository;

// Whether the view's GTK widget is mapped with a size.
bool isOnScreen(const appkit::NSView& view);

}  // namespace shellbench
