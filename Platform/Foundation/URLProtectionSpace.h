#pragma once
// Where credentials apply: a server (or proxy) with its port, protocol and
// realm, and the way it wants them.

#include <optional>
#include <string>

namespace foundation {

inline constexpr const char* NSURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
inline constexpr const char* NSURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
inline constexpr const char* NSURLAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";
inline constexpr const char* NSURLAuthenticationMethodNTLM = "NSURLAuthenticationMethodNTLM";
inline constexpr const char* NSURLAuthenticationMethodNegotiate = "NSURLAuthenticationMethodNegotiate";
inline constexpr const char* NSURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";

class URLProtectionSpace {
 public:
  struct Init {
    std::string host;
    int port = 0;
    // "http" or "https"; for a proxy its type.
    std::string protocol;
    std::optional<std::string> realm = std::nullopt;
    std::string authenticationMethod = NSURLAuthenticationMethodDefault;
    bool isProxy = false;
  };
  explicit URLProtectionSpace(Init init) : init_(std::move(init)) {}

  const std::string& host() const { return init_.host; }
  int port() const { return init_.port; }
  // None for a proxy.
  std::optional<std::string> protocol() const;
  // None for a server.
  std::optional<std::string> proxyType() const;
  const std::optional<std::string>& realm() const { return init_.realm; }
  const std::string& authenticationMethod() const { return init_.authenticationMethod; }
  bool isProxy() const { return init_.isProxy; }

  // "<URLProtectionSpace: Host:h, Server:https, Auth-Scheme:…, Realm:r,
  // Port:443, Proxy:NO, Proxy-Type:(null)>"
  std::string description() const;

 private:
  Init init_;
};

}  // namespace foundation
