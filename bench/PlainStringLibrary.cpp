/*
 * Hands out one file-local string by reference, so calls copy nothing.
 */
#include "bench/PlainStringLibrary.h"

namespace {
const std::string text = "Cancel";
}

const std::string& plainStringInLibrary() { return text; }
