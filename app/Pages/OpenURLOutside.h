#pragma once
// The one way a page hands a URL to the desktop: web and mail addresses open
// with the desktop's default handler, anything else (files, scripts, shares,
// made-up schemes from the outside) opens nothing.

#include "Platform/Foundation/URL.h"
#include "app/Data/Utilities/RepositoryURLs.h"  // isWebAddress

namespace wendaro {

// Main thread only. True when the URL was handed to the desktop; a refused
// URL gives one warn line with the URL.
bool openURLOutside(const foundation::URL& url);

// Whether the URL's scheme (in any case) is one the desktop may open.
bool isOpenableOutside(const foundation::URL& url);

}  // namespace wendaro
