// Wendaro: program entry.

#include "app/Shell/ApplicationMain.h"

int main(int argc, char* argv[]) { return wendaro::applicationMain(argc, argv); }
