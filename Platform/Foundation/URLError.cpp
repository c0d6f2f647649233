/*
 * Turns failures reported by GLib, GIO and libsoup into errors of the URL-loading domain. The
 * GError's domain and number select a code, the code selects a fixed text, and both go into an
 * NSError with the failing URL. The original error travels along as the underlying one, so detail
 * lost in the mapping can still be read there.
 */
#include "Platform/Foundation/URLError.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

namespace foundation {
namespace {

const char* textForCode(URLError::Code code) {
  // Without a default case, compilers can warn when a new code lacks a text; a number outside the
  // enum falls through to the last return.
  switch (code) {
    case URLError::cancelled: return "cancelled";
    case URLError::badURL: return "bad URL";
    case URLError::timedOut: return "The request timed out.";
    case URLError::unsupportedURL: return "unsupported URL";
    case URLError::cannotFindHost: return "A server with the specified hostname could not be found.";
    case URLError::cannotConnectToHost: return "Could not connect to the server.";
    case URLError::networkConnectionLost: return "The network connection was lost.";
    case URLError::httpTooManyRedirects: return "too many HTTP redirects";
    case URLError::notConnectedToInternet: return "The Internet connection appears to be offline.";
    case URLError::badServerResponse: return "The server's response could not be read.";
    case URLError::cannotParseResponse: return "cannot parse response";
    case URLError::fileDoesNotExist: return "The requested file does not exist.";
    case URLError::fileIsDirectory: return "The requested file is a folder.";
    case URLError::noPermissionsToReadFile: return "The requested file cannot be read.";
    case URLError::secureConnectionFailed:
      return "A TLS error has occurred and a secure connection to the server cannot be made.";
    case URLError::serverCertificateUntrusted: return "The certificate for this server is invalid.";
    case URLError::cannotCreateFile: return "The download file could not be created.";
    case URLError::cannotWriteToFile: return "The download file could not be written.";
    case URLError::unknown: break;
  }
  return "unknown error";
}

}  // namespace

NSError URLError::make(Code code, const std::optional<URL>& failingURL, std::shared_ptr<const NSError> underlyingError) {
  return NSError({
      .domain = NSURLErrorDomain,
      .code = code,
      .localizedDescription = textForCode(code),
      .failingURLString = failingURL ? std::optional<std::string>(failingURL->absoluteString()) : std::nullopt,
      .underlyingError = std::move(underlyingError),
  });
}

URLError::Code URLError::codeForGError(const GError* error) {
  if (!error) return unknown;
  // GError numbers mean something only within their domain, so the domain is compared first.
  // Domains are quarks assigned at run time and cannot be case labels, hence the chain of ifs.
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED: return cancelled;
      case G_IO_ERROR_TIMED_OUT: return timedOut;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE: return cannotConnectToHost;
      // An unreachable network is reported as being offline, while an unreachable host counts as a
      // failed connection.
      case G_IO_ERROR_NETWORK_UNREACHABLE: return notConnectedToInternet;
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_PARTIAL_INPUT: return networkConnectionLost;
      case G_IO_ERROR_INVALID_DATA: return badServerResponse;
      // Read as a missing file; failed name lookups have the resolver's own domain, handled below.
      case G_IO_ERROR_NOT_FOUND: return fileDoesNotExist;
      case G_IO_ERROR_IS_DIRECTORY: return fileIsDirectory;
      case G_IO_ERROR_PERMISSION_DENIED: return noPermissionsToReadFile;
      default: return unknown;
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return cannotFindHost;
  if (error->domain == G_TLS_ERROR) {
    // Only a bad certificate is singled out; other TLS failures share the general code.
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? serverCertificateUntrusted : secureConnectionFailed;
  }
  if (error->domain == SOUP_SESSION_ERROR) {
    switch (error->code) {
      case SOUP_SESSION_ERROR_PARSING: return cannotParseResponse;
      case SOUP_SESSION_ERROR_ENCODING: return badServerResponse;
      case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS: return httpTooManyRedirects;
      default: return unknown;
    }
  }
  return unknown;
}

NSError URLError::fromGError(const GError* error, const std::optional<URL>& failingURL) {
  std::shared_ptr<const NSError> underlying;
  // A null error still gives a result: code unknown, with nothing underneath. Otherwise the GError
  // is only read, and freeing it stays with the caller. A GIO timeout becomes timedOut (-1001)
  // with "The request timed out.", and GIO's own number and message stay in the underlying error.
  if (error) {
    underlying = std::make_shared<const NSError>(NSError::Init{
        .domain = g_quark_to_string(error->domain),
        .code = error->code,
        .localizedDescription = error->message ? error->message : "",
    });
  }
  return make(codeForGError(error), failingURL, std::move(underlying));
}

}  // namespace foundation
