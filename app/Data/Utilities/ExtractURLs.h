#pragma once
// The link finder that README parsing runs over Markdown text.

#include <string_view>
#include <vector>

#include "Platform/Foundation/URL.h"

namespace wendaro {

// The links in the text, in text order, repeats included: every link
// written with a scheme ("scheme://…") and every bare "www." host (read as
// "http://www.…"). A link ends at white space, a control or non-ASCII
// character, a quote, "<", ">", or a ")" or "]" that closes nothing opened
// inside it; trailing ".", ",", ";", ":", "!", "?" and the emphasis marks "*", "_"
// and "~" are not part of it.
// Characters a URL cannot hold are percent-encoded; a link that still gives
// no URL is skipped. Linear in the length of the text.
std::vector<foundation::URL> extractURLs(std::string_view text);

}  // namespace wendaro
