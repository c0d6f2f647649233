#pragma once
// A plain static text behind an exported function of a shared library: the
// cost of the call alone, without the members' once-flag.

#include <string>

__attribute__((visibility("default"))) const std::string& plainStringInLibrary();
