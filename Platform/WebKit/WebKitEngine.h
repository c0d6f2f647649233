#pragma once
// The web view's engine over WebKitGTK (WKWebViewEngine.h). The program
// opens this library when it makes its first web view; tests that need
// WebKitGTK itself link it.

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "Platform/Foundation/Error.h"
#include "Platform/WebKit/WKWebView.h"

namespace webkit {

// The errors of WebKitGTK's loads and snapshots keep their GLib domain
// ("WebKitNetworkError", "WebKitPolicyError", "g-io-error-quark", …), code and
// message; the one exception is the interruption by a policy decision
// (WebKitErrorDomain 102).
foundation::Error errorOfGError(const GError* error, const std::optional<std::string>& failingURL = std::nullopt);

}  // namespace webkit

extern "C" webkit::WKWebViewEngine* wendaro_webkit_engine_make_v1(webkit::WKWebView& view,
                                                                  webkit::WKWebViewEngine* related);
