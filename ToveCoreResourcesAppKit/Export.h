#pragma once
// The framework is built with hidden visibility; this marks what it exports.
// Used on declarations of the interface only, so every exported symbol is
// named in a header.

#define TOVE_CORE_RESOURCES_EXPORT __attribute__((visibility("default")))
